// Figures, printed, never asserted: how an engine round grows past one desk,
// at 500, 2,000 and 10,000 loopback targets (one engine per 500, the host
// table's size) beside fping on the same targets in the same run, wall time
// and CPU; and the round-trip times of 500 hosts of one interval checked all
// at once, as before, or spread over it at their phases. Loopback only.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/CountingFrame.h"
#include "bench/Median.h"
#include "engine/Engine.h"
#include "engine/Scheduler.h"
#include "tests/support/EngineRig.h"

namespace kestrelon {
namespace {

// The process's user and system CPU time, in milliseconds; callers take the difference of two
// readings around the work.
double CpuMs(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3 +
         usage.ru_stime.tv_usec / 1e3;
}

std::string Target(int i) {
  return "127.1." + std::to_string(i / 250) + "." + std::to_string(1 + i % 250);
}

// One engine over up to 500 hosts, one echo each.
struct Desk : test::EngineRig<CountingFrame> {
  // The edit writes the count through n, so after the loop the table holds exactly count hosts,
  // starting at target first.
  Desk(int first, int count) {
    hosts_.Edit([&](HostTable::Records& records, int& n) {
      for (n = 0; n < count; ++n) {
        records[n].name = Target(first + n);
        records[n].interval = 1;
        records[n].timeout = 1;
        records[n].packetSize = 32;
        // With no retries each check sends one echo, to match fping's -c1.
        records[n].retries = 0;
      }
    });
  }
  Engine engine{Context()};

  // Hosts whose echo has no last value are left out, so the list may be shorter than the host
  // count.
  std::vector<double> RttsMs() const {
    std::vector<double> rtts;
    for (int i = 0; i < hosts_.Count(); ++i)
      if (const auto rtt = hosts_.Get(i).echo.last) rtts.push_back(rtt->count() / 1000.0);
    return rtts;
  }
};

struct Figures {
  double wallMs, cpuMs;
};

// Every desk's checks are started before any desk is waited on, so the desks run side by side; the
// CPU reading covers the whole process, all desks' threads included.
Figures EngineRound(std::vector<std::unique_ptr<Desk>>& desks) {
  for (auto& desk : desks) desk->frame_.Reset();
  const double cpu = CpuMs(RUSAGE_SELF);
  const auto start = BenchClock::now();
  for (auto& desk : desks)
    for (int i = 0; i < desk->hosts_.Count(); ++i) desk->engine.StartCheck(i);
  for (auto& desk : desks) desk->frame_.WaitResults(desk->hosts_.Count());
  return {MsSince(start), CpuMs(RUSAGE_SELF) - cpu};
}

// fping with -q prints only a summary, -c1 sends one echo per target, -i0 leaves no gap between
// targets and -t1000 waits 1000 ms for each reply.
Figures FpingRound(int targets) {
  std::vector<std::string> args = {"fping", "-q", "-c1", "-i0", "-t1000"};
  for (int i = 0; i < targets; ++i) args.push_back(Target(i));
  const double cpu = CpuMs(RUSAGE_CHILDREN);
  const auto start = BenchClock::now();
  const pid_t child = ::fork();
  // The child replaces itself with fping; if execvp returns, _exit(127) ends the child at once
  // without running the parent's copied cleanup.
  if (child == 0) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execvp("fping", argv.data());
    ::_exit(127);
  }
  // RUSAGE_CHILDREN counts only children that have been waited for, so the second CPU reading must
  // come after waitpid.
  int status = 0;
  ::waitpid(child, &status, 0);
  return {MsSince(start), CpuMs(RUSAGE_CHILDREN) - cpu};
}

void Scale() {
  std::printf("one echo to every target, 5 rounds each, medians (wall ms / CPU ms)\n");
  std::printf("  %7s  %20s  %20s\n", "targets", "engine", "fping -c1 -i0");
  for (int targets : {500, 2000, 10000}) {
    std::vector<std::unique_ptr<Desk>> desks;
    // One desk per kMaxHosts targets: 2000 targets make 4 desks and 10000 make 20.
    for (int first = 0; first < targets; first += kMaxHosts)
      desks.push_back(std::make_unique<Desk>(first, std::min(kMaxHosts, targets - first)));
    std::vector<double> wall, cpu, fpingWall, fpingCpu;
    // Engine and fping rounds alternate within each run, so both meet the same machine conditions.
    for (int round = 0; round < 5; ++round) {
      const Figures engine = EngineRound(desks);
      const Figures fping = FpingRound(targets);
      wall.push_back(engine.wallMs);
      cpu.push_back(engine.cpuMs);
      fpingWall.push_back(fping.wallMs);
      fpingCpu.push_back(fping.cpuMs);
    }
    std::printf("  %7d  %9.1f / %8.1f  %9.1f / %8.1f\n", targets, Median(wall), Median(cpu),
                Median(fpingWall), Median(fpingCpu));
  }
}

// The vector is taken by value, so sorting it leaves the caller's samples untouched.
void Percentiles(const char* what, std::vector<double> rtts) {
  std::sort(rtts.begin(), rtts.end());
  // Returns before the index lambda, which would read rtts[0] of an empty vector.
  if (rtts.empty()) return (void)std::printf("  %s: no answers\n", what);
  // The index is rounded down: with 1500 answers, p99 reads element 0.99 × 1499 = 1484.01, so
  // element 1484.
  const auto at = [&](double p) { return rtts[static_cast<std::size_t>(p * (rtts.size() - 1))]; };
  std::printf("  %-34s p50 %.3f  p90 %.3f  p99 %.3f  max %.3f ms (%zu answers)\n", what, at(0.5),
              at(0.9), at(0.99), rtts.back(), rtts.size());
}

// The 500 hosts' interval of 1 minute played 12 times faster: each host is
// started at its phase (CheckPhaseMs) over 5 s, or all at once.
void Spread() {
  Desk desk(0, kMaxHosts);
  std::printf("500 hosts of one interval, RTT of their checks\n");
  std::vector<double> burst;
  for (int round = 0; round < 3; ++round) {
    desk.frame_.Reset();
    for (int i = 0; i < kMaxHosts; ++i) desk.engine.StartCheck(i);
    desk.frame_.WaitResults(kMaxHosts);
    for (double rtt : desk.RttsMs()) burst.push_back(rtt);
  }
  Percentiles("all at once (before):", burst);

  std::vector<std::pair<long long, int>> order;
  for (int i = 0; i < kMaxHosts; ++i)
    order.emplace_back(CheckPhaseMs(desk.hosts_.Get(i), 60000) / 12, i);
  // Sorted by start time, so each sleep_until waits forward and never waits for a time already
  // passed.
  std::sort(order.begin(), order.end());
  std::vector<double> spread;
  for (int round = 0; round < 3; ++round) {
    desk.frame_.Reset();
    const auto start = BenchClock::now();
    for (const auto& [atMs, position] : order) {
      // Each start waits until a fixed offset from the round's start, so a late start does not
      // push back the ones after it.
      std::this_thread::sleep_until(start + std::chrono::milliseconds(atMs));
      desk.engine.StartCheck(position);
    }
    desk.frame_.WaitResults(kMaxHosts);
    for (double rtt : desk.RttsMs()) spread.push_back(rtt);
  }
  Percentiles("spread at their phases:", spread);
}

int Main() {
  std::string why;
  // The comma expression prints the reason and then returns 1.
  if (!Engine::CanOpenIcmp(&why)) return std::fprintf(stderr, "bench_scale: %s\n", why.c_str()), 1;
  Scale();
  Spread();
  return 0;
}

}  // namespace
}  // namespace kestrelon

int main() { return kestrelon::Main(); }
