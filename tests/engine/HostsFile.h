#pragma once

// Name look-ups against a hosts file of the test's own: a thread that gives
// itself a private mount namespace, mounts the file over /etc/hosts there
// and enters a lab network namespace. Threads it starts (an engine and its
// resolver pool) inherit both; nothing outside it sees either. Root only.

#include <sched.h>
#include <sys/mount.h>

#include <fstream>
#include <string>
#include <thread>

#include "tests/engine/NetnsLab.h"
#include "tests/support/TempDir.h"

namespace kestrelon::test {

// Runs body(); false when the namespace could not be set up (body not run).
template <class Body>
bool WithHostsFile(const std::string& netns, const std::string& hosts, Body body) {
  TempDir dir;
  const std::string file = dir.File("hosts");
  std::ofstream(file) << hosts;
  bool ran = false;
  std::thread([&] {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(file.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0)
      return;
    InNamespace in(netns);
    if (!in.Entered()) return;
    body();
    ran = true;
  }).join();
  return ran;
}

}  // namespace kestrelon::test
