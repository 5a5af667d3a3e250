// Figures, printed, never asserted: reading a 500-host hosts file again with
// one entry changed (how long, and how many checks run again), and
// --check-config's report on the same file, alone and beside a store of 500
// hosts (every file host then one too many: the most comparisons there are).
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/commands/ConfigCheck.h"
#include "bench/Median.h"
#include "engine/Scheduler.h"
#include "model/HostListRules.h"
#include "model/HostStore.h"
#include "model/HostsFile.h"
#include "model/Profile.h"
#include "model/SettingsKeys.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

class CountingTimers : public TimerService {
 public:
  // The repeat interval is ignored, and setting an id again replaces its stored delay.
  bool SetTimer(int id, long long, long long firstMs) override {
    due_[id] = firstMs;
    return true;
  }
  // True only if the id had a timer, so a second kill of the same id returns false.
  bool KillTimer(int id) override { return due_.erase(id) == 1; }
  std::optional<long long> RemainingMs(int id) const override {
    const auto it = due_.find(id);
    if (it == due_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::map<int, long long> due_;
};

// Only entry 250's site label depends on changedSite. Entry 3, for example, is always
// host-3.branch-3.example on port 1003 with site branch-3, so two texts differ in that one line at
// most.
std::string HostsText(int hosts, const std::string& changedSite) {
  std::ostringstream text;
  for (int i = 0; i < hosts; ++i)
    text << "- name: host-" << i << ".branch-" << i % 7 << ".example\n  port: " << 1000 + i
         << "\n  description: Host " << i << "\n  interval: 5\n  timeout: 3\n"
         << "  labels: {site: " << (i == 250 ? changedSite : "branch-" + std::to_string(i % 7))
         << ", role: edge}\n";
  return text.str();
}

// Defaults come from the same store whose host identities HostsToAdd is given, so what it returns
// depends on both the file and the store.
std::vector<HostRecord> FileHosts(const std::string& path, Profile& store) {
  HostsFileContents contents = ReadHostsFile(path, LoadDefaults(store));
  return HostsToAdd(contents, LoadHostIdentities(store));
}

// 500 stored hosts as --import leaves them: each with a service check.
void StoreHosts(Profile& store) {
  const HostDefaults defaults = LoadDefaults(store);
  // Host i is written under number i+1, so the numbers run 1 to kMaxHosts and the count written
  // afterwards matches the last one.
  for (int i = 0; i < kMaxHosts; ++i) {
    HostRecord host = NewHostValues(defaults);
    host.name = "stored-" + std::to_string(i) + ".example";
    host.verify = 1;
    host.port = 3000 + i;
    WriteHostKeys(store, i + 1, host);
  }
  store.WriteInt(kOptionsSection, kHostNumberKey, kMaxHosts);
}

// Takes the median of ten runs; problems keeps the count from the last run only.
double CheckConfigMs(Profile& store, const std::string& path, std::size_t& problems) {
  std::vector<double> checkMs;
  for (int round = 0; round < 10; ++round) {
    const auto start = BenchClock::now();
    problems = CheckConfig(store, path).problems.size();
    checkMs.push_back(MsSince(start));
  }
  return Median(checkMs);
}

int Main() {
  test::TempDir dir;
  const std::string path = dir.File("hosts.yaml");
  MemoryProfile store;
  // The store stays empty, so the file alone fills the table.
  std::ofstream(path) << HostsText(kMaxHosts, "branch-a");
  HostTable table;
  CountingTimers timers;
  int checks = 0;
  // The callback counts the checks the scheduler starts; Main sets the count to zero before each
  // reload.
  Scheduler scheduler(table, timers, [&](int) { ++checks; });
  LoadHostTable(store, table, FileHosts(path, store));
  scheduler.StartMonitor();

  std::vector<double> reloadMs, rerun;
  for (int round = 0; round < 10; ++round) {
    // Rounds write branch-b, then branch-a, and so on, after the branch-a above, so every reload
    // sees entry 250's label changed from the file before.
    std::ofstream(path) << HostsText(kMaxHosts, round % 2 ? "branch-a" : "branch-b");
    checks = 0;
    const auto start = BenchClock::now();
    // Both the reload and the scheduler's Reload with the returned list fall inside the timed
    // span.
    const std::vector<int> carried = ReloadHostTable(store, table, FileHosts(path, store));
    scheduler.Reload(carried, kMaxHosts);
    reloadMs.push_back(MsSince(start));
    rerun.push_back(checks);
  }
  std::printf("500-host hosts file, one entry's label changed, 10 reloads\n");
  std::printf("  read, parse and reload by difference: median %.1f ms\n", Median(reloadMs));
  std::printf("  checks run again per reload:          %.0f (of 500)\n", Median(rerun));

  std::size_t problems = 0;
  double ms = CheckConfigMs(store, path, problems);
  std::printf("--check-config on the 500-host file:    median %.1f ms (%zu problems)\n", ms,
              problems);
  MemoryProfile full;
  // A filled store, so each of the file's 500 hosts is compared against 500 stored ones.
  StoreHosts(full);
  ms = CheckConfigMs(full, path, problems);
  std::printf("  beside 500 stored hosts:              median %.1f ms (%zu problems)\n", ms,
              problems);
  return 0;
}

}  // namespace
}  // namespace kestrelon

int main() { return kestrelon::Main(); }
