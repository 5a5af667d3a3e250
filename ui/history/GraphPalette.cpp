#include "ui/history/GraphPalette.h"

#include <QCoreApplication>
#include <QPalette>

namespace kestrelon {
namespace {

QColor Mix(const QColor& from, const QColor& to, double share) {
  const auto blend = [&](int a, int b) { return static_cast<int>(a + (b - a) * share + 0.5); };
  return QColor(blend(from.red(), to.red()), blend(from.green(), to.green()), blend(from.blue(), to.blue()));
}

// In the graph's own context, beside its other texts.
QString Tr(const char* text) { return QCoreApplication::translate("kestrelon::HistoryGraph", text); }

}  // namespace

GraphPalette GraphPalette::Of(const QPalette& palette) {
  GraphPalette c;
  c.plot = palette.color(QPalette::Base);
  c.text = palette.color(QPalette::Text);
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
  return {{c.median[0], Tr("median")},
          {c.median[1], Tr("loss up to 10 %")},
          {c.median[2], Tr("more loss")},
          {c.smoke, Tr("spread"), c.core},
          {c.failed, Tr("failed")},
          {c.unknown, Tr("unknown host")},
          {c.linkDown, Tr("own network down")}};
}

}  // namespace kestrelon
