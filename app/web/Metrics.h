#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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
  void RecordEchoes(const SeriesKey& series,
                    const std::vector<std::optional<std::int64_t>>& rttsUs) override;

  // The upper bounds of the round-trip histogram's buckets, in seconds:
  // 100 µs to 5 s in steps of 1, 2.5 and 5 per decade.
  static constexpr std::array<double, 15> kRttBounds = {
      0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
      0.05,   0.1,     0.25,   0.5,   1,      2.5,   5};

  // A program without a desktop (kestrelond) skips the kinds that need one
  // (AlertKind::needsDesktop): their alerts count as none raised. Set before
  // serving.
  void SetWithoutDesktop() { withoutDesktop_ = true; }
  // Whether the own link is up, nothing while unknown; any thread. Set before serving.
  void SetLinkUp(std::function<std::optional<bool>()> linkUp) { linkUp_ = std::move(linkUp); }

  // The series in Prometheus's text exposition format.
  std::string Exposition() const;

  // What the status page shows beside the series: the same table and clock.
  const HostTable& Hosts() const { return hosts_; }
  bool Monitoring() const { return monitoring_.load() == 1; }
  std::int64_t UtcNow() const {
    return std::chrono::duration_cast<std::chrono::seconds>(now_().time_since_epoch()).count();
  }
  // The history file the status page reads uptimes and recent checks from,
  // read-only; empty: none. Set before serving.
  void SetHistoryPath(std::string path) { historyPath_ = std::move(path); }
  const std::string& HistoryPath() const { return historyPath_; }

 private:
  struct HostStats {
    int result = NotChecked;
    double lastCheck = 0;       // seconds since the epoch
    double lastChange = 0;
    std::array<double, 5> checks{};  // by result, in the order of the exposition
    // Answered echoes by bucket (not yet cumulative), their round trips' sum in seconds.
    std::array<double, kRttBounds.size()> rttBuckets{};
    double rttSum = 0;
    double requests = 0;
    double replies = 0;
  };
  static void CheckedHostLines(ExpositionText& out, const std::string& labels,
                               const HostStats& stats);

  const HostTable& hosts_;
  const std::atomic<int>& monitoring_;
  Clock now_;
  bool withoutDesktop_ = false;
  std::function<std::optional<bool>()> linkUp_;
  std::string historyPath_;
  mutable std::mutex mutex_;
  mutable std::map<std::string, HostStats> stats_;  // by host identity
};

}  // namespace kestrelon
