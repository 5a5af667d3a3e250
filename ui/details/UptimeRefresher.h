#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "history/UptimeQuery.h"

namespace kestrelon {

// Keeps the uptime columns of the monitor list: reads them from the history
// file on a pool thread, never more than once a minute and only while a
// column shows, and hands them to apply on the user-interface thread.
class UptimeRefresher : public QObject {
  Q_OBJECT

 public:
  struct Hooks {
    std::function<bool()> wanted;                      // a column shows
    std::function<std::vector<SeriesKey>()> series;    // the hosts, row by row
    std::function<void(const std::vector<SeriesKey>&, const std::vector<Uptimes>&)> apply;
    std::function<std::int64_t()> now;
  };
  UptimeRefresher(std::string path, Hooks hooks, QObject* parent = nullptr);

  // Reads again unless that happened within the last minute or still runs.
  void Refresh();
  bool Busy() const { return busy_; }

 private:
  void Apply(const std::vector<SeriesKey>& series, const std::vector<Uptimes>& uptimes);

  const std::string path_;
  Hooks hooks_;
  QTimer timer_;
  std::optional<std::chrono::steady_clock::time_point> last_;
  bool busy_ = false;
};

}  // namespace kestrelon
