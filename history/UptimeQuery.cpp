/*
 * Opens the history file read-only and turns each series' good-check counts over the last day and
 * the last 30 days into percentages.
 */
#include "history/UptimeQuery.h"

#include <filesystem>

#include "history/HistoryFigures.h"
#include "history/HistoryStore.h"

namespace kestrelon {
namespace {

std::optional<double> Percent(const CheckCounts& counts) {
  if (counts.checks == 0) return std::nullopt;
  return PercentRoundedDown(counts.good, counts.checks);
}

}  // namespace

std::vector<Uptimes> QueryUptimes(const std::string& path, const std::vector<SeriesKey>& series,
                                  std::int64_t now) {
  std::vector<Uptimes> uptimes(series.size());
  std::error_code error;
  // No file yet means no history rather than an error: every entry stays empty.
  if (path.empty() || !std::filesystem::exists(path, error)) return uptimes;
  try {
    HistoryStore store(path, true);
    for (std::size_t i = 0; i < series.size(); ++i) {
      uptimes[i].day = Percent(store.Counts(series[i], now - kDay, now + 1));
      uptimes[i].month = Percent(store.Counts(series[i], now - 30 * kDay, now + 1));
    }
  } catch (const SqliteError&) {
    // A read error partway discards any figures already filled in.
    return std::vector<Uptimes>(series.size());
  }
  return uptimes;
}

}  // namespace kestrelon
