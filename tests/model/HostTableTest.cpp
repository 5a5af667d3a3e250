/*
 * Tests HostTable, which guards an array of host records and a count. Edit runs a callback on both
 * under its lock, hands back what the callback returns and then tells the listener given at
 * construction, once per edit, while Read and Get tell nobody. Holds answers whether a position
 * within the count carries a given name.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "model/HostTable.h"

namespace kestrelon {
namespace {

// Those who follow the table hear of every edit, and may read the table
// while they hear of it: the lock is let go first.
TEST(HostTable, EachEditIsToldOutsideTheLockAndReadsAreNot) {
  std::atomic<int> told{0};
  // self can only be set after construction, because the listener given to the constructor needs
  // the table itself.
  HostTable* self = nullptr;
  std::vector<int> countsSeen;
  HostTable table([&] {
    ++told;
    countsSeen.push_back(self->Count());
  });
  self = &table;
  table.Edit([](HostTable::Records& records, int& count) {
    records[0].name = "router";
    count = 1;
  });
  const int result = table.Edit([](HostTable::Records&, int& count) { return count * 7; });
  EXPECT_EQ(result, 7) << "what the edit gives back comes through";
  table.Read([](const HostTable::Records&, int) {});
  (void)table.Get(0);
  EXPECT_EQ(told, 2);
  EXPECT_EQ(countsSeen, (std::vector<int>{1, 1}));
}

TEST(HostTable, EditsFromSeveralThreadsAreEachTold) {
  std::atomic<int> told{0};
  HostTable table([&] { ++told; });
  std::vector<std::thread> threads;
  // Four threads of 250 edits each: 1000 notifications and 1000 failures show that no edit or
  // notice is lost between threads.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 250; ++i)
        table.Edit([](HostTable::Records& records, int&) { ++records[0].counters.failures; });
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(told, 1000);
  EXPECT_EQ(table.Get(0).counters.failures, 1000u);
}

TEST(HostTable, APositionHoldsAHostOnlyUnderItsOwnName) {
  HostTable table;
  table.Edit([](HostTable::Records& records, int& count) {
    records[0].name = "router";
    records[1].name = "printer";
    records[2].name = "left over";  // beyond the count
    count = 2;
  });
  // Names match exactly, letter case included; a negative position, one past the count and an
  // empty name all give false.
  const struct {
    int position;
    const char* name;
    bool holds;
  } cases[] = {{0, "router", true},    {1, "printer", true}, {1, "router", false},
               {0, "ROUTER", false},   {2, "left over", false}, {-1, "router", false},
               {0, "", false}};
  for (const auto& c : cases) EXPECT_EQ(table.Holds(c.position, c.name), c.holds) << c.position << c.name;
}

}  // namespace
}  // namespace kestrelon
