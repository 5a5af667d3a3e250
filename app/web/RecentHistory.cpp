#include "app/web/RecentHistory.h"

#include <algorithm>
#include <filesystem>

#include "history/HistoryFigures.h"
#include "history/HistoryStore.h"
#include "history/UptimeQuery.h"

namespace kestrelon {
namespace {

// Far enough back for the last checks of a host checked every ten minutes.
constexpr std::int64_t kRecentSpan = 6 * kHour;

std::string Key(const SeriesKey& series) {
  return series.name + '\n' + series.port + '\n' + series.protocol;
}

std::vector<HostHistory::Recent> LastChecks(HistoryStore& store, const SeriesKey& series,
                                            std::int64_t utcNow) {
  const SeriesHistory history = store.Range(series, utcNow - kRecentSpan, utcNow + 1);
  const std::size_t first =
      history.checks.size() > RecentHistory::kRecentChecks
          ? history.checks.size() - RecentHistory::kRecentChecks
          : 0;
  std::vector<HostHistory::Recent> recent;
  for (std::size_t i = first; i < history.checks.size(); ++i) {
    const Check& check = history.checks[i];
    std::optional<double> rttMs;
    if (check.rttUs) rttMs = static_cast<double>(*check.rttUs) / 1000.0;
    recent.push_back({rttMs, HealthOf(check.result) == Health::Good});
  }
  return recent;
}

}  // namespace

RecentHistory::RecentHistory(std::string path, Clock clock)
    : path_(std::move(path)), clock_(std::move(clock)) {}

std::vector<HostHistory> RecentHistory::Of(const std::vector<SeriesKey>& series,
                                           std::int64_t utcNow) {
  const bool stale = !readAt_ || clock_() - *readAt_ >= kKept;
  const bool unknown = std::ranges::any_of(
      series, [&](const SeriesKey& s) { return !kept_.contains(Key(s)); });
  if (stale || unknown) ReadAgain(series, utcNow);
  std::vector<HostHistory> figures;
  figures.reserve(series.size());
  for (const SeriesKey& s : series) figures.push_back(kept_[Key(s)]);
  return figures;
}

// A file that cannot be read gives empty figures, asked again a minute later.
void RecentHistory::ReadAgain(const std::vector<SeriesKey>& series, std::int64_t utcNow) {
  readAt_ = clock_();
  kept_.clear();
  const std::vector<Uptimes> uptimes = QueryUptimes(path_, series, utcNow);
  for (std::size_t i = 0; i < series.size(); ++i)
    kept_[Key(series[i])] = {uptimes[i].day, uptimes[i].month, {}};
  std::error_code error;
  if (path_.empty() || !std::filesystem::exists(path_, error)) return;
  try {
    HistoryStore store(path_, true);
    for (const SeriesKey& s : series) kept_[Key(s)].recent = LastChecks(store, s, utcNow);
  } catch (const SqliteError&) {
  }
}

}  // namespace kestrelon
