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

// The HTTP endpoint /metrics, with HTTP basic authentication when a password
// is given: then only that user with that password is served.
class MetricsEndpoint {
 public:
  // bind as ListenBindAddress gives it ("127.0.0.1:9917"). Throws
  // std::runtime_error with the reason when it cannot listen there.
  MetricsEndpoint(const std::string& bind, std::shared_ptr<MetricsCollector> collector,
                  const std::string& user = {}, const std::string& password = {});
  ~MetricsEndpoint();
  const std::string& Bind() const { return bind_; }
  int Port() const;

 private:
  std::string bind_;
  std::shared_ptr<MetricsCollector> collector_;
  std::unique_ptr<prometheus::Exposer> exposer_;
};

}  // namespace kestrelon
