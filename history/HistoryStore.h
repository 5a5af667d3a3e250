#pragma once

#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "history/HistoryTypes.h"
#include "history/LinkDownTable.h"
#include "history/Sqlite.h"

namespace kestrelon {

// How long single checks and hourly summaries are kept.
inline constexpr std::int64_t kChecksKept = 14 * kDay;
inline constexpr std::int64_t kSummariesKept = 400 * kDay;
inline constexpr int kSchemaVersion = 5;

// The history file: one connection that writes (the writer thread's) or
// reads (any other thread's own). Every failure throws SqliteError.
class HistoryStore {
 public:
  // Opens or creates the file, in WAL mode, and brings its schema up to
  // date. readOnly never creates or changes anything.
  HistoryStore(const std::string& path, bool readOnly);

  // One transaction for the whole batch.
  void Add(const std::vector<CheckSample>& samples);
  // The own network went down (or came back) at time.
  void NoteOwnLink(std::int64_t time, bool down);
  // A period the program before left open ends at `at`.
  void EndOpenLinkDown(std::int64_t at);
  // The periods the own network was down, cut to [from, to).
  std::vector<LinkDownPeriod> LinkDown(std::int64_t from, std::int64_t to);
  // Single checks older than 14 days become hourly summaries; summaries
  // older than 400 days and series left empty go.
  void Prune(std::int64_t now);

  std::optional<std::int64_t> SeriesId(const SeriesKey& key);
  // The earliest time kept for the series.
  std::optional<std::int64_t> FirstSeen(const SeriesKey& key);
  // [from, to): summaries of the hours without single checks, then the checks.
  // The latest time of a single check kept, of any series.
  std::optional<std::int64_t> NewestCheck();
  SeriesHistory Range(const SeriesKey& key, std::int64_t from, std::int64_t to);
  // Checks made while the own network was down are left out.
  CheckCounts Counts(const SeriesKey& key, std::int64_t from, std::int64_t to);

  int SchemaVersion();
  SqliteDb& Db() { return db_; }

 private:
  std::int64_t SeriesIdForWrite(const SeriesKey& key, std::int64_t time);
  void PruneSeries(std::int64_t series, std::int64_t checksBefore, std::int64_t hoursBefore,
                   const std::vector<LinkDownPeriod>& linkDown);
  void SummariseChecks(std::int64_t series, const std::vector<Check>& checks,
                       std::optional<std::int64_t> next, const std::vector<LinkDownPeriod>& linkDown);
  CheckCounts CountsOfWholeHours(std::int64_t series, std::int64_t firstHour, std::int64_t endHour);
  // Of the checks in the hour, those in the periods.
  CheckCounts LinkDownCounts(std::int64_t series, std::int64_t hour,
                             const std::vector<LinkDownPeriod>& periods);
  bool HasLinkDown() const { return version_ >= 4; }
  bool HasEchoes() const { return version_ >= 5; }
  void ReadHour(const Statement& row, HourSummary& s);
  // The single checks of [firstRow, endRow) in time order, with their intervals.
  std::vector<Check> ChecksOfRows(std::int64_t series, std::int64_t firstRow, std::int64_t endRow);
  std::optional<std::int64_t> NextCheckTime(std::int64_t series, std::int64_t from);
  void NoteInterval(std::int64_t series, std::int64_t time, std::int64_t seconds);
  std::int64_t IntervalAt(std::int64_t series, std::int64_t time);
  void GiveIntervals(std::int64_t series, std::vector<Check>& checks);

  SqliteDb db_;
  int version_ = 0;  // of the file as opened; a reader never migrates
  LinkDownTable linkDown_;
  std::map<std::string, std::int64_t> seriesIds_;  // by the key's three texts
  struct IntervalSince {
    std::int64_t since = std::numeric_limits<std::int64_t>::min();
    std::int64_t seconds = 0;
  };
  std::map<std::int64_t, IntervalSince> latestIntervals_;  // by series id
};

// Brings a file of an older schema version up to date (exposed for tests).
void MigrateHistory(SqliteDb& db);

// ${XDG_DATA_HOME:-~/.local/share}/Kestrelon/history.sqlite
std::string DefaultHistoryPath();

}  // namespace kestrelon
