#pragma once

#include <string>

#include "model/Result.h"

namespace kestrelon {

// The Prometheus endpoint as the options see it. The main window implements
// it; tests give a fake.
class MetricsService {
 public:
  virtual ~MetricsService() = default;
  // What the key "Listen" holds; empty: no endpoint.
  virtual std::string MetricsListen() const = 0;
  // Where metrics are served now ("http://127.0.0.1:9917/metrics"); empty
  // when nowhere, also when "Listen" asks for a port that could not be had.
  virtual std::string MetricsUrl() const = 0;
  // Serves at `listen` (an address the listen check accepts) instead, or
  // nowhere when it is empty, and keeps it as "Listen". When that cannot be,
  // nothing changes, and it says why.
  virtual Result<void> SetMetricsListen(const std::string& listen) = 0;
};

}  // namespace kestrelon
