#pragma once

#include <QColor>
#include <QWidget>

class QPainter;
#include <cstdint>
#include <optional>
#include <vector>

#include "history/HistoryFigures.h"
#include "history/HistoryTypes.h"

namespace kestrelon {

// The graph of a range of one host's history: the round trip of single
// checks as a line, summaries as a min-max band with their average, failed
// times red, unknown host grey, times without checks blank. A cursor follows
// the mouse and the arrow keys; cursorMoved tells its time, result and round trip.
class HistoryGraph : public QWidget {
  Q_OBJECT

 public:
  explicit HistoryGraph(QWidget* parent = nullptr);

  void SetHistory(SeriesHistory history, std::int64_t from, std::int64_t to);

  // Where a time and a round trip land (tests compare pixels there).
  QRect Plot() const;
  int XOf(std::int64_t time) const;
  int YOf(std::int64_t rttUs) const;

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

 private:
  std::int64_t TimeOf(int x) const;
  std::int64_t PointTime(std::size_t point) const;
  std::size_t PointCount() const { return history_.hours.size() + history_.checks.size(); }
  void SetCursor(std::optional<std::size_t> point);
  void DrawSpans(QPainter& p) const;
  void DrawSummaries(QPainter& p) const;
  void DrawChecks(QPainter& p) const;
  void DrawAxes(QPainter& p) const;
  void DrawCursor(QPainter& p) const;

  SeriesHistory history_;
  std::vector<Span> spans_;
  std::int64_t from_ = 0;
  std::int64_t to_ = 1;
  std::int64_t scaleUs_ = 1000;  // the top of the plot
  std::optional<std::size_t> cursor_;
  QString summary_;
};

// The colours the graph draws with.
namespace graph_colors {
inline const QColor kFailed{220, 50, 50};
inline const QColor kUnknown{160, 160, 160};
inline const QColor kGood{228, 244, 228};
inline const QColor kBand{170, 195, 235};
inline const QColor kLine{25, 65, 160};
}  // namespace graph_colors

}  // namespace kestrelon
