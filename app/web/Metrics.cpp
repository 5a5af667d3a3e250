/*
 * Keeps per-host check statistics for a Prometheus endpoint and renders them on demand. As a
 * CheckSink, Record and RecordEchoes update HostStats under mutex_, keyed by name, port and
 * protocol. Exposition copies that map under the lock and reads the host table under its own read.
 * It writes the global gauges, then each host's check, alert, pause, held-back and slow series
 * with labels from its record. Finally it drops the stats of hosts that are no longer in the
 * table.
 */
#include "app/web/Metrics.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "model/AlertKinds.h"
#include "app/web/ExpositionText.h"
#include "model/HostParents.h"

namespace kestrelon {
namespace {

#ifndef KESTRELON_VERSION
#error "KESTRELON_VERSION is set by the build"
#endif

struct ResultName {
  int status;
  const char* name;
};
// The index of each entry is its slot in HostStats::checks. Record counts by this index and
// Exposition labels by it, so reordering the array keeps the two in step.
constexpr std::array<ResultName, 5> kResults = {{{Alive, "alive"},
                                                 {HostUnknown, "unknown"},
                                                 {NoAnswer, "no_answer"},
                                                 {ServiceOk, "service_ok"},
                                                 {ServiceFailed, "service_failed"}}};

// ExpositionText tells families apart by address, so every line of a series goes through its one
// constant.
constexpr SeriesFamily kMonitoring{"kestrelon_monitoring",
                                   "1 while monitoring is started, 0 while it is stopped.", "gauge"};
constexpr SeriesFamily kLinkUp{
    "kestrelon_link_up",
    "1 while this machine's own network answers, 0 while it is down; absent while unknown.",
    "gauge"};
constexpr SeriesFamily kBuildInfo{"kestrelon_build_info",
                                  "The Kestrelon version that serves these metrics.", "gauge"};
constexpr SeriesFamily kUp{"kestrelon_host_up",
                           "1 when the last check succeeded, 0 when it failed.", "gauge"};
constexpr SeriesFamily kStatus{"kestrelon_host_status", "The result of the last check, one-hot.",
                               "gauge"};
constexpr SeriesFamily kRtt{"kestrelon_host_rtt_seconds",
                            "Round trips of the host's answered echo requests.", "histogram"};
constexpr SeriesFamily kRequests{"kestrelon_host_echo_requests_total",
                                 "Echo requests sent to the host.", "counter"};
constexpr SeriesFamily kReplies{"kestrelon_host_echo_replies_total",
                                "Echo requests the host answered.", "counter"};
constexpr SeriesFamily kLastCheck{"kestrelon_host_last_check_timestamp_seconds",
                                  "When the last check of the host ended.", "gauge"};
constexpr SeriesFamily kLastChange{"kestrelon_host_last_change_timestamp_seconds",
                                   "When the result of the host's checks last changed.", "gauge"};
constexpr SeriesFamily kChecks{"kestrelon_host_checks_total", "Checks of the host by result.",
                               "counter"};
constexpr SeriesFamily kAlerts{
    "kestrelon_host_alerts_total",
    "Alerts the host raised by kind, since it was loaded, added or edited.", "counter"};
constexpr SeriesFamily kPaused{"kestrelon_host_paused",
                               "1 while the host's alerts are paused, 0 otherwise.", "gauge"};

constexpr SeriesFamily kHeldBack{
    "kestrelon_host_held_back",
    "1 while the host's new alerts are held back for the reason, 0 otherwise.", "gauge"};

constexpr SeriesFamily kSlow{
    "kestrelon_host_slow",
    "1 while the host is in a slow or lossy episode by its own thresholds, 0 otherwise.",
    "gauge"};

// Seconds since the clock's epoch as a double, with the sub-second part kept.
double Seconds(std::chrono::system_clock::time_point t) {
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}

std::string Key(const SeriesKey& series) {
  // The newlines keep, for example, name "a" with port "12" apart from name "a1" with port "2".
  return series.name + '\n' + series.port + '\n' + series.protocol;
}

std::string Key(const HostRecord& host) {
  // Builds the same key as the series the engine records for the host, so the host's stats can be
  // found.
  return Key(IdentityOf(host.name, host.verify, host.port, host.protocol));
}

// Escaped once per host, for every line of the host.
std::string HostLabels(const HostRecord& host) {
  // The labels come in this order: host, port, protocol, description, then the free labels.
  std::string labels;
  ExpositionText::AppendLabel(labels, "host", host.name);
  ExpositionText::AppendLabel(labels, "port", PortText(host));
  ExpositionText::AppendLabel(labels, "protocol", ProtocolText(host));
  ExpositionText::AppendLabel(labels, "description", host.description);
  // The hosts file's free labels, for grouping by site or role in queries.
  for (const auto& [name, value] : host.labels) ExpositionText::AppendLabel(labels, name, value);
  return labels;
}

// The kinds by label, the order scrapers have always seen.
std::vector<const AlertKind*> KindsByLabel() {
  std::vector<const AlertKind*> kinds;
  for (const AlertKind& kind : AlertKinds()) kinds.push_back(&kind);
  // Sorted by the label text in byte order.
  std::ranges::sort(kinds, [](const AlertKind* a, const AlertKind* b) {
    return std::string_view(a->label) < std::string_view(b->label);
  });
  return kinds;
}

// The schedule counts an alert of a kind the program does not raise too; it
// is none raised.
void AlertLines(ExpositionText& out, const std::string& labels, const AlertCounters& c,
                bool withoutDesktop) {
  // Built once, on the first exposition.
  static const std::vector<const AlertKind*> kinds = KindsByLabel();
  for (const AlertKind* kind : kinds) {
    const bool unraised = withoutDesktop && kind->needsDesktop;
    // Without a desktop, a kind that needs one reports 0 whatever its counter holds. Otherwise
    // kind->given selects the kind's member of AlertCounters.
    out.Line(kAlerts, labels, unraised ? 0 : c.*kind->given, "kind", kind->label);
  }
}

bool ParentIsDown(const HostRecord& host, const HostTable::Records& records, int count) {
  if (host.dependsOn.empty()) return false;
  // The parent is looked up by the dependsOn reference among the first count records. No match
  // gives -1, and the host is not held back.
  const int parent =
      FindReferencedHost(std::span(records.data(), static_cast<std::size_t>(count)), host.dependsOn);
  return parent >= 0 && IsParentDownResult(records[static_cast<std::size_t>(parent)].lastResult);
}

}  // namespace

void MetricsCollector::CheckedHostLines(ExpositionText& out, const std::string& labels,
                                        const HostStats& s) {
  out.Line(kUp, labels, IsGoodStatus(s.result) ? 1 : 0);
  for (const ResultName& r : kResults)
    out.Line(kStatus, labels, s.result == r.status ? 1 : 0, "status", r.name);
  // The histogram and the echo counters appear only after at least one echo request, so a host
  // without echo requests reports only up, status, timestamps and check counts.
  if (s.requests > 0) {
    std::array<double, kRttBounds.size()> cumulative{};
    double below = 0;
    // A running sum; for example, buckets {2, 3, 0} give cumulative counts {2, 5, 5}.
    for (std::size_t i = 0; i < kRttBounds.size(); ++i) cumulative[i] = below += s.rttBuckets[i];
    out.Histogram(kRtt, labels, kRttBounds.data(), cumulative.data(), kRttBounds.size(), s.rttSum,
                  s.replies);
    out.Line(kRequests, labels, s.requests);
    out.Line(kReplies, labels, s.replies);
  }
  out.Line(kLastCheck, labels, s.lastCheck);
  out.Line(kLastChange, labels, s.lastChange);
  for (std::size_t i = 0; i < kResults.size(); ++i)
    out.Line(kChecks, labels, s.checks[i], "result", kResults[i].name);
}

MetricsCollector::MetricsCollector(const HostTable& hosts, const std::atomic<int>& monitoring,
                                   Clock now)
    : hosts_(hosts), monitoring_(monitoring), now_(std::move(now)) {}

// The round trips come one by one through RecordEchoes.
void MetricsCollector::Record(SeriesKey series, int result, std::optional<std::int64_t>) {
  // The clock is read before the lock is taken.
  const double now = Seconds(now_());
  std::lock_guard lock(mutex_);
  HostStats& s = stats_[Key(series)];
  // lastChange moves only when the result differs from the last recorded one.
  if (s.result != result) s.lastChange = now;
  s.result = result;
  s.lastCheck = now;
  // A result that is not in kResults updates result and lastCheck but no counter.
  for (std::size_t i = 0; i < kResults.size(); ++i)
    if (kResults[i].status == result) s.checks[i] += 1;
}

void MetricsCollector::RecordEchoes(const SeriesKey& series,
                                    const std::vector<std::optional<std::int64_t>>& rttsUs) {
  std::lock_guard lock(mutex_);
  HostStats& s = stats_[Key(series)];
  for (const auto& rttUs : rttsUs) {
    s.requests += 1;
    if (!rttUs) continue;
    // Microseconds to seconds; for example, 2500 becomes 0.0025.
    const double seconds = static_cast<double>(*rttUs) / 1e6;
    s.replies += 1;
    s.rttSum += seconds;
    // Above the last bound it counts in "+Inf" only.
    const auto bucket = std::ranges::lower_bound(kRttBounds, seconds);
    if (bucket != kRttBounds.end()) s.rttBuckets[bucket - kRttBounds.begin()] += 1;
  }
}

std::string MetricsCollector::Exposition() const {
  ExpositionText out;
  out.Line(kMonitoring, {}, monitoring_.load() == 1 ? 1 : 0);
  // The line is left out when no hook is set or the hook reports no state.
  if (const std::optional<bool> up = linkUp_ ? linkUp_() : std::nullopt)
    out.Line(kLinkUp, {}, *up ? 1 : 0);
  out.Line(kBuildInfo, {}, 1, "version", KESTRELON_VERSION);
  std::map<std::string, HostStats> stats;
  {
    std::lock_guard lock(mutex_);
    // Copied so the lock is not held while the host table is read and the text is built.
    stats = stats_;
  }
  // The views point into the keys of the copy stats, which outlives their use below.
  std::unordered_set<std::string_view> kept;
  // One clock reading serves every host's paused state.
  const std::int64_t utcNow = UtcNow();
  hosts_.Read([&](const HostTable::Records& records, int count) {
    for (int i = 0; i < count; ++i) {
      const HostRecord& host = records[static_cast<std::size_t>(i)];
      const std::string labels = HostLabels(host);
      // A host that has no recorded check yet gets no up, status or round-trip lines, but still
      // gets its alert, pause, held-back and slow lines.
      if (const auto found = stats.find(Key(host)); found != stats.end()) {
        kept.insert(found->first);
        CheckedHostLines(out, labels, found->second);
      }
      AlertLines(out, labels, host.counters, withoutDesktop_);
      out.Line(kPaused, labels, IsPaused(host, utcNow) ? 1 : 0);
      out.Line(kHeldBack, labels, ParentIsDown(host, records, count) ? 1 : 0, "reason", "parent");
      out.Line(kSlow, labels, host.episode.slow ? 1 : 0);
    }
  });
  // What hosts that left the table had is forgotten; a result that came in
  // meanwhile stays.
  {
    std::lock_guard lock(mutex_);
    std::erase_if(stats_, [&](const auto& entry) {
      // Removes only keys that are in the snapshot and matched no host. Keys recorded after the
      // copy are not in stats, so they survive to the next exposition.
      return !kept.contains(entry.first) && stats.contains(entry.first);
    });
  }
  return out.Take();
}

}  // namespace kestrelon
