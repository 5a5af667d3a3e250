#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "model/HostTable.h"
#include "history/CheckSink.h"

namespace kestrelon {

class ExpositionText;

// The monitor's state as Prometheus series, made from the host table at each
// scrape: per host (labels host, port, protocol, description) whether it is
// up, its status, its last round trip, when it was last checked and last
// changed, its checks by result and its alerts by kind; and whether
// monitoring runs. A host that left the table leaves no series behind.
// Checks arrive from the engine thread, scrapes from the server's threads.
class MetricsCollector final : public CheckSink {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  MetricsCollector(const HostTable& hosts, const std::atomic<int>& monitoring,
                   Clock now = std::chrono::system_clock::now);

  void Record(SeriesKey series, int result, std::optional<std::int64_t> rttUs) override;

  // Alert kinds a program skips (kestrelond has no desktop for a sound or a
  // message box): their alerts count as none raised. Set before serving.
  struct UnraisedKinds {
    bool audible = false;
    bool message = false;
  };
  void SetUnraisedKinds(UnraisedKinds kinds) { unraised_ = kinds; }

  // The series in Prometheus's text exposition format.
  std::string Exposition() const;

 private:
  struct HostStats {
    int result = NotChecked;
    std::optional<double> rtt;  // seconds
    double lastCheck = 0;       // seconds since the epoch
    double lastChange = 0;
    std::array<double, 5> checks{};  // by result, in the order of the exposition
  };
  static void CheckedHostLines(ExpositionText& out, const std::string& labels,
                               const HostStats& stats);

  const HostTable& hosts_;
  const std::atomic<int>& monitoring_;
  Clock now_;
  UnraisedKinds unraised_;
  mutable std::mutex mutex_;
  mutable std::map<std::string, HostStats> stats_;  // by host identity
};

}  // namespace kestrelon
