#include "ui/history/HistoryGraph.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <ranges>

#include "model/HostRecord.h"

namespace kestrelon {
namespace {

constexpr int kLeftMargin = 60, kTopMargin = 8, kRightMargin = 10, kBottomMargin = 22;

// The top of the scale: 1, 2 or 5 times a power of ten milliseconds.
std::int64_t NiceScale(std::int64_t maxUs) {
  for (std::int64_t power = 1000;; power *= 10)
    for (std::int64_t step : {1, 2, 5})
      if (step * power >= maxUs) return step * power;
}

QString Ms(std::int64_t us) { return QString::number(us / 1000.0, 'f', us < 10'000 ? 2 : 1) + " ms"; }

QString LocalTime(std::int64_t time, bool withDate = true) {
  const QDateTime when = QDateTime::fromSecsSinceEpoch(time);
  const QLocale locale;
  const QString clock = locale.toString(when.time(), QLocale::ShortFormat);
  return withDate ? locale.toString(when.date(), QLocale::ShortFormat) + ' ' + clock : clock;
}

}  // namespace

HistoryGraph::HistoryGraph(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QStringLiteral("History graph"));
  setAutoFillBackground(false);
}

void HistoryGraph::SetHistory(SeriesHistory history, std::int64_t from, std::int64_t to) {
  history_ = std::move(history);
  from_ = from;
  to_ = std::max(to, from + 1);
  spans_ = SpansOf(history_, to_);
  std::int64_t maxUs = 0;
  for (const HourSummary& h : history_.hours)
    if (h.rttCount) maxUs = std::max(maxUs, h.rttMax);
  for (const Check& c : history_.checks)
    if (c.rttUs) maxUs = std::max(maxUs, *c.rttUs);
  scaleUs_ = NiceScale(maxUs);
  SetCursor(std::nullopt);
  update();
}

QRect HistoryGraph::Plot() const {
  return rect().adjusted(kLeftMargin, kTopMargin, -kRightMargin, -kBottomMargin);
}

int HistoryGraph::XOf(std::int64_t time) const {
  const QRect plot = Plot();
  const double share = static_cast<double>(time - from_) / static_cast<double>(to_ - from_);
  return plot.left() + static_cast<int>(share * plot.width());
}

int HistoryGraph::YOf(std::int64_t rttUs) const {
  const QRect plot = Plot();
  const double share = static_cast<double>(std::min(rttUs, scaleUs_)) / static_cast<double>(scaleUs_);
  return plot.bottom() - static_cast<int>(share * (plot.height() - 1));
}

std::int64_t HistoryGraph::TimeOf(int x) const {
  const QRect plot = Plot();
  // The middle of the pixel column, so XOf(TimeOf(x)) == x.
  const double share = (x - plot.left() + 0.5) / std::max(plot.width(), 1);
  return from_ + static_cast<std::int64_t>(share * static_cast<double>(to_ - from_));
}

std::int64_t HistoryGraph::PointTime(std::size_t point) const {
  const std::size_t hours = history_.hours.size();
  return point < hours ? history_.hours[point].hour + kHour / 2 : history_.checks[point - hours].time;
}

void HistoryGraph::MoveCursorTo(std::int64_t time) {
  if (PointCount() == 0) return;
  const auto indexes = std::views::iota(std::size_t{0}, PointCount());
  const std::size_t after = *std::ranges::partition_point(
      indexes, [&](std::size_t i) { return PointTime(i) < time; });
  std::size_t nearest = std::min(after, PointCount() - 1);
  if (after > 0 && (after == PointCount() || time - PointTime(after - 1) < PointTime(after) - time))
    nearest = after - 1;
  SetCursor(nearest);
}

void HistoryGraph::SetCursor(std::optional<std::size_t> point) {
  if (point == cursor_) return;
  cursor_ = point;
  update();
  const QString text = CursorText();
  setAccessibleDescription(cursor_ ? text : summary_);
  emit cursorMoved(text);
}

void HistoryGraph::SetSummary(const QString& summary) {
  summary_ = summary;
  if (!cursor_) setAccessibleDescription(summary_);
}

QString HistoryGraph::CursorText() const {
  if (!cursor_) return {};
  const std::size_t hours = history_.hours.size();
  if (*cursor_ >= hours) {
    const Check& c = history_.checks[*cursor_ - hours];
    QString text = LocalTime(c.time) + "   " + QString::fromLatin1(StatusText(c.result));
    if (c.rttUs) text += "   " + Ms(*c.rttUs);
    return text;
  }
  const HourSummary& h = history_.hours[*cursor_];
  QString text = LocalTime(h.hour) + QStringLiteral(" - ") + LocalTime(h.hour + kHour, false) +
                 QStringLiteral("   %1 checks, %2 failed, %3 unknown").arg(h.checks).arg(h.failures).arg(h.unknown);
  if (h.rttCount)
    text += QStringLiteral("   %1 / %2 / %3").arg(Ms(h.rttMin), Ms(h.rttAvg), Ms(h.rttMax));
  return text;
}

void HistoryGraph::mouseMoveEvent(QMouseEvent* event) {
  MoveCursorTo(TimeOf(event->position().toPoint().x()));
}

void HistoryGraph::keyPressEvent(QKeyEvent* event) {
  const std::size_t count = PointCount();
  if (count == 0 || (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right)) {
    QWidget::keyPressEvent(event);
    return;
  }
  if (event->key() == Qt::Key_Left)
    SetCursor(cursor_ ? (*cursor_ > 0 ? *cursor_ - 1 : 0) : count - 1);
  else
    SetCursor(cursor_ ? std::min(*cursor_ + 1, count - 1) : 0);
}

void HistoryGraph::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  p.fillRect(Plot(), Qt::white);
  DrawSpans(p);
  DrawSummaries(p);
  DrawChecks(p);
  DrawAxes(p);
  DrawCursor(p);
}

void HistoryGraph::DrawSpans(QPainter& p) const {
  const QRect plot = Plot();
  for (const Span& s : spans_) {
    const int x1 = std::max(XOf(s.start), plot.left());
    const int x2 = std::min(std::max(XOf(s.end), x1 + 1), plot.right() + 1);
    if (x2 <= x1) continue;
    const QRect column(x1, plot.top(), x2 - x1, plot.height());
    if (s.health == Health::Good) {
      p.fillRect(column, graph_colors::kGood);
      continue;
    }
    const QColor& colour = s.health == Health::Failed ? graph_colors::kFailed : graph_colors::kUnknown;
    if (s.share >= 1.0) {
      p.fillRect(column, colour);
      continue;
    }
    // A partly bad summary hour: the bad share from the bottom up.
    p.fillRect(column, graph_colors::kGood);
    const int height = std::max(1, static_cast<int>(s.share * plot.height()));
    p.fillRect(QRect(x1, plot.bottom() - height + 1, x2 - x1, height), colour);
  }
}

void HistoryGraph::DrawSummaries(QPainter& p) const {
  QPainterPath average;
  std::int64_t lastEnd = -1;
  for (const HourSummary& h : history_.hours) {
    if (h.rttCount == 0) {
      lastEnd = -1;
      continue;
    }
    const int x1 = XOf(h.hour), x2 = std::max(XOf(h.hour + kHour), x1 + 1);
    p.fillRect(QRect(QPoint(x1, YOf(h.rttMax)), QPoint(x2 - 1, YOf(h.rttMin))), graph_colors::kBand);
    // The average as a step per hour, joined to the hour before.
    const int y = YOf(h.rttAvg);
    if (lastEnd == h.hour) average.lineTo(x1, y);
    else average.moveTo(x1, y);
    average.lineTo(x2, y);
    lastEnd = h.hour + kHour;
  }
  p.setPen(QPen(graph_colors::kLine, 1));
  p.drawPath(average);
}

void HistoryGraph::DrawChecks(QPainter& p) const {
  // The line breaks where a check had no round trip or checks were missing.
  // Checks that share a pixel column add only their first, lowest, highest
  // and last point: the same line, drawn from far fewer points.
  const Coverage coverage(history_.checks);
  QPolygon line;
  struct Column {
    int x = 0, first = 0, low = 0, high = 0, last = 0;
    bool open = false;
  } column;
  const auto closeColumn = [&] {
    if (!column.open) return;
    for (int y : {column.first, column.low, column.high, column.last})
      if (line.isEmpty() || line.back() != QPoint(column.x, y)) line << QPoint(column.x, y);
    column.open = false;
  };
  const auto flush = [&] {
    closeColumn();
    if (line.size() == 1) p.drawPoint(line.front());
    else if (line.size() > 1) p.drawPolyline(line);
    line.clear();
  };
  p.setPen(QPen(graph_colors::kLine, 2));
  const Check* previous = nullptr;
  for (const Check& c : history_.checks) {
    if (!c.rttUs || (previous && !coverage.Reaches(*previous, c.time))) flush();
    previous = &c;
    if (!c.rttUs) continue;
    const int x = XOf(c.time), y = YOf(*c.rttUs);
    if (column.open && column.x == x) {
      column.low = std::min(column.low, y);
      column.high = std::max(column.high, y);
      column.last = y;
      continue;
    }
    closeColumn();
    column = {x, y, y, y, y, true};
  }
  flush();
}

void HistoryGraph::DrawAxes(QPainter& p) const {
  const QRect plot = Plot();
  p.setPen(palette().color(QPalette::WindowText));
  p.drawRect(plot.adjusted(0, 0, -1, -1));
  const QFontMetrics metrics(font());
  for (std::int64_t us : {std::int64_t{0}, scaleUs_ / 2, scaleUs_}) {
    const QRect label(0, YOf(us) - metrics.height() / 2, kLeftMargin - 6, metrics.height());
    p.drawText(label, Qt::AlignRight | Qt::AlignVCenter, Ms(us));
  }
  const bool withDate = to_ - from_ > 2 * kDay;
  for (int i = 0; i <= 4; ++i) {
    const std::int64_t time = from_ + (to_ - from_) * i / 4;
    const QString text = withDate ? QLocale().toString(QDateTime::fromSecsSinceEpoch(time).date(),
                                                       QLocale::ShortFormat)
                                  : LocalTime(time, false);
    const int x = XOf(time), width = metrics.horizontalAdvance(text);
    const int left = std::clamp(x - width / 2, 0, std::max(0, this->width() - width));
    p.drawText(QRect(left, plot.bottom() + 4, width, metrics.height()), Qt::AlignCenter, text);
  }
}

void HistoryGraph::DrawCursor(QPainter& p) const {
  if (!cursor_) return;
  const QRect plot = Plot();
  const int x = XOf(PointTime(*cursor_));
  p.setPen(QPen(Qt::black, 1, Qt::DashLine));
  p.drawLine(x, plot.top(), x, plot.bottom());
}

}  // namespace kestrelon
