// The hosts file's watch: every way a file is rewritten is seen, other files
// of its folder are not.
#include <gtest/gtest.h>
#include <poll.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/FileWatch.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Waits up to two seconds for the watch to have events; whether they were
// about the file.
bool ChangedWithin(FileWatch& watch) {
  pollfd ready{.fd = watch.Fd(), .events = POLLIN, .revents = 0};
  if (::poll(&ready, 1, 2000) != 1) return false;
  return watch.TakeChanges();
}

TEST(FileWatch, SeesTheFileWrittenReplacedAndRemovedButNotItsNeighbours) {
  test::TempDir dir;
  const std::string file = dir.File("hosts.yaml");
  Write(file, "- name: a\n");
  FileWatch watch(file);
  ASSERT_GE(watch.Fd(), 0) << watch.Error();
  EXPECT_FALSE(watch.TakeChanges()) << "nothing yet";

  struct Step {
    const char* what;
    std::function<void()> act;
  };
  const Step steps[] = {
      {"written in place", [&] { Write(file, "- name: b\n"); }},
      {"renamed over", [&] {
         Write(dir.File(".hosts.yaml.tmp"), "- name: c\n");
         std::filesystem::rename(dir.File(".hosts.yaml.tmp"), file);
       }},
      {"removed", [&] { std::filesystem::remove(file); }},
      {"created again", [&] { Write(file, "- name: d\n"); }},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_TRUE(ChangedWithin(watch)) << step.what;
  }
  Write(dir.File("other.yaml"), "x");
  EXPECT_FALSE(ChangedWithin(watch)) << "another file of the folder";
}

TEST(FileWatch, AFolderThatIsNotThereIsSaid) {
  FileWatch watch("/nonexistent-kestrelon/hosts.yaml");
  EXPECT_EQ(watch.Fd(), -1);
  EXPECT_EQ(watch.Error(), "/nonexistent-kestrelon: No such file or directory");
  EXPECT_FALSE(watch.TakeChanges());
}

}  // namespace
}  // namespace kestrelon
