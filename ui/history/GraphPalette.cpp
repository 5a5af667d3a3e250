/*
 * Derives the graph's colours from the widget's palette: the plot is the Base colour and most
 * others are mixes of it toward fixed hues, mixed more strongly when the text is lighter than the
 * plot. LegendOf pairs those colours with translated names.
 */
#include "ui/history/GraphPalette.h"

#include <QCoreApplication>
#include <QPalette>

namespace kestrelon {
namespace {

QColor Mix(const QColor& from, const QColor& to, double share) {
  const auto blend = [&](int a, int b) { return static_cast<int>(a + (b - a) * share + 0.5); };
  return QColor(blend(from.red(), to.red()), blend(from.green(), to.green()), blend(from.blue(), to.blue()));
}

// The legend's texts in the user's language, where the translation tools
// find them.
struct Text {
  Q_DECLARE_TR_FUNCTIONS(GraphPalette)
};

}  // namespace

GraphPalette GraphPalette::Of(const QPalette& palette) {
  GraphPalette c;
  c.plot = palette.color(QPalette::Base);
  c.text = palette.color(QPalette::Text);
  // A theme counts as dark when its text is lighter than its plot.
  const bool dark = c.plot.lightness() < c.text.lightness();
  c.good = Mix(c.plot, QColor(0, 170, 0), dark ? 0.12 : 0.10);
  c.failed = dark ? QColor(175, 55, 55) : QColor(240, 140, 140);
  c.unknown = Mix(c.plot, QColor(110, 110, 170), 0.5);
  c.linkDown = Mix(c.plot, QColor(225, 150, 0), dark ? 0.55 : 0.45);
  c.smoke = Mix(c.plot, c.text, dark ? 0.26 : 0.18);
  c.core = Mix(c.plot, c.text, dark ? 0.48 : 0.36);
  c.median = dark ? std::array{QColor(110, 170, 255), QColor(240, 200, 60), QColor(255, 110, 210)}
                  : std::array{QColor(20, 70, 180), QColor(190, 125, 0), QColor(200, 0, 140)};
  return c;
}

std::vector<LegendEntry> LegendOf(const GraphPalette& c) {
  return {{c.median[0], Text::tr("median")},
          {c.median[1], Text::tr("loss up to 10 %")},
          {c.median[2], Text::tr("more loss")},
          {c.smoke, Text::tr("spread"), c.core},
          {c.failed, Text::tr("failed")},
          {c.unknown, Text::tr("unknown host")},
          {c.linkDown, Text::tr("own network down")}};
}

}  // namespace kestrelon
