#pragma once

// The hosts given in a table and a collector that has recorded one check of
// five echoes (one lost) and a good result for each: what a scrape and the
// status page then serve.
#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "app/web/Metrics.h"
#include "model/HostListRules.h"

namespace kestrelon {

struct CheckedCollector {
  explicit CheckedCollector(const std::vector<HostRecord>& hosts) {
    table.Edit([&](HostTable::Records& records, int& count) {
      std::ranges::copy(hosts, records.begin());
      count = static_cast<int>(hosts.size());
    });
    for (const HostRecord& h : hosts) {
      const SeriesKey series = IdentityOf(h.name, h.verify, h.port, h.protocol);
      collector->RecordEchoes(series, {1200, 1100, std::nullopt, 25'000, 900'000});
      collector->Record(series, Alive, 1200);
    }
  }

  HostTable table;
  std::atomic<int> monitoring{1};
  std::shared_ptr<MetricsCollector> collector = std::make_shared<MetricsCollector>(table, monitoring);
};

}  // namespace kestrelon
