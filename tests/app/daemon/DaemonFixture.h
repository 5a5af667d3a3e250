#pragma once

// kestrelond as a user runs it, in folders of the test's own: the lock in a
// runtime folder, the store in config, the event log in logs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ProgramProcess.h"
#include "tests/support/TempDir.h"

namespace kestrelon::test {

inline std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class DaemonFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.Path() / "run");
    std::filesystem::create_directories(logs);
  }
  std::vector<std::pair<std::string, std::string>> Env() const {
    return {{"XDG_RUNTIME_DIR", (dir.Path() / "run").string()},
            {"XDG_CONFIG_HOME", dir.File("cfg")}};
  }
  std::vector<std::string> Daemon(std::vector<std::string> more = {}) const {
    std::vector<std::string> argv = {KESTRELOND, "--config", config, "--log-dir", logs.string()};
    argv.insert(argv.end(), more.begin(), more.end());
    return argv;
  }
  std::string Log() const { return Read(logs / "Kestrelon.dat"); }

  TempDir dir;
  std::filesystem::path logs = dir.Path() / "logs";
  std::string config = dir.File("Kestrelon.conf");
};

}  // namespace kestrelon::test
