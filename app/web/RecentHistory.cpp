/*
 * Keeps each series' uptime figures and last checks from the history file and refreshes them off
 * the caller's thread. Refresh decides under the mutex whether a read is due, marks one as running
 * and hands Read to the runner. Read builds a whole new map outside the lock and swaps it in, so
 * Of and Reads never see a half-built set. reading_ keeps a second read from starting before the
 * first has stored its figures.
 */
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

// The map key joins name, port and protocol with newlines; Read, Of and Due all build it here, so
// a lookup matches only when the three texts match.
std::string Key(const SeriesKey& series) {
  return series.name + '\n' + series.port + '\n' + series.protocol;
}

std::vector<HostHistory::Recent> LastChecks(HistoryStore& store, const SeriesKey& series,
                                            std::int64_t utcNow) {
  const SeriesHistory history = store.Range(series, utcNow - kRecentSpan, utcNow + 1);
  // Keeps only the last kRecentChecks of the span: with 45 checks, first is 15 and checks 15 to 44
  // remain; with 12 checks, first is 0 and all 12 remain.
  const std::size_t first =
      history.checks.size() > RecentHistory::kRecentChecks
          ? history.checks.size() - RecentHistory::kRecentChecks
          : 0;
  std::vector<HostHistory::Recent> recent;
  for (std::size_t i = first; i < history.checks.size(); ++i) {
    const Check& check = history.checks[i];
    std::optional<double> rttMs;
    // Microseconds become milliseconds (1500 gives 1.5); a check without a time leaves rttMs
    // empty.
    if (check.rttUs) rttMs = static_cast<double>(*check.rttUs) / 1000.0;
    recent.push_back({rttMs, HealthOf(check.result) == Health::Good});
  }
  return recent;
}

// A file that cannot be read gives empty figures, asked again a minute later.
std::map<std::string, HostHistory> ReadFigures(const std::string& path,
                                               const std::vector<SeriesKey>& series,
                                               std::int64_t utcNow) {
  std::map<std::string, HostHistory> figures;
  const std::vector<Uptimes> uptimes = QueryUptimes(path, series, utcNow);
  // Each uptime entry is matched to the series at the same position.
  for (std::size_t i = 0; i < series.size(); ++i)
    figures[Key(series[i])] = {uptimes[i].day, uptimes[i].month, {}};
  std::error_code error;
  // A missing file or empty path still returns the uptime figures, with empty recent lists.
  if (path.empty() || !std::filesystem::exists(path, error)) return figures;
  try {
    HistoryStore store(path, true);
    // On an SQLite error, the series already read keep their lists and the rest stay empty.
    for (const SeriesKey& s : series) figures[Key(s)].recent = LastChecks(store, s, utcNow);
  } catch (const SqliteError&) {
  }
  return figures;
}

}  // namespace

RecentHistory::RecentHistory(std::string path, Clock clock, Runner runner)
    : path_(std::move(path)), clock_(std::move(clock)), runner_(std::move(runner)) {
  // A runner that is given is used as is; otherwise each read gets a thread of its own.
  if (runner_) return;
  runner_ = [this](std::function<void()> read) {
    if (reader_.joinable()) reader_.join();  // the last one has ended: reading_ was false
    reader_ = std::thread(std::move(read));
  };
}

RecentHistory::~RecentHistory() {
  if (reader_.joinable()) reader_.join();
}

void RecentHistory::Refresh(const std::vector<SeriesKey>& series, std::int64_t utcNow) {
  {
    std::lock_guard lock(mutex_);
    // Returns at once when a read runs, or when the figures are under a minute old and hold every
    // series asked for.
    if (reading_ || !Due(series)) return;
    reading_ = true;
    // Stamped before the read starts, so the minute of freshness counts from its start.
    readAt_ = clock_();
  }
  // series is copied into the task because the read outlives this call.
  runner_([this, series, utcNow] { Read(series, utcNow); });
}

void RecentHistory::Read(const std::vector<SeriesKey>& series, std::int64_t utcNow) {
  // The file is read without the lock, so Of and Reads do not wait for it.
  std::map<std::string, HostHistory> figures = ReadFigures(path_, series, utcNow);
  std::lock_guard lock(mutex_);
  // The whole map is replaced, so series no longer asked for drop out.
  kept_ = std::move(figures);
  reading_ = false;
  ++reads_;
}

RecentHistory::Figures RecentHistory::Of(const std::vector<SeriesKey>& series) const {
  std::lock_guard lock(mutex_);
  Figures figures;
  for (const SeriesKey& s : series) {
    const auto found = kept_.find(Key(s));
    // known stays true only when every series is found; an empty list leaves it true.
    figures.known = figures.known && found != kept_.end();
    // A series not found gets an empty entry, which keeps hosts aligned with series.
    figures.hosts.push_back(found != kept_.end() ? found->second : HostHistory{});
  }
  return figures;
}

std::uint64_t RecentHistory::Reads() const {
  std::lock_guard lock(mutex_);
  return reads_;
}

// Under the lock.
bool RecentHistory::Due(const std::vector<SeriesKey>& series) const {
  // Stale when never read, or a full minute after the last read began.
  const bool stale = !readAt_ || clock_() - *readAt_ >= kKept;
  // A series missing from kept_ makes a read due at once, even inside the minute.
  return stale || std::ranges::any_of(series, [&](const SeriesKey& s) {
           return !kept_.contains(Key(s));
         });
}

}  // namespace kestrelon
