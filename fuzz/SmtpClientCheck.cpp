// One mail to a loopback server that answers with the input: any bytes in
// any pieces, a half-close, a reset. The client never waits on a connection
// the server has closed and never takes a reply for one the server did not
// send whole.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/Resolver.h"
#include "engine/SmtpClient.h"
#include "fuzz/FuzzChecks.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/Require.h"

namespace kestrelon::fuzz {
namespace {

using namespace std::chrono_literals;

// Far longer than any script takes, even on a machine too busy to run this
// process for seconds, so a wait that runs into a time-out stands out from
// every wait the server itself causes.
constexpr auto kClientTimeout = 30s;
constexpr auto kLongestFairRun = 20s;
constexpr int kCommandWaitMs = 50;
constexpr std::size_t kMostActions = 32;

int Listen(std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 1) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    Fail("a loopback listener for the server");
  port = ntohs(address.sin_port);
  return fd;
}

// What the server does, step by step, as the input says.
struct Action {
  enum Kind { Send, SendLine, Pause, AwaitCommand, HalfClose, Reset } kind;
  std::string bytes;
  int ms = 0;
};

std::vector<Action> ReadScript(FuzzInput& in) {
  std::vector<Action> script;
  while (!in.Empty() && script.size() < kMostActions) {
    Action action{static_cast<Action::Kind>(in.Pick(6)), {}, 0};
    if (action.kind == Action::Send || action.kind == Action::SendLine) action.bytes = in.Text(600);
    if (action.kind == Action::SendLine) action.bytes += "\r\n";
    if (action.kind == Action::Pause) action.ms = in.Pick(4);
    script.push_back(std::move(action));
  }
  return script;
}

bool Readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms) > 0;
}

// Plays the script on one connection, then half-closes and reads until the
// client has gone, so that no wait of the client is the server's doing.
// Returns every byte it sent.
std::string Serve(int listener, const std::vector<Action>& script) {
  const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return {};
  std::string sent;
  char buffer[4096];
  bool writable = true;
  for (const Action& action : script) {
    if (action.kind == Action::Reset) {
      const linger abort{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      ::close(fd);
      return sent;
    }
    if ((action.kind == Action::Send || action.kind == Action::SendLine) && writable) {
      if (::send(fd, action.bytes.data(), action.bytes.size(), MSG_NOSIGNAL) > 0)
        sent += action.bytes;
    } else if (action.kind == Action::Pause) {
      std::this_thread::sleep_for(std::chrono::milliseconds(action.ms));
    } else if (action.kind == Action::AwaitCommand && Readable(fd, kCommandWaitMs)) {
      ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    } else if (action.kind == Action::HalfClose) {
      ::shutdown(fd, SHUT_WR);
      writable = false;
    }
  }
  ::shutdown(fd, SHUT_WR);
  while (Readable(fd, 10'000) && ::recv(fd, buffer, sizeof buffer, 0) > 0) {
  }
  ::close(fd);
  return sent;
}

// The codes of the replies in what the server sent: a reply ends with a
// whole line whose code is not followed by "-".
std::vector<std::string> ReplyCodes(std::string_view sent) {
  std::vector<std::string> codes;
  for (std::size_t begin = 0, end; (end = sent.find('\n', begin)) != std::string_view::npos;
       begin = end + 1) {
    const std::string_view line = sent.substr(begin, end - begin);
    if (line.size() < 4 || line[3] != '-') codes.emplace_back(line.substr(0, 3));
  }
  return codes;
}

struct Outcome {
  int connect = -1, send = -1, quit = -1;
};

asio::awaitable<void> OneMail(Resolver& resolver, std::uint16_t port, Outcome& outcome) {
  const SmtpTimeouts::Duration wait = kClientTimeout;
  // Named, not a temporary: GCC 12 frees a temporary with a destructor that
  // lives across a co_await twice.
  SmtpOptions options;
  options.port = port;
  options.timeouts = {wait, wait, wait, wait, wait, wait};
  SmtpClient client(co_await asio::this_coro::executor, resolver, options);
  outcome.connect = co_await client.Connect("127.0.0.1");
  if (outcome.connect == ConnectOk)
    outcome.send = co_await client.SendMail("monitor@example.com", "a@example.com; b@example.com",
                                            "Host down", "The host\n.did not answer.\n");
  if (outcome.connect != ConnectNoHostEntry && outcome.connect != ConnectFailed)
    outcome.quit = co_await client.Quit();
}

// Replies the client took as accepted, in order: greeting, HELO, MAIL, two
// RCPT, DATA, the mail.
constexpr const char* kAccepted[] = {"220", "250", "250", "250", "250", "354", "250"};

void RequireAcceptedWereSent(const Outcome& o, const std::vector<std::string>& codes,
                             const std::string& sent) {
  std::size_t accepted = o.connect == ConnectOk ? 2 : 0;
  if (o.send == SendMailOk) accepted = 7;
  for (std::size_t i = 0; i < accepted; ++i)
    Require(i < codes.size() && codes[i] == kAccepted[i],
            "a reply counts as accepted only when the server sent it whole", sent);
  // A refusal reads exactly one reply, so QUIT's is the one after it.
  std::optional<std::size_t> quitReply;
  if (o.connect == ConnectBadGreeting) quitReply = 1;
  if (o.connect == ConnectBadHelo) quitReply = 2;
  if (o.send == SendMailOk || o.send == SendMailMessageRefused) quitReply = 7;
  if (o.send == SendMailSenderRefused) quitReply = 3;
  if (o.send == SendMailRecipientRefused) quitReply = codes.size() > 3 && codes[3] == "250" ? 5 : 4;
  if (o.send == SendMailDataRefused) quitReply = 6;
  if (o.quit == QuitOk && quitReply)
    Require(*quitReply < codes.size() && codes[*quitReply] == "221", "QUIT's 221 was sent whole",
            sent);
}

}  // namespace

void CheckSmtpClient(std::string_view input) {
  FuzzInput in(input);
  const std::vector<Action> script = ReadScript(in);
  std::uint16_t port = 0;
  const int listener = Listen(port);
  std::string sent;
  std::thread server([&] { sent = Serve(listener, script); });

  Outcome outcome;
  const auto started = std::chrono::steady_clock::now();
  asio::io_context io;
  Resolver resolver(io);
  asio::co_spawn(io, OneMail(resolver, port, outcome), [](std::exception_ptr e) {
    if (e) std::rethrow_exception(e);
  });
  io.run();
  const auto took = std::chrono::steady_clock::now() - started;
  server.join();
  ::close(listener);

  const std::string results = "Connect " + std::to_string(outcome.connect) + ", SendMail " +
                              std::to_string(outcome.send) + ", Quit " +
                              std::to_string(outcome.quit);
  // A server that resets at once can fail the connect itself (2); a numeric
  // address never lacks a host entry (1).
  Require(outcome.connect >= ConnectOk && outcome.connect <= ConnectBadHelo &&
              outcome.connect != ConnectNoHostEntry,
          "Connect to a listening server gives 0 or 2-6", results);
  Require(outcome.send >= -1 && outcome.send <= SendMailMessageRefused, "SendMail gives 0-6",
          results);
  Require(outcome.quit >= -1 && outcome.quit <= QuitBadReply, "Quit gives 0-3", results);
  Require(took < kLongestFairRun, "no read waits on a connection the server has closed",
          results + " after the server sent: " + sent);
  RequireAcceptedWereSent(outcome, ReplyCodes(sent), sent);
}

}  // namespace kestrelon::fuzz
