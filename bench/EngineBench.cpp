// Figures for the engine, printed, never asserted: a round of 500 answering
// hosts, 250 IPv4 and 250 IPv6, beside fping and fping -6 on the same
// targets; round-trip times to loopback beside fping's; a round of 100
// answering and 400 silent hosts, CPU time, threads and RSS, and the time
// Shutdown takes with 500 checks in flight. Needs root: it runs in network
// namespaces of its own.
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/CountingFrame.h"
#include "bench/Median.h"
#include "engine/Engine.h"
#include "engine/Scheduler.h"
#include "tests/engine/NetnsLab.h"
#include "tests/support/EngineRig.h"

namespace kestrelon {
namespace {

using Clock = BenchClock;

// Finds the /proc/self/status line that starts with field and parses the number after it: "VmRSS:
// 12345 kB" gives 12345, because stol skips the spaces and stops at " kB". Gives -1 when there is
// no such line.
long StatusField(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  return -1;
}

// User plus system CPU time of the whole process so far, in ms, taken as a difference around each
// round.
double CpuMs() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3 +
         usage.ru_stime.tv_usec / 1e3;
}

// Threads and RSS at their highest while a round runs.
class PeakSampler {
 public:
  // Samples every 2 ms, so a peak shorter than that can be missed.
  PeakSampler() : thread_([this] {
      while (!stop_) {
        // Only this thread writes the peaks, so loading and then storing loses no update; other
        // threads only read.
        threads_ = std::max(threads_.load(), StatusField("Threads:"));
        rssKb_ = std::max(rssKb_.load(), StatusField("VmRSS:"));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }) {}
  ~PeakSampler() {
    // Joining after stop_ means the peaks are final once the sampler is gone.
    stop_ = true;
    thread_.join();
  }
  long Threads() const { return threads_; }
  long RssKb() const { return rssKb_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<long> threads_{0}, rssKb_{0};
  std::thread thread_;
};

struct Bench : test::EngineRig<CountingFrame> {
  test::NoTimers timers;
  // engine is declared before scheduler, so it exists when the scheduler's callback can first run.
  std::unique_ptr<Engine> engine = std::make_unique<Engine>(Context());
  // The scheduler's callback starts the engine's check for a host's position in hosts_.
  Scheduler scheduler{hosts_, timers, [this](int position) { engine->StartCheck(position); }};

  std::uint32_t echoes = 1;  // per check, 200 ms apart

  void SetHosts(const std::vector<std::string>& names, int timeout) {
    // count is replaced and the first count records are rewritten in one edit; later records stay
    // as they were.
    hosts_.Edit([&](HostTable::Records& records, int& count) {
      count = static_cast<int>(names.size());
      for (int i = 0; i < count; ++i) {
        records[i] = HostRecord{};
        records[i].name = names[i];
        records[i].interval = 360;
        records[i].timeout = timeout;
        records[i].packetSize = 32;
        records[i].retries = 0;
        // Every host takes the bench's current echoes, so a caller sets echoes before SetHosts
        // runs.
        records[i].echoes = echoes;
        records[i].echoSpacing = 200;
        records[i].addressFamily = AnyFamily;
      }
    });
  }
  // The round-trip times in ms of rounds rounds of the named hosts, by host.
  std::vector<std::vector<double>> Rtts(const std::vector<std::string>& names, int rounds) {
    std::vector<std::vector<double>> rtts(names.size());
    for (int round = 0; round < rounds; ++round) {
      Round(names, 1);
      // A host with no last echo in a round adds nothing for that round; count() / 1000 turns 1500
      // into 1.5.
      for (std::size_t i = 0; i < names.size(); ++i)
        if (const auto rtt = hosts_.Get(static_cast<int>(i)).echo.last)
          rtts[i].push_back(rtt->count() / 1000.0);
    }
    return rtts;
  }
  // From StartMonitor to the last recorded result.
  double Round(const std::vector<std::string>& names, int timeout) {
    // Stopped first, so no check of the old list runs while the table is rewritten.
    scheduler.StopMonitor();
    SetHosts(names, timeout);
    // Reset before the start, so WaitResults counts only this round's results.
    frame_.Reset();
    const auto start = Clock::now();
    scheduler.StartMonitor();
    // Waits for one result per host; a silent host's result comes only after its timeout.
    frame_.WaitResults(static_cast<int>(names.size()));
    return MsSince(start);
  }
};

// Starts fping (arguments after the program name) in the client namespace,
// its standard error into a pipe when errorOut is given; the child's id.
pid_t StartFping(const std::string& netns, std::vector<std::string> args, int* errorOut) {
  int pipeFds[2] = {-1, -1};
  // A pipe is made only when the caller wants fping's standard error.
  if (errorOut && ::pipe(pipeFds) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    // The child enters the client namespace before exec, so fping's probes leave from there.
    test::InNamespace in(netns);
    std::vector<const char*> argv = {"fping"};
    for (const auto& arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    // With -C and -q, fping prints its per-target times on standard error, so that is what the
    // pipe takes.
    if (errorOut) ::dup2(pipeFds[1], STDERR_FILENO);
    else std::freopen("/dev/null", "w", stderr);
    ::execvp("fping", const_cast<char* const*>(argv.data()));
    ::_exit(127);
  }
  // The parent closes the write end, so read sees end of file once the child exits.
  if (errorOut) {
    ::close(pipeFds[1]);
    *errorOut = pipeFds[0];
  }
  return child;
}

bool Reaped(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  // True for a normal exit with any status but 127, the status of a failed exec; a killed fping
  // also gives false.
  return WIFEXITED(status) && WEXITSTATUS(status) != 127;
}

// fping for the IPv4 targets and fping -6 for the IPv6 ones at once, as
// the engine probes them in one round.
double Fping(const std::string& netns, const std::vector<std::string>& targets4,
             const std::vector<std::string>& targets6, int timeoutMs) {
  const std::string timeout = "-t" + std::to_string(timeoutMs);
  // -q prints only the summary, -c1 sends one echo, -i0 leaves no gap between targets, and -t sets
  // the timeout in ms.
  std::vector<std::string> args4 = {"-q", "-c1", "-i0", timeout}, args6 = {"-6", "-q", "-c1",
                                                                          "-i0", timeout};
  args4.insert(args4.end(), targets4.begin(), targets4.end());
  args6.insert(args6.end(), targets6.begin(), targets6.end());
  const auto start = Clock::now();
  // Both are started before either is reaped, so they run together and the time covers the slower
  // one.
  const pid_t four = StartFping(netns, args4, nullptr), six = StartFping(netns, args6, nullptr);
  // A bitwise & reaps both children even when the first did not run; && would leave six unreaped.
  const bool ran = Reaped(four) & Reaped(six);
  return ran ? MsSince(start) : -1;
}

// fping's round-trip times in ms by target: count echoes to each ("-C"),
// period ms apart ("-p"), the targets interval ms apart ("-i").
std::map<std::string, std::vector<double>> FpingRtts(const std::string& netns,
                                                     const std::vector<std::string>& targets,
                                                     int count, int period, int interval = 10) {
  std::vector<std::string> args = {"-q", "-C", std::to_string(count), "-p", std::to_string(period),
                                   "-i", std::to_string(interval)};
  args.insert(args.end(), targets.begin(), targets.end());
  int errorOut = -1;
  const pid_t child = StartFping(netns, args, &errorOut);
  std::string text;
  char buffer[4096];
  // Reads to end of file before waitpid, so fping never stalls on a full pipe.
  ssize_t n;
  while ((n = ::read(errorOut, buffer, sizeof buffer)) > 0) text.append(buffer, n);
  ::close(errorOut);
  std::map<std::string, std::vector<double>> rtts;
  if (!Reaped(child)) return rtts;
  // "TARGET : 0.048 0.054 -" (an IPv6 target has colons of its own).
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t colon = line.find(" : ");
    if (colon == std::string::npos) continue;
    // Names are padded to the longest one.
    auto& times = rtts[line.substr(0, line.find(' '))];
    std::istringstream fields(line.substr(colon + 3));
    std::string field;
    // "-" is a lost echo and is skipped, so a target can have fewer than count times.
    while (fields >> field)
      if (field != "-") times.push_back(std::stod(field));
  }
  return rtts;
}

std::vector<double> Flatten(const std::vector<std::vector<double>>& perHost, std::size_t first,
                            std::size_t count) {
  std::vector<double> all;
  // The end is clamped to the hosts given: with 500 hosts, Flatten(x, 450, 100) takes hosts 450 to
  // 499.
  for (std::size_t i = first; i < std::min(first + count, perHost.size()); ++i)
    all.insert(all.end(), perHost[i].begin(), perHost[i].end());
  // With no times, -1 is returned, so the printed median marks the lack.
  return all.empty() ? std::vector<double>{-1} : all;
}

// Median RTT of all hosts, of the first and of the last 50 in the round.
void PrintRttSpread(const char* who, const std::vector<std::vector<double>>& perHost) {
  // Needs at least 50 hosts: n - 50 is unsigned.
  const std::size_t n = perHost.size();
  std::printf("  %-7s median %.3f ms, first 50 hosts %.3f ms, last 50 hosts %.3f ms\n", who,
              Median(Flatten(perHost, 0, n)), Median(Flatten(perHost, 0, 50)),
              Median(Flatten(perHost, n - 50, 50)));
}

std::vector<std::string> Range(const std::string& prefix, int first, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(prefix + std::to_string(first + i));
  return names;
}

bool AddAddresses(test::NetnsLab& lab, const std::string& part, const std::string& device,
                  const std::vector<std::string>& addresses) {
  for (const auto& address : addresses) {
    // A colon marks an IPv6 address.
    const bool v6 = address.find(':') != std::string::npos;
    // Each address is added as a single host; nodad lets an IPv6 address be used without waiting
    // for duplicate detection.
    const std::string command = v6 ? "ip -6 addr add " + address + "/128 dev " + device + " nodad"
                                    : "ip addr add " + address + "/32 dev " + device;
    // Stops at the first command that fails.
    if (!lab.Exec(part, command)) return false;
  }
  return true;
}

// 500 answering hosts, 5 echoes each 200 ms apart, beside fping -C 5 -p 200
// -q (and fping -6) on the same targets in the same run; the CPU time of a
// round is the CPU time per minute at a 1-minute interval.
void PrintFiveEchoRounds(Bench& bench, const std::string& netns,
                         const std::vector<std::string>& targets4,
                         const std::vector<std::string>& targets6) {
  std::vector<std::string> all(targets4);
  all.insert(all.end(), targets6.begin(), targets6.end());
  // Set before Round, because SetHosts copies echoes into every host; set back to 1 after the
  // three runs.
  bench.echoes = 5;
  std::vector<double> engineMs, fpingMs, cpuMs;
  std::vector<std::vector<double>> engineRtts(all.size()), fpingRtts(all.size());
  for (int run = 0; run < 3; ++run) {
    const double cpuStart = CpuMs();
    engineMs.push_back(bench.Round(all, 1));
    cpuMs.push_back(CpuMs() - cpuStart);
    for (std::size_t i = 0; i < all.size(); ++i)
      if (const auto rtt = bench.hosts_.Get(static_cast<int>(i)).echo.last)
        engineRtts[i].push_back(rtt->count() / 1000.0);
    const auto start = Clock::now();
    std::map<std::string, std::vector<double>> four, six;
    // The IPv6 fping runs on its own thread beside the IPv4 one; six is read only after the join.
    std::thread sixes([&] { six = FpingRtts(netns, targets6, 5, 200, 0); });
    four = FpingRtts(netns, targets4, 5, 200, 0);
    sixes.join();
    fpingMs.push_back(MsSince(start));
    for (std::size_t i = 0; i < all.size(); ++i) {
      // all lists targets4 first, so a position below targets4.size() is looked up in four.
      const auto& byTarget = i < targets4.size() ? four : six;
      if (const auto it = byTarget.find(all[i]); it != byTarget.end())
        fpingRtts[i].insert(fpingRtts[i].end(), it->second.begin(), it->second.end());
    }
  }
  bench.echoes = 1;
  std::printf("500 answering hosts x 5 echoes 200 ms apart (fping -C 5 -p 200 -q), 3 rounds\n");
  std::printf("  engine round: median %.1f ms; fping and fping -6 at once: median %.1f ms; "
              "ratio %.2f\n",
              Median(engineMs), Median(fpingMs), Median(engineMs) / Median(fpingMs));
  // A round's CPU ms over 60000 ms per minute, times 100, is ms / 600: 300 ms gives 0.50 % of one
  // core.
  std::printf("  process CPU per round = per minute at a 1-minute interval: median %.1f ms "
              "(%.2f %% of one core)\n",
              Median(cpuMs), Median(cpuMs) / 600.0);
  PrintRttSpread("engine", engineRtts);
  PrintRttSpread("fping", fpingRtts);
}

// 500 loopback addresses, all checked at once, 5 rounds; fping sends 5
// echoes to each as fast as it may. A host's place in the round must not
// change its figure.
void PrintLoopbackRound(Bench& bench, const std::string& netns) {
  auto loopback = Range("127.0.1.", 1, 250);
  const auto more = Range("127.0.2.", 1, 250);
  loopback.insert(loopback.end(), more.begin(), more.end());
  const auto engine = bench.Rtts(loopback, 5);
  const auto byTarget = FpingRtts(netns, loopback, 5, 20, 0);
  std::vector<std::vector<double>> fping;
  for (const auto& target : loopback) {
    const auto it = byTarget.find(target);
    // A target fping did not report gets an empty list, which keeps positions matched to the
    // engine's.
    fping.push_back(it == byTarget.end() ? std::vector<double>{} : it->second);
  }
  std::printf("RTT of 500 loopback hosts in one round, 5 rounds (fping: -C 5 -p 20 -i 0)\n");
  PrintRttSpread("engine", engine);
  PrintRttSpread("fping", fping);
  // A positive difference means the engine's median RTT is above fping's.
  std::printf("  difference of the medians: %.3f ms\n",
              Median(Flatten(engine, 0, 500)) - Median(Flatten(fping, 0, 500)));
}

int Main() {
  test::NetnsLab lab;
  // Stops with the lab's reason when the namespaces cannot be set up.
  if (!lab.Ready()) {
    std::fprintf(stderr, "bench_engine: %s\n", lab.Why().c_str());
    return 1;
  }
  // 250 IPv4 and 250 IPv6 lab addresses that answer; 400 that stay silent.
  const auto labHosts = Range("198.18.1.", 3, 250);
  const auto labHosts6 = Range("2001:db8:1::1:", 1, 250);
  const auto silentHosts = Range("198.18.3.", 1, 200), silentMore = Range("198.18.4.", 1, 200);
  // Silent addresses go to namespace "s", and the router "r" sends both of their /24s by way of
  // 198.18.2.2.
  if (!AddAddresses(lab, "h", "h0", labHosts) || !AddAddresses(lab, "h", "h0", labHosts6) ||
      !AddAddresses(lab, "s", "s0", silentHosts) ||
      !AddAddresses(lab, "s", "s0", silentMore) ||
      !lab.Exec("r", "ip route add 198.18.3.0/24 via 198.18.2.2") ||
      !lab.Exec("r", "ip route add 198.18.4.0/24 via 198.18.2.2")) {
    std::fprintf(stderr, "bench_engine: cannot add the bench addresses\n");
    return 1;
  }
  std::vector<std::string> answering = labHosts;
  answering.insert(answering.end(), labHosts6.begin(), labHosts6.end());
  // The mixed list is 50 IPv4 and 50 IPv6 answering hosts plus 400 silent ones, 500 in all.
  std::vector<std::string> mixed(labHosts.begin(), labHosts.begin() + 50);
  mixed.insert(mixed.end(), labHosts6.begin(), labHosts6.begin() + 50);
  mixed.insert(mixed.end(), silentHosts.begin(), silentHosts.end());
  mixed.insert(mixed.end(), silentMore.begin(), silentMore.end());

  // Entered before the Bench is made, so the engine is built in the client namespace.
  test::InNamespace client(lab.Name("c"));
  const long threadsBefore = StatusField("Threads:"), rssBefore = StatusField("VmRSS:");
  auto bench = std::make_unique<Bench>();
  long peakThreads = 0, peakRss = 0;
  std::vector<double> engineMs, fpingMs, cpuMs;
  {
    // The sampler's thread is joined at the closing brace, so the after-the-rounds readings leave
    // it out.
    PeakSampler sampler;
    for (int run = 0; run < 5; ++run) {
      const double cpuStart = CpuMs();
      engineMs.push_back(bench->Round(answering, 1));
      cpuMs.push_back(CpuMs() - cpuStart);
      // fping's timeout of 1000 ms matches the engine's timeout of 1 in these rounds.
      fpingMs.push_back(Fping(lab.Name("c"), labHosts, labHosts6, 1000));
    }
    const double mixedMs = bench->Round(mixed, 1);
    peakThreads = sampler.Threads();
    peakRss = sampler.RssKb();
    std::printf("500 answering hosts (250 IPv4, 250 IPv6, namespace), 5 rounds\n");
    std::printf("  engine round, StartMonitor to last result: median %.1f ms (min %.1f, max %.1f)\n",
                Median(engineMs), *std::min_element(engineMs.begin(), engineMs.end()),
                *std::max_element(engineMs.begin(), engineMs.end()));
    std::printf("  fping and fping -6 at once, same targets:  median %.1f ms\n", Median(fpingMs));
    std::printf("  ratio engine / fping:                      %.2f\n",
                Median(engineMs) / Median(fpingMs));
    std::printf("  process CPU time per round:                median %.1f ms\n", Median(cpuMs));
    std::printf("100 answering + 400 silent hosts, retries 0, timeout 1 s\n");
    std::printf("  round, StartMonitor to last result:        %.1f ms\n", mixedMs);
  }
  const long threadsAfterRounds = StatusField("Threads:"), rssAfterRounds = StatusField("VmRSS:");
  for (const char* loopback : {"127.0.0.1", "::1"}) {
    // One host over 30 rounds; Flatten(..., 0, 1) takes that host's times.
    const auto engine = Flatten(bench->Rtts({loopback}, 30), 0, 1);
    const auto fping = FpingRtts(lab.Name("c"), {loopback}, 30, 20)[loopback];
    // An address is skipped when fping gave no times for it.
    if (fping.empty()) continue;
    std::printf("RTT to %s, 30 echoes: engine median %.3f ms, fping median %.3f ms, "
                "difference %.3f ms\n",
                loopback, Median(engine), Median(fping), Median(engine) - Median(fping));
  }
  PrintLoopbackRound(*bench, lab.Name("c"));
  PrintFiveEchoRounds(*bench, lab.Name("c"), labHosts, labHosts6);

  // Shutdown with 500 checks waiting on silent hosts (20 s each).
  std::vector<std::string> silent500(silentHosts);
  // The 400 silent hosts plus 100 more, whose names are replaced below.
  silent500.insert(silent500.end(), silentMore.begin(), silentMore.end());
  silent500.insert(silent500.end(), labHosts.begin(), labHosts.begin() + 100);
  bench->scheduler.StopMonitor();
  // Timeout 20, so every check is still waiting when Shutdown is timed.
  bench->SetHosts(silent500, 20);
  bench->hosts_.Edit([](HostTable::Records& records, int) {
    for (int i = 400; i < 500; ++i) records[i].name = "198.18.9." + std::to_string(i - 399);
  });
  bench->scheduler.StartMonitor();
  // Polls until all 500 checks are in flight.
  while (bench->engine->ChecksRunning() < 500)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto shutdownStart = Clock::now();
  bench->engine->Shutdown();
  const double shutdownMs = MsSince(shutdownStart);
  // The bench is destroyed only after the timing, so Shutdown's figure leaves out the teardown.
  bench.reset();

  std::printf("threads (with the sampling thread): before %ld, peak %ld, after the rounds %ld\n",
              threadsBefore, peakThreads, threadsAfterRounds);
  std::printf("RSS: before %ld KiB, peak %ld KiB, after the rounds %ld KiB (growth %ld KiB)\n",
              rssBefore, peakRss, rssAfterRounds, rssAfterRounds - rssBefore);
  std::printf("Shutdown with 500 checks in flight: %.1f ms\n", shutdownMs);
  return 0;
}

}  // namespace
}  // namespace kestrelon

int main() { return kestrelon::Main(); }
