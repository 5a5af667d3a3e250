/*
 * Turns successive looks at the host table into "watch" event lines. Look reduces each record to a
 * Seen summary with SeenOf and, from the second call on, has Compare emit lines for what differs
 * from the summary kept under the same key. The new summaries then replace the old map whole, so a
 * host that left the table is forgotten, and one that returns is compared as new.
 */
#include "app/control/WatchFeed.h"

#include "app/client/ControlProtocol.h"
#include "model/HostListRules.h"

namespace kestrelon {
namespace {

std::array<std::uint32_t, kAlertKindCount> AlertsGiven(const AlertCounters& c) {
  std::array<std::uint32_t, kAlertKindCount> given{};
  for (const AlertKind& kind : AlertKinds()) given[kind.Index()] = c.*kind.given;
  return given;
}

// Name, port and protocol joined by newlines: the key under which a host's Seen is kept between
// looks.
std::string Key(const HostRecord& host) {
  const HostIdentity identity = IdentityOf(host);
  return identity.name + '\n' + identity.port + '\n' + identity.protocol;
}

std::string EventLine(const char* event, const HostRecord& host, int number,
                      std::int64_t utcNow, const char* kind = nullptr) {
  nlohmann::json line = {{"version", kControlVersion},
                         {"event", event},
                         {"host", HostJson(host, number, utcNow)}};
  if (kind) line["kind"] = kind;
  return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + '\n';
}

}  // namespace

std::vector<std::string> WatchFeed::Look(const HostTable& hosts, std::int64_t utcNow) {
  std::vector<std::string> lines;
  std::map<std::string, Seen> seen;
  hosts.Read([&](const HostTable::Records& records, int count) {
    for (int i = 0; i < count; ++i) {
      const HostRecord& host = records[static_cast<std::size_t>(i)];
      const std::string key = Key(host);
      // A host absent at the last look is compared against a default Seen, so a new host with a
      // settled status or given alerts reports them at once.
      const auto before = seen_.find(key);
      const Seen* last = before == seen_.end() ? nullptr : &before->second;
      const Seen now = SeenOf(host, utcNow, last);
      if (looked_) Compare(last ? *last : Seen{}, now, host, i + 1, utcNow, lines);
      seen.emplace(key, now);
    }
  });
  seen_ = std::move(seen);
  looked_ = true;
  return lines;
}

WatchFeed::Seen WatchFeed::SeenOf(const HostRecord& host, std::int64_t utcNow,
                                  const Seen* before) {
  Seen now;
  // A running check keeps the status settled before it; with nothing before, it counts as not
  // checked.
  now.status = host.status == Verifying && before ? before->status : host.status;
  if (now.status == Verifying) now.status = NotChecked;
  now.pausedUntil = IsPaused(host, utcNow) ? host.pausedUntil : 0;
  now.alerts = AlertsGiven(host.counters);
  return now;
}

void WatchFeed::Compare(const Seen& before, const Seen& now, const HostRecord& host, int number,
                        std::int64_t utcNow, std::vector<std::string>& lines) {
  if (now.status != before.status && now.status != NotChecked)
    lines.push_back(EventLine("status", host, number, utcNow));
  if (now.pausedUntil != before.pausedUntil)
    lines.push_back(EventLine(now.pausedUntil != 0 ? "pause" : "resume", host, number, utcNow));
  // Counters start again after a recovery; only a rise is an alert.
  for (const AlertKind& kind : AlertKinds())
    for (std::uint32_t n = before.alerts[kind.Index()]; n < now.alerts[kind.Index()]; ++n)
      lines.push_back(EventLine("alert", host, number, utcNow, kind.label));
}

}  // namespace kestrelon
