/*
 * Serves the control socket through which script commands reach a running Kestrelon. Listen opens
 * the socket, and Accept admits clients of the same user up to kMaxClients. Read splits each
 * client's bytes into lines, Reply answers them through MonitorCore, and Send and Flush queue and
 * write the replies without blocking, using the write notifier only while output waits. Watching
 * clients get the feed's lines whenever hosts or pauses change. Drop marks a client gone at once
 * but removes it from clients_ through the event loop.
 */
#include "app/control/ControlServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QMetaObject>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <utility>

#include "app/client/ControlProtocol.h"
#include "platform/ControlSocket.h"

namespace kestrelon {

// Owns its socket: the destructor disables both notifiers and then closes fd. received holds bytes
// that do not yet end in a newline, and unsent holds replies the socket has not taken yet.
struct ControlServer::Client {
  explicit Client(int socket) : fd(socket), reader(fd, QSocketNotifier::Read),
                                writer(fd, QSocketNotifier::Write) {
    // A socket is nearly always writable, so the write notifier stays off until Flush leaves bytes
    // unsent.
    writer.setEnabled(false);
  }
  ~Client() {
    reader.setEnabled(false);
    writer.setEnabled(false);
    ::close(fd);
  }

  int fd;
  QSocketNotifier reader;
  QSocketNotifier writer;
  std::string received;
  std::string unsent;
  bool watching = false;
  bool closing = false;  // goes once its replies are out
  // Set once by Drop; after that the client's lines are no longer answered and nothing more is
  // sent to it.
  bool dropped = false;
};

ControlServer::ControlServer(MonitorCore& core, Reload reload, QObject* parent)
    : QObject(parent), core_(core), reload_(std::move(reload)) {
  // Every change of the table is looked at as it comes, so a status that
  // changes and changes back in a moment is told twice; a pause that runs out
  // changes nothing in it.
  const auto look = [this] {
    if (Watched()) SendChanges();
  };
  connect(&core_, &MonitorCore::HostsEdited, this, look);
  connect(&core_, &MonitorCore::PausesChanged, this, look);
}

ControlServer::~ControlServer() {
  // Clients go first, closing their sockets, before the listening socket is closed and its path
  // unlinked.
  clients_.clear();
  if (listenFd_ < 0) return;
  ::close(listenFd_);
  ::unlink(path_.c_str());
}

Result<void> ControlServer::Listen(const std::string& path) {
  const Result<int> listening = ListenControlSocket(path);
  if (!listening) return Failure{listening.Error()};
  listenFd_ = *listening;
  path_ = path;
  listener_ = new QSocketNotifier(listenFd_, QSocketNotifier::Read, this);
  connect(listener_, &QSocketNotifier::activated, this, [this] { Accept(); });
  return {};
}

void ControlServer::Accept() {
  const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;
  const auto peer = PeerUid(fd);
  // Only a peer whose credentials show this process's own uid is served; any other gets one error
  // line and is closed.
  if (!peer || *peer != ::getuid()) return Refuse(fd, "Only this Kestrelon's own user may ask it.");
  if (clients_.size() >= static_cast<std::size_t>(kMaxClients))
    return Refuse(fd, "Too many clients at once; try again later.");
  auto client = std::make_shared<Client>(fd);
  clients_[fd] = client;
  // The notifiers' handlers hold a weak pointer, so a signal that comes after the client has left
  // clients_ finds nothing and does nothing.
  const std::weak_ptr<Client> weak = client;
  connect(&client->reader, &QSocketNotifier::activated, this, [this, weak] {
    if (const ClientPtr c = weak.lock()) Read(c);
  });
  connect(&client->writer, &QSocketNotifier::activated, this, [this, weak] {
    if (const ClientPtr c = weak.lock()) Flush(c);
  });
}

// One try, without waiting: the reply is a courtesy.
void ControlServer::Refuse(int fd, const std::string& why) {
  const std::string line = ErrorLine(why);
  [[maybe_unused]] auto n = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  ::close(fd);
}

void ControlServer::Read(const ClientPtr& client) {
  char chunk[16384];
  bool ended = false;
  for (;;) {
    // Drains the socket until it would block. EINTR retries, any other error drops the client, and
    // 0 bytes means the peer has stopped writing.
    const ssize_t n = ::recv(client->fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n < 0) return Drop(client);
    if (n == 0) {
      ended = true;
      break;
    }
    client->received.append(chunk, static_cast<std::size_t>(n));
    // Stops reading at twice the request limit, so one client cannot grow the buffer without end;
    // the rest stays in the socket.
    if (client->received.size() > 2 * kMaxRequestBytes) break;
  }
  std::size_t end;
  while (!client->closing && !client->dropped &&
         (end = client->received.find('\n')) != std::string::npos) {
    // A line longer than the limit is never answered; the check below sends an error and ends the
    // client.
    if (end > kMaxRequestBytes) break;
    const std::string line = client->received.substr(0, end);
    client->received.erase(0, end + 1);
    Answer(client, line);
  }
  // Answer may have closed or dropped the client, and then nothing more is done here.
  if (client->closing || client->dropped) return;
  if (client->received.size() > kMaxRequestBytes) {
    Send(client, ErrorLine("The request is longer than " + std::to_string(kMaxRequestBytes) +
                           " bytes."));
    ended = true;
  }
  if (!ended) return;
  // A watcher may stop writing and still read.
  client->reader.setEnabled(false);
  // A watcher stays open for the feed after it stops writing; any other client ends once its
  // replies are sent.
  if (client->watching) return;
  client->closing = true;
  Flush(client);
}

void ControlServer::Answer(const ClientPtr& client, const std::string& line) {
  const std::string reply = Reply(client, line);
  Send(client, reply);
}

std::string ControlServer::Reply(const ClientPtr& client, const std::string& line) {
  const Result<ControlRequest> request = ParseRequest(line);
  if (!request) return ErrorLine(request.Error());
  using Kind = ControlRequest::Kind;
  const std::int64_t now = core_.utcNow();
  if (request->kind == Kind::Status) return StatusLine(core_.Hosts(), core_.Monitoring(), now);
  if (request->kind == Kind::Reload) {
    const auto named = [&changed = request->hosts](const HostRecord& host) {
      return std::ranges::any_of(changed, [&](const std::string& t) { return IsTarget(host, t); });
    };
    // With all, the filter passes every host; otherwise a host is reloaded when any named target
    // matches it.
    const Result<int> checked = reload_(request->all ? MonitorCore::HostFilter() : named);
    if (!checked) return ErrorLine(checked.Error());
    return OkLine({{"hosts", core_.Hosts().Count()}, {"checked", *checked}});
  }
  if (request->kind == Kind::Watch) {
    Watch(client);
    return OkLine();
  }
  if (request->kind == Kind::Show || request->kind == Kind::Quit) {
    const std::function<void()>& action = request->kind == Kind::Show ? onShow : onQuit;
    if (!action)
      return ErrorLine(request->kind == Kind::Show ? "This Kestrelon has no window to show."
                                                   : "This Kestrelon cannot be ended so.");
    // Queued, so this reply is sent before the window opens or the program ends.
    QMetaObject::invokeMethod(this, action, Qt::QueuedConnection);
    // The asker waits for this process to end after a quit.
    return OkLine({{"pid", static_cast<int>(::getpid())}});
  }
  const auto positions = core_.Hosts().Read([&](const HostTable::Records& records, int count) {
    return TargetPositions(records, count, *request);
  });
  if (!positions) return ErrorLine(positions.Error());
  if (request->kind == Kind::Check) {
    // TargetPositions gives positions from 0, and CheckNow is given each one plus one.
    for (int position : *positions) core_.CheckNow(position + 1);
  } else {
    // Any kind but Pause passes 0 as until.
    core_.PauseAlerts(*positions, request->kind == Kind::Pause ? request->until : 0);
  }
  return OkLine({{"hosts", positions->size()}});
}

void ControlServer::Send(const ClientPtr& client, const std::string& text) {
  if (client->dropped) return;
  client->unsent += text;
  // A client that lets more than kMaxUnsent bytes pile up is dropped instead of being buffered
  // further.
  if (client->unsent.size() > kMaxUnsent) return Drop(client);
  Flush(client);
}

void ControlServer::Flush(const ClientPtr& client) {
  while (!client->dropped && !client->unsent.empty()) {
    const ssize_t n = ::send(client->fd, client->unsent.data(), client->unsent.size(),
                             MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // A send of 0 bytes while data waits, or any error other than the two above, drops the client.
    if (n <= 0) return Drop(client);
    client->unsent.erase(0, static_cast<std::size_t>(n));
  }
  if (client->dropped) return;
  // The write notifier is on only while bytes wait, so it wakes Flush when the socket has room
  // again.
  client->writer.setEnabled(!client->unsent.empty());
  if (client->closing && client->unsent.empty()) Drop(client);
}

// The notifiers may be inside their own signal: the client goes from the event loop.
void ControlServer::Drop(const ClientPtr& client) {
  // exchange makes a second Drop do nothing. The queued erase keeps the Client and its notifiers
  // alive until the signal handler that led here has returned.
  if (std::exchange(client->dropped, true)) return;
  client->reader.setEnabled(false);
  client->writer.setEnabled(false);
  client->watching = false;
  QMetaObject::invokeMethod(this, [this, fd = client->fd] { clients_.erase(fd); },
                            Qt::QueuedConnection);
}

void ControlServer::Watch(const ClientPtr& client) {
  // The others get what happened before this one joined; without others
  // this look is where the new one's changes start.
  SendChanges();
  // watching is set after the look, so this client gets only the lines from looks made after it
  // joined.
  client->watching = true;
}

bool ControlServer::Watched() const {
  return std::ranges::any_of(clients_, [](const auto& entry) { return entry.second->watching; });
}

void ControlServer::SendChanges() {
  const std::vector<std::string> lines = feed_.Look(core_.Hosts(), core_.utcNow());
  std::vector<ClientPtr> watchers;
  for (const auto& [fd, client] : clients_)
    if (client->watching) watchers.push_back(client);
  for (const ClientPtr& client : watchers)
    for (const std::string& line : lines)
      if (client->watching) Send(client, line);
}

}  // namespace kestrelon
