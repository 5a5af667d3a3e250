#pragma once

#include <QString>
#include <cstdint>
#include <vector>

class QFontMetrics;

namespace kestrelon {

struct GraphTick {
  std::int64_t time = 0;
  QString text;
};

// Ticks of a time axis at round local times ("00:00 06:00 12:00", "Mon 7",
// "Mar"), the closest the labels' widths allow along `width` pixels.
std::vector<GraphTick> TicksOf(std::int64_t from, std::int64_t to, int width, const QFontMetrics& metrics);

}  // namespace kestrelon
