#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "history/HistoryTypes.h"
#include "history/Sqlite.h"

namespace kestrelon {

// The periods this machine's own network was down, kept beside the checks
// for every series alike. A period still open has no end yet.
class LinkDownTable {
 public:
  // newestCheck: the latest check stored, where an open period ends for a
  // reader (checks go on while the network is down, so it is about now).
  using NewestCheck = std::function<std::optional<std::int64_t>()>;
  LinkDownTable(SqliteDb& db, NewestCheck newestCheck)
      : db_(db), newestCheck_(std::move(newestCheck)) {}

  // Down opens a period unless one is open; back ends the open one.
  void Note(std::int64_t time, bool down);
  // The program that opened a period stopped before it ended: it ends at
  // `at` (the last check that program stored), never before its start.
  void EndOpen(std::int64_t at);
  // In time order, cut to [from, to).
  std::vector<LinkDownPeriod> Periods(std::int64_t from, std::int64_t to);
  void DropBefore(std::int64_t time);

 private:
  SqliteDb& db_;
  NewestCheck newestCheck_;
};

}  // namespace kestrelon
