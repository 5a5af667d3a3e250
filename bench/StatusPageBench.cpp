// Figures for the status page, printed, never asserted: its answers' server
// time with 500 hosts (the history figures read afresh, as once a minute,
// and kept), and what serving it 10 times a second does beside it: the
// /metrics scrape's time and the wait of the engine's writes to the host
// table, each alone and with the page served. Build without sanitizers for
// figures worth comparing. Argument: seconds per run (60).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/client/ControlProtocol.h"
#include "app/web/Metrics.h"
#include "app/web/MetricsEndpoint.h"
#include "app/web/StatusPage.h"
#include "bench/CheckedCollector.h"
#include "bench/Median.h"
#include "history/HistoryStore.h"
#include "tests/support/LoopbackHttp.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

using Clock = BenchClock;
constexpr const char* kGzip = "Accept-Encoding: gzip\r\n";

HostRecord LabHost(int i) {
  HostRecord h;
  h.name = "host-" + std::to_string(i) + ".site.example.org";
  h.verify = i % 2;
  h.port = 443;
  h.description = "rack " + std::to_string(i / 20);
  h.status = i % 17 ? Alive : NoAnswer;
  h.since = "2026-12-13 18:00:00";
  h.labels = {{"site", "site-" + std::to_string(i % 5)}, {"role", i % 3 ? "edge" : "core"}};
  return h;
}

// A day of checks two minutes apart for every host, one in seventeen failing.
void WriteHistory(const std::string& path, const std::vector<HostRecord>& hosts, std::int64_t now) {
  HistoryStore store(path, false);
  std::vector<CheckSample> samples;
  for (std::int64_t t = now - kDay; t < now; t += 120) {
    for (std::size_t i = 0; i < hosts.size(); ++i) {
      const HostRecord& h = hosts[i];
      const bool good = (t / 120 + static_cast<std::int64_t>(i)) % 17 != 0;
      samples.push_back({t, IdentityOf(h.name, h.verify, h.port, h.protocol), good ? Alive : NoAnswer,
                         good ? std::optional<std::int64_t>(1000 + t % 700) : std::nullopt, 120});
    }
    if (samples.size() > 50'000) store.Add(std::exchange(samples, {}));
  }
  store.Add(samples);
}

double MedianMsOf(int times, const std::function<void()>& work) {
  std::vector<double> ms;
  for (int i = 0; i < times; ++i) {
    const auto start = Clock::now();
    work();
    ms.push_back(MsSince(start));
  }
  return Median(ms);
}

// What the endpoint's thread spends on each answer: the status line made
// (once a second at most) and kept, the history figures asked (their read
// runs beside it, once a minute) and kept.
void ServerTimes(MetricsCollector& collector) {
  StatusPage page(collector);
  std::size_t statusBytes = 0;
  const double made = MedianMsOf(50, [&] {
    statusBytes = StatusLine(collector.Hosts(), true, collector.UtcNow()).size();
  });
  const double status = MedianMsOf(200, [&] { page.Answer("/api/v1/status", true); });
  const auto start = Clock::now();
  page.Answer("/api/v1/figures");
  const double asked = MsSince(start);
  while (page.Answer("/api/v1/figures").body.find("\"history_pending\":true") != std::string::npos)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const double read = MsSince(start);
  const std::size_t figureBytes = page.Answer("/api/v1/figures").body.size();
  const double figures = MedianMsOf(200, [&] { page.Answer("/api/v1/figures", true); });
  const double html = MedianMsOf(200, [&] { page.Answer("/", true); });
  std::printf("status page of 500 hosts, the endpoint thread's time (median): / %.3f ms; "
              "/api/v1/status %.3f ms kept, %.2f ms when made (once a second at most, %zu bytes); "
              "/api/v1/figures %.3f ms kept, %.2f ms when asked first (%zu bytes), history read "
              "beside it in %.0f ms (once a minute)\n",
              html, status, made, statusBytes, figures, asked, figureBytes, read);
}

void ClientTimes(const std::shared_ptr<MetricsCollector>& collector) {
  MetricsEndpoint endpoint("127.0.0.1:0", collector);
  for (const char* path : {"/", "/status.js", "/api/v1/status", "/api/v1/figures"}) {
    std::size_t bytes = 0;
    const double ms = MedianMsOf(100, [&] { bytes = test::HttpGet(endpoint.Port(), path, kGzip).size(); });
    std::printf("  %s through the endpoint, gzip: client median %.2f ms, %zu bytes\n", path, ms, bytes);
  }
}

struct Run {
  std::vector<double> scrapeMs;
  std::vector<double> tableWaitUs;
  int pageAnswers = 0;
};

// Scrapes every 250 ms and a status update of the table every 10 ms, as the
// engine makes them, for `seconds`; with `page`, the page's requests 10 a
// second beside them (each a status; every tenth a whole load of the page).
Run Measure(const std::shared_ptr<MetricsCollector>& collector, HostTable& table, int seconds,
            bool page) {
  MetricsEndpoint endpoint("127.0.0.1:0", collector);
  Run run;
  std::atomic<bool> stop{false};
  std::thread browser([&] {
    for (int tick = 0; page && !stop; ++tick) {
      const auto next = Clock::now() + std::chrono::milliseconds(100);
      if (tick % 10 == 0)
        for (const char* path : {"/", "/status.css", "/status.js", "/api/v1/figures"})
          run.pageAnswers += !test::HttpGet(endpoint.Port(), path, kGzip).empty();
      run.pageAnswers += !test::HttpGet(endpoint.Port(), "/api/v1/status", kGzip).empty();
      std::this_thread::sleep_until(next);
    }
  });
  std::thread engine([&] {
    for (int i = 0; !stop; ++i) {
      const auto next = Clock::now() + std::chrono::milliseconds(10);
      const auto start = Clock::now();
      table.Edit([&](HostTable::Records& r, int&) { r[static_cast<std::size_t>(i % 500)].counters.failures = static_cast<std::uint32_t>(i); });
      run.tableWaitUs.push_back(MsSince(start) * 1000);
      std::this_thread::sleep_until(next);
    }
  });
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < end) {
    const auto next = Clock::now() + std::chrono::milliseconds(250);
    const auto start = Clock::now();
    test::HttpGet(endpoint.Port(), "/metrics", kGzip);
    run.scrapeMs.push_back(MsSince(start));
    std::this_thread::sleep_until(next);
  }
  stop = true;
  browser.join();
  engine.join();
  return run;
}

void Print(const char* what, const Run& run) {
  std::printf("%s: scrape median %.2f ms, p99 %.2f ms (%zu scrapes); table write wait median "
              "%.1f µs, p99 %.1f µs, max %.1f µs; page answers %d\n",
              what, Median(run.scrapeMs), Percentile(run.scrapeMs, 0.99), run.scrapeMs.size(),
              Median(run.tableWaitUs), Percentile(run.tableWaitUs, 0.99),
              *std::ranges::max_element(run.tableWaitUs), run.pageAnswers);
}

}  // namespace
}  // namespace kestrelon

int main(int argc, char** argv) {
  using namespace kestrelon;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
  std::vector<HostRecord> hosts;
  for (int i = 0; i < kMaxHosts; ++i) hosts.push_back(LabHost(i));
  CheckedCollector checked(hosts);
  const std::shared_ptr<MetricsCollector>& collector = checked.collector;
  HostTable& table = checked.table;
  test::TempDir dir;
  const auto start = Clock::now();
  WriteHistory(dir.File("history.sqlite"), hosts, collector->UtcNow());
  std::printf("history of 500 hosts, a day of checks 2 minutes apart, written in %.1f s\n",
              MsSince(start) / 1000);
  collector->SetHistoryPath(dir.File("history.sqlite"));
  ServerTimes(*collector);
  ClientTimes(collector);
  Print("without the page", Measure(collector, table, seconds, false));
  Print("with the page served 10/s", Measure(collector, table, seconds, true));
}
