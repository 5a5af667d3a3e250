#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/TestScripts.h"

namespace kestrelon::test {

// push_server.py on 127.0.0.1, HTTPS with the certificate given and plain
// HTTP beside it, answering as ntfy, Gotify, Matrix and webhooks do; it
// records every request it gets.
class PushServer {
 public:
  PushServer(const std::filesystem::path& folder, const std::string& cert, const std::string& key)
      : folder_(folder) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      std::vector<std::string> args = {kPython, Script().string(), folder_.string(), cert, key};
      std::vector<char*> argv;
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(kPython, argv.data());
      _exit(127);
    }
    close(out[1]);
    // The line may come in more than one read.
    std::string line;
    char text[64];
    pollfd p{out[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && line.size() < 64 && poll(&p, 1, 20000) > 0) {
      const ssize_t got = read(out[0], text, sizeof text);
      if (got <= 0) break;
      line.append(text, static_cast<std::size_t>(got));
    }
    if (line.find('\n') != std::string::npos) {
      std::istringstream ports(line);
      ports >> httpsPort_ >> httpPort_;
    }
    output_ = out[0];
  }
  ~PushServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) close(output_);
  }
  PushServer(const PushServer&) = delete;
  PushServer& operator=(const PushServer&) = delete;

  bool Started() const { return httpsPort_ != 0 && httpPort_ != 0; }
  std::string Https(const std::string& path) const {
    return "https://localhost:" + std::to_string(httpsPort_) + path;
  }
  std::string Http(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(httpPort_) + path;
  }
  int HttpPort() const { return httpPort_; }

  // The requests recorded so far, each {method, path, headers, body, tls}.
  std::vector<nlohmann::json> Requests() const {
    std::vector<nlohmann::json> requests;
    std::ifstream in(folder_ / "requests.jsonl");
    for (std::string line; std::getline(in, line);) requests.push_back(nlohmann::json::parse(line));
    return requests;
  }
  // Waits, within a bound, until at least n requests are recorded.
  std::vector<nlohmann::json> WaitForRequests(std::size_t n) const {
    for (int i = 0; i < 1500 && Requests().size() < n; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return Requests();
  }

 private:
  static std::filesystem::path Script() { return EngineTestScript("push_server.py"); }
  // By its full name: another Python first on PATH may lack the modules.
  static constexpr const char* kPython = "/usr/bin/python3";

  std::filesystem::path folder_;
  pid_t pid_ = -1;
  int output_ = -1;
  int httpsPort_ = 0;
  int httpPort_ = 0;
};

}  // namespace kestrelon::test
