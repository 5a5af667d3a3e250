// Figures for the history file, printed, never asserted: its size per
// 100,000 checks with one echo a check, stored as before the echo figures
// were kept (their column empty) and as now, and with five echoes a check
// and their figures, each compacted as a long-kept file would be.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "history/HistoryStore.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

constexpr int kSeries = 100;
constexpr int kChecksEach = 1000;  // a minute apart: 100,000 checks in all
constexpr std::int64_t kT0 = 1'780'000'000 / kHour * kHour;

std::int64_t FileSize(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_size) : -1;
}

// Round trips of a few milliseconds with a little jitter, one echo in 50 lost.
CheckSample Sample(int series, int i, bool fiveEchoes) {
  const std::int64_t median = 2000 + (i * 7919 + series * 104729) % 3000;
  CheckSample s{kT0 + i * 60, {"host-" + std::to_string(series), "N/A", "N/A"}, 1, median, 60};
  if (fiveEchoes) {
    const int received = i % 10 == 0 ? 4 : 5;
    s.echoes = EchoSpread{5, received, median - 150 - i % 200, median + 300 + i % 900, 80 + i % 50};
  }
  return s;
}

void Measure(const char* label, bool fiveEchoes, bool emptyEchoColumn) {
  test::TempDir dir;
  const std::string path = dir.File("history.sqlite");
  const auto started = std::chrono::steady_clock::now();
  {
    HistoryStore store(path, false);
    // In batches as the writer makes them: a round of every host.
    for (int i = 0; i < kChecksEach; ++i) {
      std::vector<CheckSample> round;
      for (int s = 0; s < kSeries; ++s) round.push_back(Sample(s, i, fiveEchoes));
      store.Add(round);
    }
    if (emptyEchoColumn) store.Db().Exec("UPDATE checks SET echoes = NULL");
    store.Db().Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    store.Db().Exec("VACUUM");
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const std::int64_t size = FileSize(path);
  std::printf("  %-44s %9lld bytes per 100,000 checks, %5.2f bytes a check, written in %.2f s\n",
              label, static_cast<long long>(size), static_cast<double>(size) / (kSeries * kChecksEach),
              seconds);
}

}  // namespace
}  // namespace kestrelon

int main() {
  using kestrelon::Measure;
  std::printf("history file, %d hosts x %d checks a minute apart:\n", kestrelon::kSeries,
              kestrelon::kChecksEach);
  Measure("one echo, as stored before (no echo column)", false, true);
  Measure("one echo, as stored now", false, false);
  Measure("five echoes with sent/received/min/max/jitter", true, false);
}
