#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/AlertKinds.h"
#include "model/HostTable.h"

namespace kestrelon {

// What "watch" streams: the changes between two looks at the host table, as
// event lines. A finished check that changed a host's status ("status"), a
// pause that began, moved or ended ("pause", "resume") and every alert raised
// ("alert" with its "kind"). Hosts are told apart by name, port and protocol,
// so a reload that moves them says nothing of them.
class WatchFeed {
 public:
  // The lines since the last look (none at the first), each ending in a newline.
  std::vector<std::string> Look(const HostTable& hosts, std::int64_t utcNow);

 private:
  struct Seen {
    int status = NotChecked;  // the last settled one: a running check is not a status
    std::int64_t pausedUntil = 0;  // 0 while not paused
    std::array<std::uint32_t, kAlertKindCount> alerts{};  // by AlertKindId
  };
  static Seen SeenOf(const HostRecord& host, std::int64_t utcNow, const Seen* before);
  static void Compare(const Seen& before, const Seen& now, const HostRecord& host, int number,
                      std::int64_t utcNow, std::vector<std::string>& lines);

  bool looked_ = false;
  std::map<std::string, Seen> seen_;
};

}  // namespace kestrelon
