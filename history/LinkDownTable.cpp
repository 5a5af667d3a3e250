/*
 * Stores the own network's down periods in the link_down table: Note opens a row or closes the
 * open one, Periods reads rows cut to a range and ends an open one at the newest check, and
 * DropBefore deletes closed rows.
 */
#include "history/LinkDownTable.h"

#include <algorithm>

namespace kestrelon {

void LinkDownTable::Note(std::int64_t time, bool down) {
  if (down) {
    // NOT EXISTS turns a down during an open period into a no-op, so at most one row has no end.
    Statement open(db_, "INSERT OR IGNORE INTO link_down(start_time, end_time) SELECT ?, NULL"
                        " WHERE NOT EXISTS (SELECT 1 FROM link_down WHERE end_time IS NULL)");
    open.Bind(1, time).Run();
    return;
  }
  // The max keeps a back stamped before its down from ending the period before it began.
  Statement close(db_, "UPDATE link_down SET end_time = max(start_time, ?) WHERE end_time IS NULL");
  close.Bind(1, time).Run();
}

void LinkDownTable::EndOpen(std::int64_t at) { Note(at, false); }

std::vector<LinkDownPeriod> LinkDownTable::Periods(std::int64_t from, std::int64_t to) {
  Statement rows(db_, "SELECT start_time, end_time FROM link_down WHERE start_time < ?"
                      " AND (end_time IS NULL OR end_time >= ?) ORDER BY start_time");
  rows.Bind(1, to).Bind(2, from);
  std::vector<LinkDownPeriod> periods;
  std::optional<std::optional<std::int64_t>> newest;  // looked up once, if needed
  while (rows.Step()) {
    LinkDownPeriod p{rows.Int(0), 0};
    if (const std::optional<std::int64_t> end = rows.OptionalInt(1)) {
      p.end = *end;
    } else {
      if (!newest) newest = newestCheck_();
      p.end = std::max(p.start, newest->value_or(p.start));
    }
    p.start = std::max(p.start, from);
    p.end = std::min(p.end, to);
    // A row ending exactly at from passes the query but has no length after cutting, so it is
    // skipped.
    if (p.end > p.start) periods.push_back(p);
  }
  return periods;
}

void LinkDownTable::DropBefore(std::int64_t time) {
  Statement drop(db_, "DELETE FROM link_down WHERE end_time IS NOT NULL AND end_time <= ?");
  drop.Bind(1, time).Run();
}

}  // namespace kestrelon
