/*
 * Keeps a monitoring history in an SQLite file: single checks packed per series and hour, hourly
 * summaries made from them once they age, the interval each series is checked at, and the periods
 * the own network was down. Add groups a batch by row id and appends each group to its row with
 * one upsert, all in one transaction. Prune later turns checks older than kChecksKept into summary
 * rows and deletes summaries older than kSummariesKept. Range and Counts read summaries and
 * unpacked checks together, choosing columns by the schema version the file had when opened. Two
 * caches, series ids by key text and the latest interval per series, are cleared whenever a
 * transaction that filled them may not have lasted.
 */
#include "history/HistoryStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <set>
#include <tuple>

#include "history/HistoryFigures.h"
#include "history/PackedChecks.h"

namespace kestrelon {
namespace {

// Rows of both tables are keyed by series and hour in one integer, so the
// hours of one series are one range of the table.
std::int64_t RowId(std::int64_t series, std::int64_t hourStart) {
  // The series id fills the upper 32 bits and the hour number since the epoch the lower ones, so
  // series 3 at hourStart 7200 gives (3 << 32) | 2; a time inside an hour is truncated to that
  // hour by the division.
  return (series << 32) | (hourStart / kHour);
}
// The inverse of the lower half: row (3 << 32) | 2 gives 2 * 3600 = 7200.
std::int64_t HourStartOf(std::int64_t rowId) { return (rowId & 0xffffffff) * kHour; }
// The smallest row id of a series; FirstRow(series + 1) is the end of its range.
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
    // 3: what the checks of a summarised hour covered, so outages keep their
    // lengths; the interval each series is checked at, from when on.
    "ALTER TABLE hours ADD COLUMN spans BLOB;"
    "CREATE TABLE intervals(series INTEGER NOT NULL, since INTEGER NOT NULL,"
    " seconds INTEGER NOT NULL, PRIMARY KEY(series, since)) WITHOUT ROWID;",
    // 4: when the own network was down, and how many checks of a summarised
    // hour fell into such a period, so uptime can leave them out.
    "CREATE TABLE link_down(start_time INTEGER PRIMARY KEY, end_time INTEGER);"
    "ALTER TABLE hours ADD COLUMN link_down_checks INTEGER;"
    "ALTER TABLE hours ADD COLUMN link_down_good INTEGER;",
    // 5: each check's echo figures beside its row, and an hour's echoes and
    // the distribution of its round trips.
    "ALTER TABLE checks ADD COLUMN echoes BLOB;"
    "ALTER TABLE hours ADD COLUMN echo_sent INTEGER;"
    "ALTER TABLE hours ADD COLUMN echo_received INTEGER;"
    "ALTER TABLE hours ADD COLUMN rtt_median INTEGER;"
    "ALTER TABLE hours ADD COLUMN rtt_p10 INTEGER;"
    "ALTER TABLE hours ADD COLUMN rtt_p90 INTEGER;",
};

// Good as the counts of a row have it: neither a failure nor unknown.
int GoodOf(const Check& check) { return Summarise(0, {check}).Good(); }

// The newline between the parts keeps name "a" with port "bc" apart from name "ab" with port "c"
// in the seriesIds_ cache.
std::string KeyText(const SeriesKey& key) {
  return key.name + '\n' + key.port + '\n' + key.protocol;
}

}  // namespace

// Runs every migration from the file's user_version up, then records the new version, all in one
// transaction; from version 3 it runs kMigrations[3] and kMigrations[4] and writes 5, and a
// failure leaves the file at version 3.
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

// linkDown_ is handed NewestCheck as a callback; db_ is declared before it and is open by then.
HistoryStore::HistoryStore(const std::string& path, bool readOnly)
    : db_(path, readOnly), linkDown_(db_, [this] { return NewestCheck(); }) {
  if (!readOnly) {
    // WAL lets the readers' own connections read while this connection writes.
    db_.Exec("PRAGMA journal_mode = WAL");
    db_.Exec("PRAGMA synchronous = NORMAL");
    // Only a writing store migrates, and it does so before the check below and before version_ is
    // read.
    MigrateHistory(db_);
    // A file that is not a database, or a damaged one, shows itself here.
    Statement check(db_, "PRAGMA quick_check");
    // A sound file answers with one row "ok"; any other text is thrown as SQLITE_CORRUPT, which
    // callers treat as a damaged file.
    if (check.Step() && check.Text(0) != "ok") throw SqliteError(SQLITE_CORRUPT, check.Text(0));
  }
  // Read after migrating, so a writer sees kSchemaVersion while a reader keeps its file's version,
  // which HasLinkDown and HasEchoes consult.
  version_ = SchemaVersion();
}

int HistoryStore::SchemaVersion() {
  Statement version(db_, "PRAGMA user_version");
  version.Step();
  return static_cast<int>(version.Int(0));
}

std::int64_t HistoryStore::SeriesIdForWrite(const SeriesKey& key, std::int64_t time) {
  const std::string text = KeyText(key);
  if (auto it = seriesIds_.find(text); it != seriesIds_.end()) return it->second;
  // OR IGNORE leaves an existing row and its first_seen as they are, so first_seen stays the time
  // of the series' first sample.
  Statement insert(db_, "INSERT OR IGNORE INTO series(name, port, protocol, first_seen)"
                        " VALUES(?, ?, ?, ?)");
  insert.Bind(1, key.name).Bind(2, key.port).Bind(3, key.protocol).Bind(4, time).Run();
  // The row exists after the insert, whether it was added now or before, so the lookup finds it.
  const std::int64_t id = *SeriesId(key);
  seriesIds_[text] = id;
  return id;
}

void HistoryStore::Add(const std::vector<CheckSample>& samples) {
  // Checks of one series and hour become one row change.
  struct Group {
    std::string blob;
    std::string echoes;
    bool figures = false;  // any check of the group has echo figures
    int checks = 0, failures = 0, unknown = 0;
  };
  // Ordered by row id, so rows are written in key order.
  std::map<std::int64_t, Group> groups;
  Transaction transaction(db_);
  try {
    for (const CheckSample& s : samples) {
      const std::int64_t hour = HourOf(s.time);
      const std::int64_t series = SeriesIdForWrite(s.series, s.time);
      // An interval of 0 or less means it is not known and records nothing.
      if (s.interval > 0) NoteInterval(series, s.time, s.interval);
      Group& g = groups[RowId(series, hour)];
      const Check check{s.time, s.result, s.rttUs, 0, s.echoes};
      AppendPackedCheck(g.blob, hour, check);
      // An entry is appended for every check, with or without figures, so the echo entries line up
      // with the checks in data.
      AppendPackedEchoes(g.echoes, check);
      g.figures = g.figures || s.echoes;
      // Counted without the round trip, through the same Summarise that makes hourly summaries, so
      // a row's failures and unknown agree with a later summary of the same checks.
      const HourSummary counted = Summarise(hour, {Check{s.time, s.result, std::nullopt}});
      g.checks += 1;
      g.failures += counted.failures;
      g.unknown += counted.unknown;
    }
    Statement upsert(db_,
        "INSERT INTO checks(id, checks, failures, unknown, data, echoes) VALUES(?, ?, ?, ?, ?, ?)"
        " ON CONFLICT(id) DO UPDATE SET checks = checks + excluded.checks,"
        " failures = failures + excluded.failures, unknown = unknown + excluded.unknown,"
        " data = data || excluded.data,"
        // No figures in a row of one-echo checks; once there are, a check
        // without them has an empty entry.
        " echoes = CASE WHEN echoes IS NULL AND excluded.echoes IS NULL THEN NULL"
        " ELSE coalesce(echoes, zeroblob(checks)) ||"
        " coalesce(excluded.echoes, zeroblob(excluded.checks)) END");
    // A row hour written by an earlier batch gets this batch's checks appended and its counts
    // added.
    for (const auto& [rowId, g] : groups) {
      upsert.Bind(1, rowId).Bind(2, g.checks).Bind(3, g.failures).Bind(4, g.unknown);
      upsert.BindBlob(5, g.blob);
      // Where the stored row has NULL echoes but this batch brings figures, the SQL first puts
      // zeroblob(checks) there, one empty entry per earlier check, so the entries keep lining up.
      if (g.figures) upsert.BindBlob(6, g.echoes);
      else upsert.BindNull(6);
      upsert.Run();
    }
    transaction.Commit();
  } catch (...) {
    // The interval cache goes too: interval rows written in this transaction are rolled back with
    // it.
    seriesIds_.clear();  // ids of the rolled-back series are gone
    latestIntervals_.clear();
    throw;
  }
}

void HistoryStore::NoteOwnLink(std::int64_t time, bool down) { linkDown_.Note(time, down); }

void HistoryStore::EndOpenLinkDown(std::int64_t at) { linkDown_.EndOpen(at); }

std::vector<LinkDownPeriod> HistoryStore::LinkDown(std::int64_t from, std::int64_t to) {
  // A file older than version 4 has no link_down table; an empty or reversed range gives no
  // periods.
  if (!HasLinkDown() || to <= from) return {};
  return linkDown_.Periods(from, to);
}

void HistoryStore::NoteInterval(std::int64_t series, std::int64_t time, std::int64_t seconds) {
  // Filled from the table on first use per series; a series without intervals gets since at the
  // lowest time and seconds 0.
  auto latest = latestIntervals_.find(series);
  if (latest == latestIntervals_.end()) {
    Statement last(db_, "SELECT since, seconds FROM intervals WHERE series = ? ORDER BY since DESC LIMIT 1");
    last.Bind(1, series);
    const IntervalSince found = last.Step() ? IntervalSince{last.Int(0), last.Int(1)} : IntervalSince{};
    latest = latestIntervals_.emplace(series, found).first;
  }
  // A check stamped before the latest change (the clock went back) is
  // compared with the interval in force at its time.
  const bool afterLatest = time >= latest->second.since;
  // Example: latest {1000, 60}; a check at 1100 with 60 writes nothing, with 30 writes (1100, 30)
  // and becomes the latest; a check at 900 with 30 is compared with IntervalAt(900), and a row
  // written for it leaves the cache at 1000.
  if ((afterLatest ? latest->second.seconds : IntervalAt(series, time)) == seconds) return;
  // REPLACE keeps the last of two changes stamped in the same second.
  Statement insert(db_, "INSERT OR REPLACE INTO intervals(series, since, seconds) VALUES(?, ?, ?)");
  insert.Bind(1, series).Bind(2, time).Bind(3, seconds).Run();
  if (afterLatest) latest->second = {time, seconds};
}

std::int64_t HistoryStore::IntervalAt(std::int64_t series, std::int64_t time) {
  Statement find(db_, "SELECT seconds FROM intervals WHERE series = ? AND since <= ?"
                      " ORDER BY since DESC LIMIT 1");
  find.Bind(1, series).Bind(2, time);
  // 0 when no change is at or before time, as for checks stored before intervals were.
  return find.Step() ? find.Int(0) : 0;
}

void HistoryStore::GiveIntervals(std::int64_t series, std::vector<Check>& checks) {
  // In time order, whatever order the clock stored them in.
  std::stable_sort(checks.begin(), checks.end(),
                   [](const Check& a, const Check& b) { return a.time < b.time; });
  // Checked after the sort, which is harmless on an empty vector.
  if (checks.empty()) return;
  Statement changes(db_, "SELECT since, seconds FROM intervals WHERE series = ? AND since <= ?"
                         " ORDER BY since");
  // Changes after the last check cannot apply to any of them.
  changes.Bind(1, series).Bind(2, checks.back().time);
  std::vector<std::pair<std::int64_t, std::int64_t>> from;
  while (changes.Step()) from.emplace_back(changes.Int(0), changes.Int(1));
  auto change = from.begin();
  std::int64_t seconds = 0;
  for (Check& c : checks) {
    // One pass over both sorted lists: with changes (100, 60), (500, 30) and checks at 50, 200,
    // 600, the intervals given are 0, 60, 30.
    for (; change != from.end() && change->first <= c.time; ++change) seconds = change->second;
    c.interval = seconds;
  }
}

std::optional<std::int64_t> HistoryStore::NewestCheck() {
  // The largest row id per series is its latest hour; grouping by id >> 32 gives one row per
  // series.
  Statement last(db_, "SELECT data, id FROM checks WHERE id IN (SELECT max(id) FROM checks GROUP BY id >> 32)");
  std::vector<Check> checks;
  while (last.Step()) UnpackChecks(last.Blob(0), HourStartOf(last.Int(1)), checks);
  if (checks.empty()) return std::nullopt;
  // The latest time, not the last entry: entries follow the order of arrival, which a clock set
  // back can leave out of time order.
  return std::max_element(checks.begin(), checks.end(),
                          [](const Check& a, const Check& b) { return a.time < b.time; })->time;
}

void HistoryStore::Prune(std::int64_t now) {
  // Hour boundaries: rows of hours before checksBefore are summarised, summaries of hours before
  // hoursBefore deleted.
  const std::int64_t checksBefore = HourOf(now - kChecksKept);
  const std::int64_t hoursBefore = HourOf(now - kSummariesKept);
  std::vector<std::int64_t> series;
  Statement all(db_, "SELECT id FROM series");
  while (all.Step()) series.push_back(all.Int(0));
  // The series list is read to the end and released before the transaction starts.
  all.Reset();
  // Read once for every series; periods after checksBefore + kHour cannot hold any check being
  // summarised.
  const std::vector<LinkDownPeriod> linkDown =
      LinkDown(std::numeric_limits<std::int64_t>::min(), checksBefore + kHour);
  Transaction transaction(db_);
  for (std::int64_t id : series) PruneSeries(id, checksBefore, hoursBefore, linkDown);
  linkDown_.DropBefore(hoursBefore);
  // A series whose checks and summaries are all gone loses its row, and with it the id its key
  // maps to.
  db_.Exec("DELETE FROM series WHERE NOT EXISTS (SELECT 1 FROM checks WHERE"
           " id >= series.id << 32 AND id < (series.id + 1) << 32) AND NOT EXISTS"
           " (SELECT 1 FROM hours WHERE id >= series.id << 32 AND id < (series.id + 1) << 32)");
  transaction.Commit();
  // Series rows and interval rows may have been deleted, so both caches are refilled from the file
  // on next use.
  seriesIds_.clear();
  latestIntervals_.clear();
}

void HistoryStore::PruneSeries(std::int64_t series, std::int64_t checksBefore,
                               std::int64_t hoursBefore, const std::vector<LinkDownPeriod>& linkDown) {
  std::vector<Check> checks = ChecksOfRows(series, FirstRow(series), RowId(series, checksBefore));
  // Summarising comes before the deletes below; NextCheckTime is the first check kept, up to which
  // the last summarised check's span reaches.
  SummariseChecks(series, checks, NextCheckTime(series, checksBefore), linkDown);
  Statement dropChecks(db_, "DELETE FROM checks WHERE id >= ? AND id < ?");
  dropChecks.Bind(1, FirstRow(series)).Bind(2, RowId(series, checksBefore)).Run();
  Statement dropHours(db_, "DELETE FROM hours WHERE id >= ? AND id < ?");
  dropHours.Bind(1, FirstRow(series)).Bind(2, RowId(series, hoursBefore)).Run();
  // The interval in force when the single checks left begin stays.
  Statement dropIntervals(db_,
      "DELETE FROM intervals WHERE series = ?1 AND since < (SELECT max(since) FROM intervals"
      " WHERE series = ?1 AND since <= ?2)");
  // With changes at 10, 50 and 90 and checksBefore 60, the one at 10 goes; where no change is at
  // or before 60, max() is NULL and nothing goes.
  dropIntervals.Bind(1, series).Bind(2, checksBefore).Run();
}

std::vector<Check> HistoryStore::ChecksOfRows(std::int64_t series, std::int64_t firstRow,
                                              std::int64_t endRow) {
  // The echoes column exists only from version 5.
  Statement rows(db_, HasEchoes() ? "SELECT id, data, echoes FROM checks WHERE id >= ? AND id < ? ORDER BY id"
                                   : "SELECT id, data FROM checks WHERE id >= ? AND id < ? ORDER BY id");
  rows.Bind(1, firstRow).Bind(2, endRow);
  std::vector<Check> checks;
  while (rows.Step()) {
    const std::size_t before = checks.size();
    UnpackChecks(rows.Blob(1), HourStartOf(rows.Int(0)), checks);
    // Echo entries belong to one row, so they are unpacked onto only the checks this row just
    // added.
    if (HasEchoes()) UnpackEchoes(rows.Blob(2), std::span<Check>(checks).subspan(before));
  }
  rows.Reset();
  // Sorts the checks by time and gives each its interval.
  GiveIntervals(series, checks);
  return checks;
}

std::optional<std::int64_t> HistoryStore::NextCheckTime(std::int64_t series, std::int64_t from) {
  Statement row(db_, "SELECT id, data FROM checks WHERE id >= ? AND id < ? ORDER BY id LIMIT 1");
  // Only the first row at or after from's hour within the series is read; any later row is a later
  // hour.
  row.Bind(1, RowId(series, from)).Bind(2, FirstRow(series + 1));
  std::vector<Check> checks;
  if (row.Step()) UnpackChecks(row.Blob(1), HourStartOf(row.Int(0)), checks);
  if (checks.empty()) return std::nullopt;
  return std::min_element(checks.begin(), checks.end(),
                          [](const Check& a, const Check& b) { return a.time < b.time; })->time;
}

void HistoryStore::SummariseChecks(std::int64_t series, const std::vector<Check>& checks,
                                   std::optional<std::int64_t> next,
                                   const std::vector<LinkDownPeriod>& linkDown) {
  // Each hour keeps the spans of its own checks, the last one's reaching
  // into the hours after as far as it did before.
  Statement summary(db_,
      "INSERT OR REPLACE INTO hours(id, checks, failures, unknown, rtt_count, rtt_min, rtt_avg,"
      " rtt_max, spans, link_down_checks, link_down_good, echo_sent, echo_received, rtt_median,"
      " rtt_p10, rtt_p90) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  // Built over the checks of all hours, so a span can take account of checks outside its own hour.
  const Coverage coverage(checks);
  const std::span<const Check> all(checks);
  // checks is in time order, so each hour's checks are one run: first is its first index, end one
  // past its last.
  for (std::size_t first = 0, end = 0; first < checks.size(); first = end) {
    const std::int64_t hour = HourOf(checks[first].time);
    for (end = first; end < checks.size() && HourOf(checks[end].time) == hour;) ++end;
    const std::span<const Check> ofHour = all.subspan(first, end - first);
    // The next check after this hour: the next run's first, or for the last hour the first check
    // kept.
    const std::optional<std::int64_t> after = end < checks.size() ? checks[end].time : next;
    const HourSummary s = Summarise(hour, std::vector<Check>(ofHour.begin(), ofHour.end()));
    const std::string spans =
        PackSpans(hour, SpansOfChecks(ofHour, after, std::numeric_limits<std::int64_t>::max(), coverage));
    summary.Bind(1, RowId(series, hour)).Bind(2, s.checks).Bind(3, s.failures).Bind(4, s.unknown);
    summary.Bind(5, s.rttCount);
    // Without any round trip the three columns are NULL.
    if (s.rttCount) summary.Bind(6, s.rttMin).Bind(7, s.rttAvg).Bind(8, s.rttMax);
    else summary.BindNull(6).BindNull(7).BindNull(8);
    int downChecks = 0, downGood = 0;
    for (const Check& c : ofHour) {
      if (!InLinkDown(linkDown, c.time)) continue;
      ++downChecks;
      downGood += GoodOf(c);
    }
    summary.BindBlob(9, spans).Bind(10, downChecks).Bind(11, downGood);
    summary.Bind(12, s.echoSent).Bind(13, s.echoReceived);
    // The three percentile columns are bound together, depending only on the median being present.
    if (s.rttMedian) summary.Bind(14, *s.rttMedian).Bind(15, *s.rttP10).Bind(16, *s.rttP90);
    else summary.BindNull(14).BindNull(15).BindNull(16);
    // REPLACE overwrites an hour already summarised.
    summary.Run();
  }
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
  // A series added before version 2 without any rows to derive first_seen from has NULL, given as
  // nullopt.
  return find.OptionalInt(0);
}

SeriesHistory HistoryStore::Range(const SeriesKey& key, std::int64_t from, std::int64_t to) {
  SeriesHistory history;
  const std::optional<std::int64_t> series = SeriesId(key);
  if (!series || to <= from) return history;
  const std::int64_t firstRow = RowId(*series, HourOf(from));
  // Whole hours: from 7300 to 10800 reads rows of hour 7200 only, since HourOf(10799) + 3600 is
  // 10800.
  const std::int64_t endRow = RowId(*series, HourOf(to - 1) + kHour);
  // A reader never migrates: a file of an older version lacks later columns.
  const std::string sql = std::string("SELECT id, checks, failures, unknown, rtt_count, rtt_min,"
                                      " rtt_avg, rtt_max, spans") +
                          (HasLinkDown() ? ", link_down_checks, link_down_good" : "") +
                          (HasEchoes() ? ", echo_sent, echo_received, rtt_median, rtt_p10, rtt_p90" : "") +
                          " FROM hours WHERE id >= ? AND id < ? ORDER BY id";
  Statement hours(db_, sql.c_str());
  hours.Bind(1, firstRow).Bind(2, endRow);
  while (hours.Step()) {
    HourSummary s{HourStartOf(hours.Int(0)), static_cast<int>(hours.Int(1)),
                  static_cast<int>(hours.Int(2)), static_cast<int>(hours.Int(3)),
                  static_cast<int>(hours.Int(4)), hours.Int(5), hours.Int(6), hours.Int(7)};
    // ReadHour reads by position, which the select above fixes: spans at 8, link-down columns at 9
    // and 10, echo columns from 11.
    ReadHour(hours, s);
    history.hours.push_back(s);
  }
  hours.Reset();
  history.checks = ChecksOfRows(*series, firstRow, endRow);
  // Checks come from whole hours and are trimmed to [from, to); summaries are not trimmed.
  std::erase_if(history.checks, [&](const Check& c) { return c.time < from || c.time >= to; });
  history.linkDown = LinkDown(from, to);
  return history;
}

void HistoryStore::ReadHour(const Statement& row, HourSummary& s) {
  s.spans = UnpackSpans(row.Blob(8), s.hour);
  // Version 5 implies version 4, so the echo columns always follow the link-down ones.
  if (!HasLinkDown()) return;
  s.linkDownChecks = static_cast<int>(row.Int(9));
  s.linkDownGood = static_cast<int>(row.Int(10));
  if (!HasEchoes()) return;
  // Hours summarised before version 5 have NULL here, counted as no echoes.
  s.echoSent = row.OptionalInt(11).value_or(0);
  s.echoReceived = row.OptionalInt(12).value_or(0);
  s.rttMedian = row.OptionalInt(13);
  s.rttP10 = row.OptionalInt(14);
  s.rttP90 = row.OptionalInt(15);
}

CheckCounts HistoryStore::Counts(const SeriesKey& key, std::int64_t from, std::int64_t to) {
  // Whole hours from their counts; only the hour the range starts in, and
  // hours the own network was down in, are unpacked.
  CheckCounts counts;
  const std::optional<std::int64_t> series = SeriesId(key);
  if (!series || to <= from) return counts;
  const std::int64_t firstHour = HourOf(from);
  // Whole hours after from's hour up to the one holding to - 1, which is counted whole: from 7300
  // to 14000 sums hours 10800 through 14399.
  counts = CountsOfWholeHours(*series, firstHour + kHour, HourOf(to - 1) + kHour);
  // The hour from lies in is read through Range, cut to [from, min(to, next hour)), so only its
  // checks from from on count.
  const SeriesHistory first = Range(key, from, std::min(to, firstHour + kHour));
  for (const Check& c : first.checks) {
    if (InLinkDown(first.linkDown, c.time)) continue;
    ++counts.checks;
    counts.good += GoodOf(c);
  }
  for (const HourSummary& h : first.hours) {
    // A summarised first hour is counted whole, less its link-down checks.
    counts.checks += h.checks - h.linkDownChecks;
    counts.good += h.Good() - h.linkDownGood;
  }
  return counts;
}

CheckCounts HistoryStore::CountsOfWholeHours(std::int64_t series, std::int64_t firstHour,
                                             std::int64_t endHour) {
  CheckCounts counts;
  // An empty range sums nothing.
  if (endHour <= firstHour) return counts;
  const std::string hoursDown =
      HasLinkDown() ? " - coalesce(link_down_checks, 0)" : "";
  const std::string goodDown = HasLinkDown() ? " - coalesce(link_down_good, 0)" : "";
  // Prune deletes an hour's checks row after writing its summary, so each hour is in one table
  // only, and summing both counts it once.
  for (const std::string table : {"hours", "checks"}) {
    const bool summaries = table == "hours";
    // Summary rows carry their link-down counts and have them taken off in SQL; rows of single
    // checks do not, and are corrected below.
    const std::string sql = "SELECT sum(checks" + (summaries ? hoursDown : "") +
                            "), sum(checks - failures - unknown" + (summaries ? goodDown : "") +
                            ") FROM " + table + " WHERE id >= ? AND id < ?";
    Statement sum(db_, sql.c_str());
    sum.Bind(1, RowId(series, firstHour)).Bind(2, RowId(series, endHour));
    sum.Step();
    counts.checks += sum.Int(0);
    counts.good += sum.Int(1);
  }
  const std::vector<LinkDownPeriod> periods = LinkDown(firstHour, endHour);
  std::set<std::int64_t> hours;
  for (const LinkDownPeriod& p : periods)
    for (std::int64_t h = HourOf(p.start); h <= p.end; h += kHour) hours.insert(h);
  for (std::int64_t hour : hours) {
    // LinkDownCounts reads only the checks table, so a summarised hour gives zero here and is not
    // taken off twice.
    const CheckCounts down = LinkDownCounts(series, hour, periods);
    counts.checks -= down.checks;
    counts.good -= down.good;
  }
  return counts;
}

CheckCounts HistoryStore::LinkDownCounts(std::int64_t series, std::int64_t hour,
                                         const std::vector<LinkDownPeriod>& periods) {
  Statement row(db_, "SELECT data FROM checks WHERE id = ?");
  row.Bind(1, RowId(series, hour));
  std::vector<Check> checks;
  // An hour without a checks row gives zero counts.
  if (row.Step()) UnpackChecks(row.Blob(0), hour, checks);
  CheckCounts down;
  for (const Check& c : checks) {
    if (!InLinkDown(periods, c.time)) continue;
    ++down.checks;
    down.good += GoodOf(c);
  }
  return down;
}

std::string DefaultHistoryPath() {
  const char* data = std::getenv("XDG_DATA_HOME");
  std::string base;
  // An empty XDG_DATA_HOME counts as unset.
  if (data && *data) {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    // Without HOME the path is relative to the current folder.
    base = std::string(home ? home : ".") + "/.local/share";
  }
  return base + "/Kestrelon/history.sqlite";
}

}  // namespace kestrelon
