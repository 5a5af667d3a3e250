#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kestrelon::test {

inline std::string Read(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Polls done until it holds or the limit passes; its last answer.
template <class F>
bool WaitFor(F done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(std::chrono::milliseconds(50)))
    if (done()) return true;
  return done();
}

// One run of a program as its users start it: its own working directory,
// standard output and error to files, the environment given on top of ours.
class Process {
 public:
  Process(const std::filesystem::path& dir, std::vector<std::string> argv,
          std::vector<std::pair<std::string, std::string>> env = {})
      : stdout_(dir / ("stdout-" + std::to_string(++runs_))),
        stderr_(dir / ("stderr-" + std::to_string(runs_))) {
    pid_ = fork();
    if (pid_ != 0) return;
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    std::filesystem::current_path(dir);
    freopen(stdout_.c_str(), "w", stdout);
    freopen(stderr_.c_str(), "w", stderr);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  ~Process() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t Pid() const { return pid_; }
  std::string Stdout() const { return Read(stdout_); }
  std::string Stderr() const { return Read(stderr_); }
  // The exit status, or -1 when it did not end in time.
  int Wait(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    int status = 0;
    const bool ended = WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, limit);
    if (!ended) return -1;
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  int Stop(int signal = SIGTERM) {
    kill(pid_, signal);
    return Wait();
  }

 private:
  static inline int runs_ = 0;
  std::filesystem::path stdout_;
  std::filesystem::path stderr_;
  pid_t pid_ = -1;
  bool exited_ = false;
};

}  // namespace kestrelon::test
