// Figures of history, printed, never asserted: what a round of 500 results
// costs and how long the engine's thread waits to hand one over; querying
// and drawing a 30-day graph of one host among 500; the size of the file
// after 400 days of 500 hosts checked every minute; repainting a 7-day graph
// of a jittery host as the mouse moves over it (`bench_history repaint`
// prints only that).
#include <sys/resource.h>
#include <time.h>

#include <QApplication>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/Median.h"
#include "history/HistoryStore.h"
#include "history/HistoryWriter.h"
#include "history/UptimeQuery.h"
#include "tests/support/TempDir.h"
#include "ui/history/HistoryGraph.h"

namespace kestrelon {
namespace {

using Steady = std::chrono::steady_clock;
constexpr int kHosts = 500;
constexpr std::int64_t kStart = 1'780'000'000 / kDay * kDay;

double Ms(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double CpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3 +
         usage.ru_stime.tv_usec / 1e3;
}

SeriesKey Host(int i) { return IdentityOf("host-" + std::to_string(i) + ".example.net", 0, 0, 0); }

// A result as hosts give them: mostly answering in 0.2-50 ms, 1% not.
struct Results {
  std::mt19937 random{42};
  CheckSample Next(std::int64_t time, int host) {
    if (random() % 100 == 0) return {time, Host(host), 3, std::nullopt};
    const std::int64_t base = 200 + host * 97 % 40000;
    return {time, Host(host), 1, base + static_cast<std::int64_t>(random() % (base / 4 + 1))};
  }
};

void IngestRound() {
  test::TempDir dir;
  std::atomic<std::int64_t> now{kStart};
  HistoryWriter writer(dir.File("history.sqlite"), [&] { return now.load(); });
  writer.Flush();
  Results results;
  constexpr int kRounds = 30;
  double longestWaitMs = 0;
  const double cpuBefore = CpuMs();
  for (int round = 0; round < kRounds; ++round) {
    for (int host = 0; host < kHosts; ++host) {
      const CheckSample s = results.Next(now, host);
      const auto start = Steady::now();
      writer.Record(s.series, s.result, s.rttUs);
      longestWaitMs = std::max(longestWaitMs, Ms(Steady::now() - start));
    }
    now += 60;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  writer.Flush();
  std::printf("ingest: %d rounds of %d results: %.2f ms CPU per round, longest wait to record %.3f ms,"
              " %llu batches\n",
              kRounds, kHosts, (CpuMs() - cpuBefore) / kRounds, longestWaitMs,
              static_cast<unsigned long long>(writer.Status().batches));
}

// 400 days, pruned daily. Days older than the 14 of single checks are fed
// two checks per host and hour: the summary a day leaves is the same size
// whatever number of checks it counts (below 128).
void FillYear(const std::string& path, std::int64_t& now) {
  HistoryStore store(path, false);
  Results results;
  constexpr int kDays = 400;
  const auto start = Steady::now();
  for (int day = 0; day < kDays; ++day) {
    const bool full = day >= kDays - 14;
    for (std::int64_t hour = 0; hour < 24; ++hour) {
      std::vector<CheckSample> batch;
      const std::int64_t at = kStart + day * kDay + hour * kHour;
      for (std::int64_t t = at; t < at + kHour; t += full ? 60 : 1800)
        for (int host = 0; host < kHosts; ++host) batch.push_back(results.Next(t, host));
      store.Add(batch);
    }
    now = kStart + (day + 1) * kDay;
    store.Prune(now);
  }
  store.Db().Exec("PRAGMA wal_checkpoint(TRUNCATE)");
  std::printf("filled 400 days of %d hosts in %.0f s\n", kHosts, Ms(Steady::now() - start) / 1000);
}

void QueryAndDraw(const std::string& path, std::int64_t now) {
  HistoryGraph graph;
  graph.resize(800, 300);
  QImage image(graph.size(), QImage::Format_ARGB32_Premultiplied);
  std::vector<double> times, queries;
  std::size_t points = 0;
  for (int i = 0; i < 20; ++i) {
    const auto start = Steady::now();
    HistoryStore store(path, true);
    SeriesHistory h = store.Range(Host(i * 25), now - 30 * kDay, now);
    queries.push_back(Ms(Steady::now() - start));
    points = h.checks.size() + h.hours.size();
    graph.SetHistory(std::move(h), now - 30 * kDay, now);
    graph.render(&image);
    times.push_back(Ms(Steady::now() - start));
  }
  std::sort(times.begin(), times.end());
  std::sort(queries.begin(), queries.end());
  std::printf("30-day graph of one host among %d (%zu checks and hours): query and draw median %.1f ms"
              " (query %.1f ms), longest %.1f ms\n",
              kHosts, points, times[times.size() / 2], queries[queries.size() / 2], times.back());
}

// What the uptime columns cost once a minute, on a pool thread.
void UptimeColumns(const std::string& path, std::int64_t now) {
  std::vector<SeriesKey> hosts;
  for (int i = 0; i < kHosts; ++i) hosts.push_back(Host(i));
  const auto start = Steady::now();
  const std::vector<Uptimes> uptimes = QueryUptimes(path, hosts, now);
  std::printf("uptime 24h and 30d of %d hosts: %.0f ms (host 0: %.2f %% / %.2f %%)\n", kHosts,
              Ms(Steady::now() - start), uptimes[0].day.value_or(-1), uptimes[0].month.value_or(-1));
}

// This thread's CPU time, which other work on a busy machine leaves alone.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A week of checks a minute apart, 5-80 ms with spikes, 2 % unanswered
// and a 20-minute outage: what moves the mouse over the graph costs at
// three widths, the first paint apart (it may prepare what repaints reuse).
void RepaintJittery() {
  SeriesHistory week;
  std::mt19937 random{7};
  const std::int64_t from = kStart, to = kStart + 7 * kDay;
  for (std::int64_t t = from; t < to; t += 60) {
    const bool outage = t >= from + 3 * kDay && t < from + 3 * kDay + 20 * 60;
    if (outage || random() % 50 == 0) {
      week.checks.push_back({t, 3, std::nullopt, 60});
      continue;
    }
    const std::int64_t spike = random() % 20 == 0 ? 150'000 : 0;
    week.checks.push_back({t, 1, 5000 + static_cast<std::int64_t>(random() % 75'000) + spike, 60});
  }
  std::printf("repaint of a 7-day graph of a jittery host (%zu checks), as the mouse moves:\n",
              week.checks.size());
  for (int width : {340, 1000, 1500}) {
    HistoryGraph graph;
    graph.resize(width, 300);
    // As the screen would take it: QT_SCALE_FACTOR=2 paints four times the pixels.
    const qreal ratio = graph.devicePixelRatioF();
    QImage image(graph.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    graph.SetHistory(week, from, to);
    double start = ThreadCpuMs();
    graph.render(&image);
    const double first = ThreadCpuMs() - start;
    std::vector<double> repaints;
    for (int i = 0; i < 15; ++i) {
      graph.MoveCursorTo(from + (to - from) * (i + 1) / 17);
      start = ThreadCpuMs();
      graph.render(&image);
      repaints.push_back(ThreadCpuMs() - start);
    }
    std::printf("  %4d px: repaint median %.1f ms CPU, longest %.1f ms (first paint %.1f ms)\n", width,
                Median(repaints), *std::max_element(repaints.begin(), repaints.end()), first);
  }
}

}  // namespace
}  // namespace kestrelon

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  kestrelon::RepaintJittery();
  if (argc > 1 && std::string(argv[1]) == "repaint") return 0;
  kestrelon::IngestRound();
  // KESTRELON_BENCH_HISTORY names a file to keep the 400 days in, and to
  // take them from on the next run.
  kestrelon::test::TempDir dir;
  const char* kept = std::getenv("KESTRELON_BENCH_HISTORY");
  const std::string path = kept && *kept ? kept : dir.File("history.sqlite");
  std::int64_t now = kestrelon::kStart + 400 * kestrelon::kDay;
  if (!std::filesystem::exists(path)) kestrelon::FillYear(path, now);
  std::uintmax_t bytes = 0;
  for (const char* suffix : {"", "-wal", "-shm"})
    if (std::filesystem::exists(path + suffix)) bytes += std::filesystem::file_size(path + suffix);
  std::printf("file after 400 days of %d hosts at 1-minute intervals: %.1f MB\n", kestrelon::kHosts,
              bytes / 1e6);
  kestrelon::QueryAndDraw(path, now);
  kestrelon::UptimeColumns(path, now);
  return 0;
}
