#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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
// and kept a minute, so a page open in many browsers reads the file once a
// minute whatever they ask; a host new to them is read at once. A read of
// 500 hosts takes the better part of a second, so it runs beside the
// endpoint's thread, never in a scrape's way, and replaces the figures when
// done.
class RecentHistory {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // Where a read runs: a thread of its own unless given (a test runs it at once).
  using Runner = std::function<void(std::function<void()> read)>;
  static constexpr auto kKept = std::chrono::minutes(1);
  static constexpr std::size_t kRecentChecks = 30;

  explicit RecentHistory(std::string path, Clock clock = std::chrono::steady_clock::now,
                         Runner runner = {});
  // Waits for a read under way.
  ~RecentHistory();

  // Starts a read of these series when the figures are a minute old or lack
  // one of them, unless one runs.
  void Refresh(const std::vector<SeriesKey>& series, std::int64_t utcNow);
  // The figures kept, one entry per series, in order; none for a series not
  // read yet (`known` false) or without checks.
  struct Figures {
    std::vector<HostHistory> hosts;
    bool known = true;  // every series was read
  };
  Figures Of(const std::vector<SeriesKey>& series) const;
  // How many reads have ended: the figures change only then.
  std::uint64_t Reads() const;

 private:
  bool Due(const std::vector<SeriesKey>& series) const;
  void Read(const std::vector<SeriesKey>& series, std::int64_t utcNow);

  const std::string path_;
  Clock clock_;
  Runner runner_;
  mutable std::mutex mutex_;
  std::optional<std::chrono::steady_clock::time_point> readAt_;  // the last read's start
  bool reading_ = false;
  std::uint64_t reads_ = 0;
  std::map<std::string, HostHistory> kept_;  // by the series' three texts
  std::thread reader_;
};

}  // namespace kestrelon
