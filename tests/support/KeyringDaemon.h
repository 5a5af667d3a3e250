#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/TempDir.h"

namespace kestrelon::test {

struct ToolRun {
  int status = -1;  // the exit status; -1 when it did not run or end in time
  std::string out;
  std::string err;
};

// Runs a program to its end (at most limit), no shell between: input on its
// standard input, env set on top of ours, unset removed from it.
inline ToolRun RunTool(std::vector<std::string> argv, const std::string& input = {},
                       std::vector<std::pair<std::string, std::string>> env = {},
                       std::vector<std::string> unset = {},
                       std::chrono::seconds limit = std::chrono::seconds(60)) {
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    for (const std::string& name : unset) unsetenv(name.c_str());
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  (void)!write(in[1], input.data(), input.size());
  close(in[1]);
  ToolRun run;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  const auto end = std::chrono::steady_clock::now() + limit;
  int open = 2;
  while (open > 0 && std::chrono::steady_clock::now() < end && poll(fds, 2, 100) >= 0) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) (i == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
      if (n > 0) continue;
      close(fds[i].fd);
      fds[i].fd = -1;
      --open;
    }
  }
  for (const pollfd& p : fds)
    if (p.fd >= 0) close(p.fd);
  if (open > 0) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = open == 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The password of a Kestrelon mail account as secret-tool reads it from the
// keyring; empty when none is stored.
inline std::string StoredPassword(const std::string& account) {
  return RunTool({"secret-tool", "lookup", "server", "Kestrelon", "user", account}).out;
}

// A Secret Service of the test's own: gnome-keyring-daemon with an unlocked
// login collection kept in folder, on the session bus this program runs on.
// That bus must be a private one (CTest runs these tests under
// dbus-run-session and sets KESTRELON_PRIVATE_BUS): the daemon never joins
// the user's own session. Ended with the object.
class KeyringDaemon {
 public:
  explicit KeyringDaemon(const std::filesystem::path& folder) {
    if (!OnPrivateBus()) {
      problem_ =
          "needs a private session bus: run under dbus-run-session with KESTRELON_PRIVATE_BUS=1";
      return;
    }
    const auto data = folder / "data", runtime = folder / "runtime";
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(runtime);
    chmod(runtime.c_str(), 0700);
    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], STDIN_FILENO);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      setenv("XDG_DATA_HOME", data.c_str(), 1);
      setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
      execlp("gnome-keyring-daemon", "gnome-keyring-daemon", "--foreground", "--unlock",
             "--components=secrets", nullptr);
      _exit(127);
    }
    close(in[0]);
    (void)!write(in[1], "keyring test password", 21);
    close(in[1]);
    for (int i = 0; i < 200 && !running_; ++i) {
      running_ = OnBus();
      if (!running_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!running_)
      problem_ = "gnome-keyring-daemon did not join the session bus (needs gnome-keyring)";
  }
  ~KeyringDaemon() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  KeyringDaemon(const KeyringDaemon&) = delete;
  KeyringDaemon& operator=(const KeyringDaemon&) = delete;

  // Whether this program runs on a private bus at all; elsewhere the tests
  // that need a keyring skip.
  static bool OnPrivateBus() { return getenv("KESTRELON_PRIVATE_BUS") != nullptr; }
  bool Running() const { return running_; }
  const std::string& Problem() const { return problem_; }

 private:
  static bool OnBus() {
    const ToolRun run =
        RunTool({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                 "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                 "string:org.freedesktop.secrets"});
    return run.out.find("boolean true") != std::string::npos;
  }

  pid_t pid_ = -1;
  bool running_ = false;
  std::string problem_;
};

// A test with a keyring: it skips off a private bus and fails when the
// keyring does not start on one. The tests of a program share one keyring,
// since libsecret keeps its session with the first for the life of the
// process; each test uses accounts of its own.
class KeyringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!KeyringDaemon::OnPrivateBus()) GTEST_SKIP() << "needs a private session bus";
    ASSERT_TRUE(Daemon().Running()) << Daemon().Problem();
  }
  static KeyringDaemon& Daemon() {
    static TempDir folder;
    static KeyringDaemon daemon(folder.Path());
    return daemon;
  }
  // A folder for the test's own files.
  TempDir folder_;
};

}  // namespace kestrelon::test
