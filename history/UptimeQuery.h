#pragma once

#include <optional>
#include <string>
#include <vector>

#include "history/CheckSink.h"

namespace kestrelon {

// The share of good checks, in percent rounded down to hundredths, over the last 24 hours and the
// last 30 days; none where no check was kept.
struct Uptimes {
  std::optional<double> day;
  std::optional<double> month;
  bool operator==(const Uptimes&) const = default;
};

// One entry per series, in order; all empty when the file cannot be read.
std::vector<Uptimes> QueryUptimes(const std::string& path, const std::vector<SeriesKey>& series,
                                  std::int64_t now);

}  // namespace kestrelon
