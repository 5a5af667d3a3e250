#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <map>

#include "engine/FrameServices.h"

namespace kestrelon {

// Desktop notifications through org.freedesktop.Notifications on the
// session bus; where no service answers, the fallback shows them (the tray's
// balloon). The notification's actions come back through onAction with the
// request they belong to. QtCore and QtDBus only, so the daemon uses it too;
// the thread that made it only; never waits.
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

 private slots:
  // Signals of the service; the action reaches its handler from the event
  // loop, not from inside the bus's dispatch.
  void OnActionInvoked(uint id, const QString& action);
  void OnClosed(uint id, uint reason);

 private:
  Actions actions_;
  Fallback fallback_;
  ActionHandler onAction_;
  std::map<uint, NotificationRequest> shown_;  // by the service's id, until closed
};

}  // namespace kestrelon
