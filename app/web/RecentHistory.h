#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "history/CheckSink.h"

namespace kestrelon {

// What the status page shows of a host's history: its uptime over the last
// 24 hours and 30 days, and its last few checks.
struct HostHistory {
  std::optional<double> day;
  std::optional<double> month;
  struct Recent {
    std::optional<double> rttMs;
    bool good = false;
  };
  std::vector<Recent> recent;  // oldest first
};

// The history figures of the status page, read from a read-only connection
// on the asking thread and kept a minute, so a page open in many browsers
// reads the file once a minute whatever they ask; a host new to it is read
// at once.
class RecentHistory {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr auto kKept = std::chrono::minutes(1);
  static constexpr std::size_t kRecentChecks = 30;

  explicit RecentHistory(std::string path, Clock clock = std::chrono::steady_clock::now);

  // One entry per series, in order; empty ones where the file has none.
  std::vector<HostHistory> Of(const std::vector<SeriesKey>& series, std::int64_t utcNow);

 private:
  void ReadAgain(const std::vector<SeriesKey>& series, std::int64_t utcNow);

  std::string path_;
  Clock clock_;
  std::optional<std::chrono::steady_clock::time_point> readAt_;
  std::map<std::string, HostHistory> kept_;  // by the series' three texts
};

}  // namespace kestrelon
