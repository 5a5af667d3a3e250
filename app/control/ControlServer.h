#pragma once

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/control/WatchFeed.h"
#include "app/monitor/MonitorCore.h"

class QSocketNotifier;

namespace kestrelon {

// The control socket of the running copy: the requests of ControlProtocol.h
// from this user's processes, answered on the monitor's thread. Others' are
// refused, and so is a client beyond kMaxClients or a request longer than
// kMaxRequestBytes; a request that is no request gets an error reply and the
// monitor goes on as before.
class ControlServer : public QObject {
  Q_OBJECT

 public:
  static constexpr int kMaxClients = 16;
  // A client that lets more than this pile up unread is dropped.
  static constexpr std::size_t kMaxUnsent = 8 << 20;

  // reload reads the host list again as the program does after the command
  // line changed the store, checking those changed at once; how many it checks.
  using Reload = std::function<Result<int>(const MonitorCore::HostFilter& changed)>;
  ControlServer(MonitorCore& core, Reload reload, QObject* parent = nullptr);
  // Closes every connection and removes the socket.
  ~ControlServer() override;

  // Listens at path (ControlSocketPath()), or says why it cannot.
  Result<void> Listen(const std::string& path);

  // "show" opens or raises the program's window; a program without one
  // leaves it empty and the request is refused. "quit" ends the program as
  // Exit does. Both run after the reply is out, from the event loop, so a
  // window's own loop never holds a reply back.
  std::function<void()> onShow;
  std::function<void()> onQuit;

 private:
  struct Client;
  using ClientPtr = std::shared_ptr<Client>;

  void Accept();
  void Refuse(int fd, const std::string& why);
  void Read(const ClientPtr& client);
  void Answer(const ClientPtr& client, const std::string& line);
  std::string Reply(const ClientPtr& client, const std::string& line);
  void Send(const ClientPtr& client, const std::string& text);
  void Flush(const ClientPtr& client);
  void Drop(const ClientPtr& client);
  void Watch(const ClientPtr& client);
  bool Watched() const;
  void SendChanges();

  MonitorCore& core_;
  Reload reload_;
  int listenFd_ = -1;
  std::string path_;
  QSocketNotifier* listener_ = nullptr;
  std::map<int, ClientPtr> clients_;
  WatchFeed feed_;
};

}  // namespace kestrelon
