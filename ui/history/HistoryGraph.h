#pragma once

#include <QColor>
#include <QLine>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "history/HistoryFigures.h"
#include "history/HistoryTypes.h"
#include "ui/history/GraphColumns.h"
#include "ui/history/GraphPalette.h"

class QPainter;

namespace kestrelon {

// The graph of a range of one host's history, a pixel column at a time: the
// median round trip as a line coloured by loss, a smoke of the spread
// behind it (darker for the middle half), failed, own-network-down and
// unknown-host time as the column's ground however short (a strip along
// the top where the column also went well), times without checks blank.
// Single checks and summary hours are drawn alike. The columns are worked
// out once per range and size, so a repaint costs the width, not the
// checks. A cursor follows the mouse and the arrow keys; cursorMoved tells
// its time, result and round trip.
class HistoryGraph : public QWidget {
  Q_OBJECT

 public:
  explicit HistoryGraph(QWidget* parent = nullptr);

  void SetHistory(SeriesHistory history, std::int64_t from, std::int64_t to);

  // Where a time and a round trip land (tests compare pixels there).
  QRect Plot() const;
  int XOf(std::int64_t time) const;
  int YOf(std::int64_t rttUs) const;

  struct Label {
    QRect rect;
    QString text;
  };
  struct LegendItem {
    QRect swatch;
    Label label;
    QColor colour;
    QColor inner;  // across its middle, where the entry has one
  };
  const std::vector<Label>& TimeLabels() const { return Prepared().ticks; }
  const std::vector<LegendItem>& Legend() const { return Prepared().legend; }
  GraphPalette Colours() const { return Prepared().colours; }
  const std::vector<GraphColumn>& Columns() const { return Prepared().columns; }
  // How often the columns were worked out.
  int Aggregations() const { return aggregations_; }

  // The point under the cursor (index into checks after hours), if any.
  std::optional<std::size_t> CursorPoint() const { return cursor_; }
  QString CursorText() const;
  void MoveCursorTo(std::int64_t time);
  // What a screen reader is told of the graph: these figures of the range,
  // or while the cursor is on a point, that point.
  void SetSummary(const QString& summary);

  QSize sizeHint() const override { return {640, 280}; }
  QSize minimumSizeHint() const override { return {320, 160}; }

 signals:
  void cursorMoved(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // What a paint draws, worked out when the range, size, font or palette
  // changes, so a repaint only hands it to the painter.
  struct Layout {
    struct Stroke {
      QColor colour;
      std::vector<QLine> lines;
    };
    QSize size;
    QRect plot;
    int strip = 3;  // how high a partly failed column's mark is
    std::vector<GraphColumn> columns;
    std::vector<std::pair<QRect, QColor>> ground;
    std::vector<Stroke> strokes;  // in the order drawn
    std::vector<Label> ticks;
    std::vector<Label> scale;
    std::vector<LegendItem> legend;
    GraphPalette colours;
  };
  const Layout& Prepared() const;
  void Prepare(Layout& layout) const;
  int LayOutLegend(Layout& layout, int left, int right) const;
  void PlaceTimeLabels(Layout& layout, int labelTop) const;

  int XIn(const QRect& plot, std::int64_t time) const;
  int YIn(const QRect& plot, std::int64_t rttUs) const;
  std::int64_t TimeOf(int x) const;
  std::int64_t PointTime(std::size_t point) const;
  std::size_t PointCount() const { return history_.hours.size() + history_.checks.size(); }
  void SetCursor(std::optional<std::size_t> point);
  void ShapeGround(Layout& layout) const;
  void ShapeRoundTrips(Layout& layout) const;
  void DrawLabels(QPainter& p, const Layout& layout) const;
  void DrawCursor(QPainter& p, const Layout& layout) const;
  const GraphColumn* ColumnAt(std::int64_t time) const;
  QString MinAvgMax(const GraphColumn& column) const;

  SeriesHistory history_;
  std::int64_t from_ = 0;
  std::int64_t to_ = 1;
  std::int64_t scaleUs_ = 1000;  // the top of the plot
  std::optional<std::size_t> cursor_;
  QString summary_;
  mutable std::optional<Layout> layout_;
  mutable int aggregations_ = 0;
};

}  // namespace kestrelon
