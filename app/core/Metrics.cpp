/*
 * Keeps the check results reported through Record and turns them, with the host table, into
 * Prometheus families at each scrape, which MetricsEndpoint hands to prometheus-cpp's Exposer.
 * Record and Collect share stats_ under mutex_. Collect copies it, reads the table without the
 * lock, then drops entries of hosts no longer in the table. Rows find their stats by a key made
 * from the host's identity, so both Key overloads must build it alike.
 */
#include "app/core/Metrics.h"

#include <prometheus/client_metric.h>
#include <prometheus/exposer.h>
#include <prometheus/metric_family.h>
#include <prometheus/metric_type.h>

#include <array>
#include <stdexcept>


namespace kestrelon {
namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;

constexpr const char* kVersion = "1.0.0";

struct ResultName {
  int status;
  const char* name;
};
// The results given series in the one-hot status gauge and the per-result check counter; any other
// result gets none of its own.
constexpr std::array<ResultName, 5> kResults = {{{Alive, "alive"},
                                                 {HostUnknown, "unknown"},
                                                 {NoAnswer, "no_answer"},
                                                 {ServiceOk, "service_ok"},
                                                 {ServiceFailed, "service_failed"}}};

double Seconds(std::chrono::system_clock::time_point t) {
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}

std::string Key(const SeriesKey& series) {
  return series.name + '\n' + series.port + '\n' + series.protocol;
}

// Built through IdentityOf from the same fields a SeriesKey carries, so a row finds the stats
// Record stored for it.
std::string Key(const HostRecord& host) {
  return Key(IdentityOf(host.name, host.verify, host.port, host.protocol));
}

std::vector<ClientMetric::Label> HostLabels(const HostRecord& host) {
  return {{"host", host.name},
          {"port", PortText(host)},
          {"protocol", ProtocolText(host)},
          {"description", host.description}};
}

// The families in the order of the exposition; one metric is added per call.
class Families {
 public:
  // The first call for a name appends the family and records its position. Later calls return that
  // family, so families come out in the order first asked for, keeping the help and type of the
  // first call.
  MetricFamily& Family(const std::string& name, const std::string& help, MetricType type) {
    auto [it, added] = index_.try_emplace(name, families_.size());
    if (added) families_.push_back({name, help, type, {}});
    return families_[it->second];
  }
  void Gauge(const std::string& name, const std::string& help,
             std::vector<ClientMetric::Label> labels, double value) {
    ClientMetric m;
    m.label = std::move(labels);
    m.gauge.value = value;
    Family(name, help, MetricType::Gauge).metric.push_back(std::move(m));
  }
  void Counter(const std::string& name, const std::string& help,
               std::vector<ClientMetric::Label> labels, double value) {
    ClientMetric m;
    m.label = std::move(labels);
    m.counter.value = value;
    Family(name, help, MetricType::Counter).metric.push_back(std::move(m));
  }
  std::vector<MetricFamily> Take() { return std::move(families_); }

 private:
  std::vector<MetricFamily> families_;
  std::map<std::string, std::size_t> index_;
};

std::vector<ClientMetric::Label> With(std::vector<ClientMetric::Label> labels, const char* name,
                                      const char* value) {
  labels.push_back({name, value});
  return labels;
}

// Compared in constant time, so the answer's delay tells nothing of the password.
bool SameSecret(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  // The OR of each byte pair's XOR stays zero only when every byte matches, and the loop always
  // runs the whole length.
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

// The server's own reason, without its guess at one before it.
std::string BindFailure(const std::string& what) {
  // Keeps what follows the first "Error: ", seven characters long; a message without it is
  // returned whole.
  const auto at = what.find("Error: ");
  return at == std::string::npos ? what : what.substr(at + 7);
}

}  // namespace

MetricsCollector::MetricsCollector(const HostTable& hosts, const std::atomic<int>& monitoring,
                                   Clock now)
    : hosts_(hosts), monitoring_(monitoring), now_(std::move(now)) {}

void MetricsCollector::Record(SeriesKey series, int result, std::optional<std::int64_t> rttUs) {
  const double now = Seconds(now_());
  std::lock_guard lock(mutex_);
  HostStats& s = stats_[Key(series)];
  // Stats start NotChecked, so the first settled result also sets lastChange.
  if (s.result != result) s.lastChange = now;
  s.result = result;
  // Microseconds to seconds: 2500 becomes 0.0025. A check without a round trip leaves the last one
  // in place.
  if (rttUs) s.rtt = static_cast<double>(*rttUs) / 1e6;
  s.lastCheck = now;
  s.checks[result] += 1;
}

std::vector<MetricFamily> MetricsCollector::Collect() const {
  Families out;
  out.Gauge("kestrelon_monitoring", "1 while monitoring is started, 0 while it is stopped.", {},
            monitoring_.load() == 1 ? 1 : 0);
  out.Gauge("kestrelon_build_info", "The Kestrelon version that serves these metrics.",
            {{"version", kVersion}}, 1);
  std::map<std::string, HostStats> stats, kept;
  {
    std::lock_guard lock(mutex_);
    // A copy, so the host table is read without holding mutex_ and Record is not held up by a
    // scrape.
    stats = stats_;
  }
  hosts_.Read([&](const HostTable::Records& records, int count) {
    for (int i = 0; i < count; ++i) {
      const HostRecord& host = records[static_cast<std::size_t>(i)];
      const auto labels = HostLabels(host);
      const auto found = stats.find(Key(host));
      // A host with no recorded check gets no status series, but its alert counters below are
      // still exported.
      if (found != stats.end()) {
        kept.insert(*found);
        const HostStats& s = found->second;
        out.Gauge("kestrelon_host_up", "1 when the last check succeeded, 0 when it failed.",
                  labels, IsGoodStatus(s.result) ? 1 : 0);
        // Five series per host, at most one of them 1; a result outside kResults, NotChecked
        // included, sets all to 0.
        for (const ResultName& r : kResults)
          out.Gauge("kestrelon_host_status", "The result of the last check, one-hot.",
                    With(labels, "status", r.name), s.result == r.status ? 1 : 0);
        if (s.rtt)
          out.Gauge("kestrelon_host_rtt_seconds", "The last echo's round trip.", labels, *s.rtt);
        out.Gauge("kestrelon_host_last_check_timestamp_seconds",
                  "When the last check of the host ended.", labels, s.lastCheck);
        out.Gauge("kestrelon_host_last_change_timestamp_seconds",
                  "When the result of the host's checks last changed.", labels, s.lastChange);
        for (const ResultName& r : kResults) {
          const auto n = s.checks.find(r.status);
          out.Counter("kestrelon_host_checks_total", "Checks of the host by result.",
                      With(labels, "result", r.name), n == s.checks.end() ? 0 : n->second);
        }
      }
      const AlertCounters& c = host.counters;
      const std::pair<const char*, std::uint32_t> alerts[] = {
          {"audible", c.audibleAlertsGiven}, {"email", c.emailAlertsGiven},
          {"file", c.fileAlertsGiven}, {"message", c.messageAlertsGiven}};
      for (const auto& [kind, given] : alerts)
        out.Counter("kestrelon_host_alerts_total",
                    "Alerts the host raised by kind, since it was loaded, added or edited.",
                    With(labels, "kind", kind), given);
    }
  });
  // What hosts that left the table had is forgotten; a result that came in
  // meanwhile stays.
  {
    std::lock_guard lock(mutex_);
    // Only entries that were in the snapshot and matched no row are dropped; a key Record added
    // after the copy stays until the next scrape.
    std::erase_if(stats_, [&](const auto& entry) {
      return !kept.contains(entry.first) && stats.contains(entry.first);
    });
  }
  return out.Take();
}

MetricsEndpoint::MetricsEndpoint(const std::string& bind,
                                 std::shared_ptr<MetricsCollector> collector,
                                 const std::string& user, const std::string& password)
    : bind_(bind), collector_(std::move(collector)) {
  try {
    // Two server threads. The library's exception is rethrown as std::runtime_error carrying only
    // the reason BindFailure extracts.
    exposer_ = std::make_unique<prometheus::Exposer>(bind_, 2);
  } catch (const std::exception& e) {
    throw std::runtime_error(BindFailure(e.what()));
  }
  // With an empty password no authentication is registered and every request is served.
  if (!password.empty()) {
    exposer_->RegisterAuth(
        [user, password](const std::string& u, const std::string& p) {
          return u == user && SameSecret(p, password);
        },
        "Kestrelon");
  }
  exposer_->RegisterCollectable(collector_);
}

MetricsEndpoint::~MetricsEndpoint() = default;

int MetricsEndpoint::Port() const {
  const auto ports = exposer_->GetListeningPorts();
  // 0 when the exposer reports no listening port.
  return ports.empty() ? 0 : ports.front();
}

}  // namespace kestrelon
