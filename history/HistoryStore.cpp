#include "history/HistoryStore.h"

#include <sqlite3.h>

#include <cstdlib>
#include <tuple>

#include "history/PackedChecks.h"

namespace kestrelon {
namespace {

// Rows of both tables are keyed by series and hour in one integer, so the
// hours of one series are one range of the table.
std::int64_t RowId(std::int64_t series, std::int64_t hourStart) {
  return (series << 32) | (hourStart / kHour);
}
std::int64_t HourStartOf(std::int64_t rowId) { return (rowId & 0xffffffff) * kHour; }
std::int64_t FirstRow(std::int64_t series) { return series << 32; }

// Each entry brings a file of the version before it one version on.
const char* const kMigrations[kSchemaVersion] = {
    // 1: series, the packed single checks of each hour, hourly summaries.
    "CREATE TABLE series(id INTEGER PRIMARY KEY, name TEXT NOT NULL, port TEXT NOT NULL,"
    " protocol TEXT NOT NULL, UNIQUE(name, port, protocol));"
    "CREATE TABLE checks(id INTEGER PRIMARY KEY, checks INTEGER NOT NULL,"
    " failures INTEGER NOT NULL, unknown INTEGER NOT NULL, data BLOB NOT NULL);"
    "CREATE TABLE hours(id INTEGER PRIMARY KEY, checks INTEGER NOT NULL,"
    " failures INTEGER NOT NULL, unknown INTEGER NOT NULL, rtt_count INTEGER NOT NULL,"
    " rtt_min INTEGER, rtt_avg INTEGER, rtt_max INTEGER);",
    // 2: when each series began, so the window can say how far back it goes.
    "ALTER TABLE series ADD COLUMN first_seen INTEGER;"
    "UPDATE series SET first_seen = 3600 * (SELECT min(h) FROM ("
    " SELECT min(id & 4294967295) AS h FROM checks"
    "  WHERE id >= series.id << 32 AND id < (series.id + 1) << 32"
    " UNION ALL SELECT min(id & 4294967295) FROM hours"
    "  WHERE id >= series.id << 32 AND id < (series.id + 1) << 32));",
};

std::string KeyText(const SeriesKey& key) {
  return key.name + '\n' + key.port + '\n' + key.protocol;
}

}  // namespace

void MigrateHistory(SqliteDb& db) {
  Statement version(db, "PRAGMA user_version");
  version.Step();
  int current = static_cast<int>(version.Int(0));
  version.Reset();
  if (current >= kSchemaVersion) return;
  Transaction transaction(db);
  for (; current < kSchemaVersion; ++current) db.Exec(kMigrations[current]);
  db.Exec(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
  transaction.Commit();
}

HistoryStore::HistoryStore(const std::string& path, bool readOnly) : db_(path, readOnly) {
  if (readOnly) return;
  db_.Exec("PRAGMA journal_mode = WAL");
  db_.Exec("PRAGMA synchronous = NORMAL");
  MigrateHistory(db_);
  // A file that is not a database, or a damaged one, shows itself here.
  Statement check(db_, "PRAGMA quick_check");
  if (check.Step() && check.Text(0) != "ok") throw SqliteError(SQLITE_CORRUPT, check.Text(0));
}

int HistoryStore::SchemaVersion() {
  Statement version(db_, "PRAGMA user_version");
  version.Step();
  return static_cast<int>(version.Int(0));
}

std::int64_t HistoryStore::SeriesIdForWrite(const SeriesKey& key, std::int64_t time) {
  const std::string text = KeyText(key);
  if (auto it = seriesIds_.find(text); it != seriesIds_.end()) return it->second;
  Statement insert(db_, "INSERT OR IGNORE INTO series(name, port, protocol, first_seen)"
                        " VALUES(?, ?, ?, ?)");
  insert.Bind(1, key.name).Bind(2, key.port).Bind(3, key.protocol).Bind(4, time).Run();
  const std::int64_t id = *SeriesId(key);
  seriesIds_[text] = id;
  return id;
}

void HistoryStore::Add(const std::vector<CheckSample>& samples) {
  // Checks of one series and hour become one row change.
  struct Group {
    std::string blob;
    int checks = 0, failures = 0, unknown = 0;
  };
  std::map<std::int64_t, Group> groups;
  Transaction transaction(db_);
  try {
    for (const CheckSample& s : samples) {
      const std::int64_t hour = HourOf(s.time);
      Group& g = groups[RowId(SeriesIdForWrite(s.series, s.time), hour)];
      AppendPackedCheck(g.blob, hour, Check{s.time, s.result, s.rttUs});
      const HourSummary counted = Summarise(hour, {Check{s.time, s.result, std::nullopt}});
      g.checks += 1;
      g.failures += counted.failures;
      g.unknown += counted.unknown;
    }
    Statement upsert(db_,
        "INSERT INTO checks(id, checks, failures, unknown, data) VALUES(?, ?, ?, ?, ?)"
        " ON CONFLICT(id) DO UPDATE SET checks = checks + excluded.checks,"
        " failures = failures + excluded.failures, unknown = unknown + excluded.unknown,"
        " data = data || excluded.data");
    for (const auto& [rowId, g] : groups) {
      upsert.Bind(1, rowId).Bind(2, g.checks).Bind(3, g.failures).Bind(4, g.unknown);
      upsert.BindBlob(5, g.blob).Run();
    }
    transaction.Commit();
  } catch (...) {
    seriesIds_.clear();  // ids of the rolled-back series are gone
    throw;
  }
}

void HistoryStore::Prune(std::int64_t now) {
  const std::int64_t checksBefore = HourOf(now - kChecksKept);
  const std::int64_t hoursBefore = HourOf(now - kSummariesKept);
  std::vector<std::int64_t> series;
  Statement all(db_, "SELECT id FROM series");
  while (all.Step()) series.push_back(all.Int(0));
  all.Reset();
  Transaction transaction(db_);
  for (std::int64_t id : series) PruneSeries(id, checksBefore, hoursBefore);
  db_.Exec("DELETE FROM series WHERE NOT EXISTS (SELECT 1 FROM checks WHERE"
           " id >= series.id << 32 AND id < (series.id + 1) << 32) AND NOT EXISTS"
           " (SELECT 1 FROM hours WHERE id >= series.id << 32 AND id < (series.id + 1) << 32)");
  transaction.Commit();
  seriesIds_.clear();
}

void HistoryStore::PruneSeries(std::int64_t series, std::int64_t checksBefore,
                               std::int64_t hoursBefore) {
  Statement expired(db_, "SELECT id, data FROM checks WHERE id >= ? AND id < ?");
  expired.Bind(1, FirstRow(series)).Bind(2, RowId(series, checksBefore));
  Statement summary(db_,
      "INSERT OR REPLACE INTO hours(id, checks, failures, unknown, rtt_count, rtt_min, rtt_avg,"
      " rtt_max) VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
  std::vector<Check> checks;
  while (expired.Step()) {
    const std::int64_t hour = HourStartOf(expired.Int(0));
    checks.clear();
    UnpackChecks(expired.Blob(1), hour, checks);
    const HourSummary s = Summarise(hour, checks);
    summary.Bind(1, expired.Int(0)).Bind(2, s.checks).Bind(3, s.failures).Bind(4, s.unknown);
    summary.Bind(5, s.rttCount);
    if (s.rttCount) summary.Bind(6, s.rttMin).Bind(7, s.rttAvg).Bind(8, s.rttMax);
    summary.Run();
  }
  expired.Reset();
  Statement dropChecks(db_, "DELETE FROM checks WHERE id >= ? AND id < ?");
  dropChecks.Bind(1, FirstRow(series)).Bind(2, RowId(series, checksBefore)).Run();
  Statement dropHours(db_, "DELETE FROM hours WHERE id >= ? AND id < ?");
  dropHours.Bind(1, FirstRow(series)).Bind(2, RowId(series, hoursBefore)).Run();
}

std::optional<std::int64_t> HistoryStore::SeriesId(const SeriesKey& key) {
  Statement find(db_, "SELECT id FROM series WHERE name = ? AND port = ? AND protocol = ?");
  find.Bind(1, key.name).Bind(2, key.port).Bind(3, key.protocol);
  if (!find.Step()) return std::nullopt;
  return find.Int(0);
}

std::optional<std::int64_t> HistoryStore::FirstSeen(const SeriesKey& key) {
  Statement find(db_, "SELECT first_seen FROM series WHERE name = ? AND port = ? AND protocol = ?");
  find.Bind(1, key.name).Bind(2, key.port).Bind(3, key.protocol);
  if (!find.Step()) return std::nullopt;
  return find.OptionalInt(0);
}

SeriesHistory HistoryStore::Range(const SeriesKey& key, std::int64_t from, std::int64_t to) {
  SeriesHistory history;
  const std::optional<std::int64_t> series = SeriesId(key);
  if (!series || to <= from) return history;
  const std::int64_t firstRow = RowId(*series, HourOf(from));
  const std::int64_t endRow = RowId(*series, HourOf(to - 1) + kHour);
  Statement hours(db_, "SELECT id, checks, failures, unknown, rtt_count, rtt_min, rtt_avg, rtt_max"
                       " FROM hours WHERE id >= ? AND id < ? ORDER BY id");
  hours.Bind(1, firstRow).Bind(2, endRow);
  while (hours.Step()) {
    HourSummary s{HourStartOf(hours.Int(0)), static_cast<int>(hours.Int(1)),
                  static_cast<int>(hours.Int(2)), static_cast<int>(hours.Int(3)),
                  static_cast<int>(hours.Int(4)), hours.Int(5), hours.Int(6), hours.Int(7)};
    history.hours.push_back(s);
  }
  Statement checks(db_, "SELECT id, data FROM checks WHERE id >= ? AND id < ? ORDER BY id");
  checks.Bind(1, firstRow).Bind(2, endRow);
  while (checks.Step()) UnpackChecks(checks.Blob(1), HourStartOf(checks.Int(0)), history.checks);
  std::erase_if(history.checks, [&](const Check& c) { return c.time < from || c.time >= to; });
  return history;
}

CheckCounts HistoryStore::Counts(const SeriesKey& key, std::int64_t from, std::int64_t to) {
  // Whole hours from their counts; only the hour the range starts in is unpacked.
  CheckCounts counts;
  const std::optional<std::int64_t> series = SeriesId(key);
  if (!series || to <= from) return counts;
  const std::int64_t firstHour = HourOf(from);
  for (const char* table : {"hours", "checks"}) {
    const std::string sql = std::string("SELECT sum(checks), sum(checks - failures - unknown) FROM ") +
                            table + " WHERE id >= ? AND id < ?";
    Statement sum(db_, sql.c_str());
    sum.Bind(1, RowId(*series, firstHour + kHour)).Bind(2, RowId(*series, HourOf(to - 1) + kHour));
    sum.Step();
    counts.checks += sum.Int(0);
    counts.good += sum.Int(1);
  }
  const SeriesHistory first = Range(key, from, std::min(to, firstHour + kHour));
  for (const Check& c : first.checks) {
    ++counts.checks;
    counts.good += Summarise(0, {c}).Good();
  }
  for (const HourSummary& h : first.hours) {
    counts.checks += h.checks;
    counts.good += h.Good();
  }
  return counts;
}

std::string DefaultHistoryPath() {
  const char* data = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (data && *data) {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home ? home : ".") + "/.local/share";
  }
  return base + "/Kestrelon/history.sqlite";
}

}  // namespace kestrelon
