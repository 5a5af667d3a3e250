// Figures for the metrics endpoint, printed, never asserted: the server-side
// time of one scrape with 500 hosts, what scrapes running all the time do to
// the recording of a round of 500 results, and kestrelond's resident memory
// with 500 hosts. Build without sanitizers for figures worth comparing.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <prometheus/text_serializer.h>

#include "app/core/Metrics.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

HostRecord LabHost(int i) {
  HostRecord h;
  h.name = "host-" + std::to_string(i) + ".site.example.org";
  h.verify = i % 2;
  h.port = 443;
  h.description = "rack " + std::to_string(i / 20) + ", \"row\" " + std::to_string(i % 20);
  return h;
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

// Milliseconds to record one round of results, with or without scrapes beside it.
double RoundMs(MetricsCollector& collector, const std::vector<HostRecord>& hosts, bool scraping) {
  std::atomic<bool> stop{false};
  std::thread scraper([&] {
    while (scraping && !stop) prometheus::TextSerializer().Serialize(collector.Collect());
  });
  const auto start = Clock::now();
  for (int round = 0; round < 20; ++round)
    for (const HostRecord& h : hosts)
      collector.Record(IdentityOf(h.name, h.verify, h.port, h.protocol), round % 2 ? Alive : NoAnswer,
                       1200);
  const double ms = MsSince(start) / 20;
  stop = true;
  scraper.join();
  return ms;
}

long RssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

void DaemonMemory() {
  test::TempDir dir;
  std::ofstream config(dir.File("Kestrelon.conf"));
  config << "[Options]\nProgram%20Status=0\nHost%20Number=500\n";
  for (int i = 1; i <= 500; ++i)
    config << "Host%20" << i << "%20Name=" << LabHost(i).name << "\nHost%20" << i
           << "%20Interval=360\n";
  config.close();
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
    execl(KESTRELOND, KESTRELOND, "--config", dir.File("Kestrelon.conf").c_str(), "--log-dir",
          dir.Path().c_str(), "--metrics-listen", "0", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::this_thread::sleep_for(std::chrono::seconds(3));
  std::printf("kestrelond with 500 hosts (stopped, endpoint on): RSS %ld kB\n", RssKb(pid));
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

}  // namespace
}  // namespace kestrelon

int main() {
  using namespace kestrelon;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  HostTable table;
  std::vector<HostRecord> hosts;
  for (int i = 0; i < kMaxHosts; ++i) hosts.push_back(LabHost(i));
  table.Edit([&](HostTable::Records& r, int& count) {
    std::copy(hosts.begin(), hosts.end(), r.begin());
    count = kMaxHosts;
  });
  std::atomic<int> monitoring{1};
  MetricsCollector collector(table, monitoring);
  for (const HostRecord& h : hosts)
    collector.Record(IdentityOf(h.name, h.verify, h.port, h.protocol), Alive, 1200);

  std::vector<double> scrapes;
  std::size_t bytes = 0;
  for (int i = 0; i < 200; ++i) {
    const auto start = Clock::now();
    bytes = prometheus::TextSerializer().Serialize(collector.Collect()).size();
    scrapes.push_back(MsSince(start));
  }
  std::printf("scrape of 500 hosts, server side: median %.2f ms, p99 %.2f ms, %zu bytes\n",
              Percentile(scrapes, 0.5), Percentile(scrapes, 0.99), bytes);
  std::printf("recording a round of 500 results: %.3f ms alone, %.3f ms while scraped nonstop\n",
              RoundMs(collector, hosts, false), RoundMs(collector, hosts, true));
  DaemonMemory();
}
