#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <prometheus/collectable.h>
#include <prometheus/metric_family.h>

#include "model/HostTable.h"
#include "model/Profile.h"
#include "history/CheckSink.h"

namespace prometheus {
class Exposer;
}

namespace kestrelon {

// The monitor's state as Prometheus series, made from the host table at each
// scrape: per host (labels host, port, protocol, description) whether it is
// up, its status, its last round trip, when it was last checked and last
// changed, its checks by result and its alerts by kind; and whether
// monitoring runs. A host that left the table leaves no series behind.
// Checks arrive from the engine thread, scrapes from the server's threads.
class MetricsCollector final : public prometheus::Collectable, public CheckSink {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  MetricsCollector(const HostTable& hosts, const std::atomic<int>& monitoring,
                   Clock now = std::chrono::system_clock::now);

  void Record(SeriesKey series, int result, std::optional<std::int64_t> rttUs) override;

  std::vector<prometheus::MetricFamily> Collect() const override;

 private:
  struct HostStats {
    int result = NotChecked;
    std::optional<double> rtt;  // seconds
    double lastCheck = 0;   // seconds since the epoch
    double lastChange = 0;
    std::map<int, double> checks;  // by result
  };

  const HostTable& hosts_;
  const std::atomic<int>& monitoring_;
  Clock now_;
  mutable std::mutex mutex_;
  mutable std::map<std::string, HostStats> stats_;  // by host identity
};

// "ADDR:PORT" as given; a bare "PORT" or ":PORT" listens on loopback only.
std::string MetricsBindAddress(const std::string& listen);

// The HTTP endpoint /metrics, with HTTP basic authentication when a password
// is given: then only that user with that password is served.
class MetricsEndpoint {
 public:
  // Throws std::runtime_error with the reason when it cannot listen.
  MetricsEndpoint(const std::string& listen, std::shared_ptr<MetricsCollector> collector,
                  const std::string& user = {}, const std::string& password = {});
  ~MetricsEndpoint();
  int Port() const;

 private:
  std::shared_ptr<MetricsCollector> collector_;
  std::unique_ptr<prometheus::Exposer> exposer_;
};

// What the command line gives; the store's section "Metrics" fills in the rest.
struct MetricsOptions {
  std::string listen;        // empty: key "Listen"; both empty: no endpoint
  std::string passwordFile;  // empty: key "Password File", else the systemd
                             // credential "metrics-password", else no password
};

// The endpoint the options and the store ask for, or nothing when they ask
// for none; nothing with the reason in error when it cannot be.
std::unique_ptr<MetricsEndpoint> StartMetrics(Profile& store, const MetricsOptions& options,
                                              std::shared_ptr<MetricsCollector> collector,
                                              std::string& error);

}  // namespace kestrelon
