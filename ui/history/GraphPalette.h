#pragma once

#include <QColor>
#include <QString>
#include <array>
#include <vector>

#include "ui/history/GraphColumns.h"

class QPalette;

namespace kestrelon {

// The colours of the History graph, taken from the widget's palette so a
// dark theme gets a dark plot with light lines on it.
struct GraphPalette {
  QColor plot;     // no checks
  QColor good;     // time that went well
  QColor failed;   // no answer, the service failed
  QColor unknown;  // the name did not resolve
  QColor linkDown; // this machine's own network was down
  QColor smoke;    // from the lowest round trip to the highest
  QColor core;     // the middle half of them
  QColor text;
  std::array<QColor, 3> median;  // by loss: none, a little, a lot

  static GraphPalette Of(const QPalette& palette);
  const QColor& MedianFor(LossLevel loss) const { return median[static_cast<std::size_t>(loss)]; }
};

struct LegendEntry {
  QColor colour;
  QString text;
  QColor inner{};  // across the middle of its swatch: the spread's middle half
};

// What the legend names, in its order.
std::vector<LegendEntry> LegendOf(const GraphPalette& colours);

}  // namespace kestrelon
