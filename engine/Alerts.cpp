// Placeholder until the alert actions land: the failure is counted only.
#include "engine/Alerts.h"

namespace kestrelon {

asio::awaitable<void> RaiseAlerts(EngineContext& context, int position,
                                  const HostRecord& snapshot, int, const std::string&) {
  context.hosts.Edit([&](HostTable::Records& records, int) {
    records[position].counters.failures = snapshot.counters.failures + 1;
  });
  co_return;
}

}  // namespace kestrelon
