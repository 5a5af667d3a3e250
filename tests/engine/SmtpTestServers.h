#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/engine/TestScripts.h"

namespace kestrelon::test {

// A listening TCP socket on 127.0.0.1 (or ::1), or on the IPv4 address
// given, with a port of the kernel's choice.
inline int ListenOnLoopback(std::uint16_t* port, int family = AF_INET,
                            const char* address4 = nullptr) {
  const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_storage address{};
  auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
  address.ss_family = static_cast<sa_family_t>(family);
  if (family == AF_INET6) v6->sin6_addr = in6addr_loopback;
  else if (address4) inet_pton(AF_INET, address4, &v4->sin_addr);
  else v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = family == AF_INET6 ? sizeof *v6 : sizeof *v4;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 4) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    return -1;
  }
  *port = ntohs(family == AF_INET6 ? v6->sin6_port : v4->sin_port);
  return fd;
}

// A loopback port free for a server the test starts to take.
inline std::uint16_t FreePort() {
  std::uint16_t port = 0;
  close(ListenOnLoopback(&port));
  return port;
}

// A loopback port nobody listens on, nor will: its socket stays bound, never
// listening, for the rest of the test program, so a connection is refused and
// a server started later (a metrics endpoint on port 0) is never given it.
inline std::uint16_t ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) close(fd);
    return 0;
  }
  return ntohs(address.sin_port);
}

// Plays one SMTP conversation from a script: the first entry is the
// greeting, each further entry answers the next command the client sends
// (the mail text after an accepted DATA counts as one command). "|" in an
// entry splits it into pieces sent apart; "<close>" closes the connection;
// "<silent>" stops answering. Everything the client sent is kept. It listens
// on loopback, or on address4 in the network namespace of its creator.
class ScriptedSmtpServer {
 public:
  explicit ScriptedSmtpServer(std::vector<std::string> script, int family = AF_INET,
                              const char* address4 = nullptr)
      : script_(std::move(script)) {
    listener_ = ListenOnLoopback(&port_, family, address4);
    thread_ = std::thread([this] { Serve(); });
  }
  ~ScriptedSmtpServer() {
    stop_ = true;
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }

  std::uint16_t Port() const { return port_; }
  std::vector<std::string> Received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  // Waits for the fd to become readable, giving up when the test ends.
  bool WaitReadable(int fd) {
    pollfd p{fd, POLLIN, 0};
    while (!stop_) {
      if (poll(&p, 1, 20) > 0) return true;
    }
    return false;
  }

  void Serve() {
    if (!WaitReadable(listener_)) return;
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    const int one = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    Converse(client);
    while (!stop_ && ReadUntil(client, "\r\n").size() > 0) {
    }
    close(client);
  }

  void Converse(int client) {
    std::size_t next = 0;
    bool inData = false;
    if (!Answer(client, script_[next++])) return;
    while (next < script_.size()) {
      const std::string command = ReadUntil(client, inData ? "\r\n.\r\n" : "\r\n");
      if (command.empty()) return;
      {
        std::lock_guard lock(mutex_);
        received_.push_back(command);
      }
      const std::string& reply = script_[next++];
      inData = !inData && command == "DATA\r\n" && reply.rfind("354", 0) == 0;
      if (!Answer(client, reply)) return;
    }
  }

  bool Answer(int client, const std::string& reply) {
    if (reply == "<close>") {
      shutdown(client, SHUT_RDWR);
      return false;
    }
    if (reply == "<silent>") {
      while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return false;
    }
    std::stringstream pieces(reply);
    std::string piece;
    bool first = true;
    while (std::getline(pieces, piece, '|')) {
      if (!first) std::this_thread::sleep_for(std::chrono::milliseconds(30));
      first = false;
      send(client, piece.data(), piece.size(), MSG_NOSIGNAL);
    }
    return true;
  }

  std::string ReadUntil(int client, const std::string& end) {
    while (pending_.find(end) == std::string::npos) {
      if (!WaitReadable(client)) return {};
      char buffer[4096];
      const ssize_t n = recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) return {};
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t length = pending_.find(end) + end.size();
    std::string text = pending_.substr(0, length);
    pending_.erase(0, length);
    return text;
  }

  std::vector<std::string> script_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> received_;
  std::string pending_;
  std::thread thread_;
};

// Accepts one connection and hands it to behave, which may talk as no
// mail server should; the connection stays open until behave closes it or
// the test ends. stop tells behave that the test is over.
class MisbehavingServer {
 public:
  using Behaviour = std::function<void(int client, const std::atomic<bool>& stop)>;

  explicit MisbehavingServer(Behaviour behave) : behave_(std::move(behave)) {
    listener_ = ListenOnLoopback(&port_);
    thread_ = std::thread([this] { Serve(); });
  }
  ~MisbehavingServer() {
    stop_ = true;
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }
  std::uint16_t Port() const { return port_; }

  // Sends all of text; false once the client is gone.
  static bool Send(int client, std::string_view text) {
    while (!text.empty()) {
      const ssize_t n = send(client, text.data(), text.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // One command line from the client; empty when it is gone or the test ends.
  static std::string ReadLine(int client, const std::atomic<bool>& stop) {
    std::string line;
    char c = 0;
    while (!stop && line.find('\n') == std::string::npos) {
      pollfd p{client, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      if (recv(client, &c, 1, 0) <= 0) return {};
      line += c;
    }
    return line;
  }

 private:
  void Serve() {
    pollfd p{listener_, POLLIN, 0};
    while (!stop_ && poll(&p, 1, 20) <= 0) {
    }
    if (stop_) return;
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    behave_(client, stop_);
    while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    close(client);
  }

  Behaviour behave_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A real mail server process (Debian's aiosmtpd) on 127.0.0.1 that stores
// every mail it accepts, started and ended by the test.
class RealSmtpServer {
 public:
  struct Mail {
    std::string from;
    std::vector<std::string> to;
    std::string data;
    std::string subject;  // decoded as a mail reader shows it
    std::string body;     // decoded as a mail reader shows it
  };

  // options: the script's own ("--starttls", CERT, KEY, ...).
  explicit RealSmtpServer(const std::filesystem::path& folder, int port = 0,
                          std::vector<std::string> options = {})
      : folder_(folder) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      // The full path as argv[0] too: Python finds its own prefix through it, and
      // by "python3" alone it would take that of whichever Python is first on PATH.
      std::vector<std::string> args = {kPython, SinkScript().string(), folder_.string(),
                                        std::to_string(port)};
      args.insert(args.end(), options.begin(), options.end());
      std::vector<char*> argv;
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(kPython, argv.data());
      _exit(127);
    }
    close(out[1]);
    char text[16] = {};
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 20000) > 0 && read(out[0], text, sizeof text - 1) > 0) port_ = std::atoi(text);
    // Open until the end: the server may still be writing the line end.
    output_ = out[0];
  }
  ~RealSmtpServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) close(output_);
  }

  // 0 when the server could not be started.
  std::uint16_t Port() const { return static_cast<std::uint16_t>(port_); }
  std::string Problem() const {
    return std::string("no mail server from ") + kPython + " " + SinkScript().string() +
           " (needs python3-aiosmtpd)";
  }

  // Mail number n (from 1), waiting a little for the server to store it.
  Mail WaitForMail(int n) const {
    const auto base = folder_ / std::to_string(n);
    for (int i = 0; i < 500 && !std::filesystem::exists(base.string() + ".data"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Mail mail{Read(base.string() + ".from"), {}, Read(base.string() + ".data"),
              Read(base.string() + ".subject"), Read(base.string() + ".body")};
    std::stringstream to(Read(base.string() + ".to"));
    for (std::string line; std::getline(to, line);) mail.to.push_back(line);
    return mail;
  }

 private:
  static std::filesystem::path SinkScript() { return EngineTestScript("smtp_sink.py"); }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  static constexpr const char* kPython = "/usr/bin/python3";

  std::filesystem::path folder_;
  pid_t pid_ = -1;
  int output_ = -1;
  int port_ = 0;
};

}  // namespace kestrelon::test
