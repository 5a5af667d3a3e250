#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "engine/FrameServices.h"

namespace kestrelon {

// Desktop notifications through org.freedesktop.Notifications on the
// session bus; where no service answers, the fallback shows them (the tray's
// balloon). Each host has one notification at most: the next one about it
// replaces it in place, and Withdraw closes it. The notification's actions
// come back through onAction with the request they belong to. QtCore and
// QtDBus only, so the daemon uses it too; the thread that made it only;
// never waits.
class DesktopNotifier : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kDetailsAction = "details";
  static constexpr const char* kPauseAction = "pause-1h";

  using Fallback = std::function<void(const NotificationRequest&)>;
  using ActionHandler = std::function<void(const NotificationRequest&, const QString& action)>;
  // "Details" needs a window to open: a program without one offers the pause only.
  enum class Actions { DetailsAndPause, PauseOnly };

  DesktopNotifier(Actions actions, Fallback fallback, ActionHandler onAction,
                  QObject* parent = nullptr);

  void Show(const NotificationRequest& request);
  void Withdraw(int position, const std::string& hostName);

 private slots:
  // Signals of the service; the action reaches its handler from the event
  // loop, not from inside the bus's dispatch.
  void OnActionInvoked(uint id, const QString& action);
  void OnClosed(uint id, uint reason);

 private:
  using HostKey = std::pair<int, std::string>;  // position and name
  struct Pending {
    bool withdraw = false;
    NotificationRequest request;
  };
  // A host's notification: the service's id (0: none on the desktop), and
  // while a Notify awaits its answer, the last thing asked for after it.
  struct Slot {
    uint id = 0;
    bool sending = false;
    std::optional<Pending> next;
  };

  void Send(const HostKey& key, const NotificationRequest& request);
  void Close(Slot& slot);
  void OnReply(const HostKey& key, const NotificationRequest& request, std::optional<uint> id);

  Actions actions_;
  Fallback fallback_;
  ActionHandler onAction_;
  std::map<HostKey, Slot> slots_;
  std::map<uint, NotificationRequest> shown_;  // by the service's id, until closed
};

}  // namespace kestrelon
