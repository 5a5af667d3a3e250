// The events list's sort arrow points up for ascending and down for
// descending, whatever the style draws for Qt's own indicator.
#include <gtest/gtest.h>

#include <QImage>
#include <QStyle>
#include <QStyleFactory>
#include <memory>

#include "ui/details/CSortListCtrl.h"

namespace kestrelon {
namespace {

// Where the two arrows differ, the pixels that are darker in `arrow` than in
// `other` are its own; they are counted in the upper and the lower half of the
// rows the two arrows cover.
struct ArrowShape {
  int upper = 0;
  int lower = 0;
};

ArrowShape ShapeOf(const QImage& arrow, const QImage& other, const QRect& area) {
  int top = area.bottom(), bottom = area.top();
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (arrow.pixel(x, y) != other.pixel(x, y)) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  ArrowShape shape;
  const double middle = (top + bottom) / 2.0;
  for (int y = top; y <= bottom; ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (qGray(arrow.pixel(x, y)) < qGray(other.pixel(x, y)))
        (y < middle ? shape.upper : shape.lower) += 1;
  return shape;
}

TEST(SortArrow, PointsUpForAscendingAndDownForDescendingInEveryStyle) {
  for (const QString& name : QStyleFactory::keys()) {
    SCOPED_TRACE(name.toStdString());
    std::unique_ptr<QStyle> style(QStyleFactory::create(name));
    CSortListCtrl list;
    CSortHeaderCtrl& header = list.Header();
    header.setStyle(style.get());
    list.resize(600, 200);
    header.resizeSection(0, 160);
    list.show();
    const auto render = [&](int column, bool ascending) {
      header.SetSortArrow(column, ascending);
      return header.grab().toImage();
    };
    const QImage ascending = render(0, true);
    const QImage descending = render(0, false);
    const QRect rightHalf(80, 0, 80, header.height());
    const ArrowShape up = ShapeOf(ascending, descending, rightHalf);
    const ArrowShape down = ShapeOf(descending, ascending, rightHalf);
    EXPECT_GT(up.lower, up.upper) << "ascending: an arrow pointing up is wider below";
    EXPECT_GT(down.upper, down.lower) << "descending: an arrow pointing down is wider above";
  }
}

}  // namespace
}  // namespace kestrelon
