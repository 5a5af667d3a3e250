/*
 * Draws one host's history range as a widget. SetHistory stores the hours and checks, picks a
 * round-number top for the round-trip scale and drops the cached Layout. Prepared rebuilds that
 * Layout (margins, legend, scale and time labels, one GraphColumn per plot pixel, ground rects and
 * strokes) when it is missing or the size has changed; font, palette and style changes also reset
 * it, so paintEvent only hands stored shapes to the painter. Points are indexed hours first, then
 * checks. The cursor holds one such index; mouse moves and arrow keys set it, and each change
 * repaints, updates the accessible description and emits cursorMoved.
 */
#include "ui/history/HistoryGraph.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <array>
#include <ranges>

#include "model/HostRecord.h"
#include "ui/history/GraphTicks.h"

namespace kestrelon {
namespace {

constexpr int kRightMargin = 10;

// The top of the scale: 1, 2 or 5 times a power of ten milliseconds.
std::int64_t NiceScale(std::int64_t maxUs) {
  // The search starts at 1000 µs, so a history without round trips (maxUs 0) still gets a 1 ms
  // top, and YIn never divides by zero. For example, maxUs 3400 skips 1000 and 2000 and returns
  // 5000.
  for (std::int64_t power = 1000;; power *= 10)
    for (std::int64_t step : {1, 2, 5})
      if (step * power >= maxUs) return step * power;
}

QString Number(std::int64_t us) {
  // Two decimals below 10 ms and one from there up, in the locale's number format: 2500 µs gives
  // "2.50" and 12300 µs gives "12.3".
  return QLocale().toString(us / 1000.0, 'f', us < 10'000 ? 2 : 1);
}
QString Ms(std::int64_t us) { return Number(us) + QStringLiteral(" ms"); }

// The time is in seconds since the epoch. Without the date, only the clock is given; CursorText
// uses that for the end of an hour.
QString LocalTime(std::int64_t time, bool withDate = true) {
  const QDateTime when = QDateTime::fromSecsSinceEpoch(time);
  const QLocale locale;
  const QString clock = locale.toString(when.time(), QLocale::ShortFormat);
  return withDate ? locale.toString(when.date(), QLocale::ShortFormat) + ' ' + clock : clock;
}

}  // namespace

HistoryGraph::HistoryGraph(QWidget* parent) : QWidget(parent) {
  // Mouse tracking makes mouseMoveEvent arrive without a pressed button. Strong focus lets the
  // arrow keys reach keyPressEvent.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(tr("History graph"));
  // paintEvent fills the whole rect itself, so Qt's own fill would only be drawn over.
  setAutoFillBackground(false);
}

void HistoryGraph::SetHistory(SeriesHistory history, std::int64_t from, std::int64_t to) {
  history_ = std::move(history);
  from_ = from;
  // The range is kept at least one second long, so XIn and TimeOf never divide by zero.
  to_ = std::max(to, from + 1);
  std::int64_t maxUs = 0;
  // Only hours that had round trips and checks that carry one raise the scale.
  for (const HourSummary& h : history_.hours)
    if (h.rttCount) maxUs = std::max(maxUs, h.rttMax);
  for (const Check& c : history_.checks)
    if (c.rttUs) maxUs = std::max(maxUs, *c.rttUs);
  scaleUs_ = NiceScale(maxUs);
  // The columns and scale labels depend on the history, so the Layout is rebuilt. The old cursor
  // index may not exist in the new history, so the cursor is cleared.
  layout_.reset();
  SetCursor(std::nullopt);
  update();
}

const HistoryGraph::Layout& HistoryGraph::Prepared() const {
  // layout_ is mutable so that const accessors such as Plot and Columns can build it on first use.
  if (!layout_ || layout_->size != size()) {
    layout_.emplace();
    Prepare(*layout_);
  }
  return *layout_;
}

void HistoryGraph::changeEvent(QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::FontChange || type == QEvent::PaletteChange || type == QEvent::StyleChange) {
    layout_.reset();
    update();
  }
  QWidget::changeEvent(event);
}

// Margins from the font: the widest round trip on the left, a line of time
// labels and the legend's lines below.
void HistoryGraph::Prepare(Layout& layout) const {
  // The steps run in a fixed order. The left margin needs the scale labels, the legend needs the
  // left margin, the plot's bottom needs the legend's height, and columns, ground, strokes and
  // tick labels all need the plot.
  const QFontMetrics metrics(font());
  layout.size = size();
  layout.colours = GraphPalette::Of(palette());
  int left = 0;
  // The three scale marks are 0, half and the top. With scaleUs_ 5000 they read "0.00 ms", "2.50
  // ms" and "5.00 ms".
  const std::array<std::int64_t, 3> marks{0, scaleUs_ / 2, scaleUs_};
  for (std::int64_t us : marks) left = std::max(left, metrics.horizontalAdvance(Ms(us)));
  left += metrics.averageCharWidth();
  // Half a line above the plot leaves room for the top scale label, which is centred on
  // plot.top().
  const int top = metrics.height() / 2 + 2;
  const int legendHeight = LayOutLegend(layout, left, width() - kRightMargin);
  // Below the plot come the 4 pixels before the time labels, a line of labels, a further gap that
  // makes up 8 pixels in all, and then the legend.
  const int bottom = metrics.height() + 8 + legendHeight;
  layout.strip = std::max(3, metrics.height() / 4);
  layout.plot = QRect(QPoint(left, top), QPoint(width() - kRightMargin - 1, height() - bottom - 1));
  // A very small widget still gets a plot at least one pixel wide and high, so ColumnsOf and the
  // share divisions see a positive size.
  if (layout.plot.height() < 1) layout.plot.setHeight(1);
  if (layout.plot.width() < 1) layout.plot.setWidth(1);
  for (LegendItem& item : layout.legend) {
    // Legend rects are moved to just under the time labels, which start 4 pixels below the plot.
    item.swatch.translate(0, layout.plot.bottom() + metrics.height() + 8);
    item.label.rect.translate(0, layout.plot.bottom() + metrics.height() + 8);
  }
  // Each scale label is centred on its mark's y. It ends half a character short of the plot and is
  // right-aligned when drawn.
  for (std::int64_t us : marks)
    layout.scale.push_back({QRect(0, YIn(layout.plot, us) - metrics.height() / 2, left - metrics.averageCharWidth() / 2,
                                  metrics.height()),
                            Ms(us)});
  // There is one column per pixel of plot width. aggregations_ counts these passes so that a
  // repaint can be shown not to redo them.
  layout.columns = ColumnsOf(history_, from_, to_, layout.plot.width());
  ++aggregations_;
  ShapeGround(layout);
  ShapeRoundTrips(layout);
  PlaceTimeLabels(layout, layout.plot.bottom() + 4);
}

// The legend's entries in lines as wide as the plot; gives its height.
// Their rects start at 0 and are moved below the time labels once known.
int HistoryGraph::LayOutLegend(Layout& layout, int left, int right) const {
  const QFontMetrics metrics(font());
  // Each legend line is a text line plus 2 pixels. The swatch is a square slightly smaller than
  // the ascent, and entries are two average characters apart.
  const int line = metrics.height() + 2, swatch = metrics.ascent() - 2, gap = metrics.averageCharWidth() * 2;
  int x = left, y = 0;
  for (const LegendEntry& entry : LegendOf(layout.colours)) {
    const int textWidth = metrics.horizontalAdvance(entry.text);
    const int itemWidth = swatch + metrics.averageCharWidth() / 2 + textWidth;
    // An entry wraps only when it is not first on its line, so an entry wider than the plot still
    // gets a line of its own.
    if (x > left && x + itemWidth > right) {
      x = left;
      y += line;
    }
    const QRect box(x, y + (line - swatch) / 2, swatch, swatch);
    const QRect text(box.right() + 1 + metrics.averageCharWidth() / 2, y, textWidth, line);
    layout.legend.push_back({box, {text, entry.text}, entry.colour, entry.inner});
    x += itemWidth + gap;
  }
  // The height counts the last line too, so it is one line even with no entries.
  return y + line;
}

// Labels centred under their ticks, kept inside the widget; one that would
// touch its neighbour after that is left out.
void HistoryGraph::PlaceTimeLabels(Layout& layout, int labelTop) const {
  const QFontMetrics metrics(font());
  // freeFrom is the first x the next label may start at. Each placed label reserves one average
  // character after it.
  int freeFrom = 0;
  for (const GraphTick& tick : TicksOf(from_, to_, layout.plot.width(), metrics)) {
    const int width = metrics.horizontalAdvance(tick.text);
    const int x = XIn(layout.plot, tick.time);
    // The label is kept inside the widget; max(0, …) keeps the bounds ordered when a label is
    // wider than the widget. A tick at x 5 with a 40-pixel label gives -15, which is clamped to 0.
    const int labelLeft = std::clamp(x - width / 2, 0, std::max(0, this->width() - width));
    // A label that would overlap is skipped rather than shifted, so each shown label stays under
    // its own tick.
    if (labelLeft < freeFrom) continue;
    layout.ticks.push_back({QRect(labelLeft, labelTop, width, metrics.height()), tick.text});
    freeFrom = labelLeft + width + metrics.averageCharWidth();
  }
}

QRect HistoryGraph::Plot() const { return Prepared().plot; }

int HistoryGraph::XOf(std::int64_t time) const { return XIn(Plot(), time); }
int HistoryGraph::YOf(std::int64_t rttUs) const { return YIn(Plot(), rttUs); }

int HistoryGraph::XIn(const QRect& plot, std::int64_t time) const {
  // Times outside the range give an x outside the plot; ColumnAt relies on that to return null.
  const double share = static_cast<double>(time - from_) / static_cast<double>(to_ - from_);
  return plot.left() + static_cast<int>(share * plot.width());
}

int HistoryGraph::YIn(const QRect& plot, std::int64_t rttUs) const {
  // Round trips above the scale are clamped to the top. Using height - 1 maps scaleUs_ to
  // plot.top() and 0 to plot.bottom(). With top 10, bottom 109 and scale 5000, 2500 µs gives 109 -
  // 49 = 60.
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
  // An hour's point sits in the middle of its hour. MoveCursorTo's binary search needs these times
  // to ascend across the whole index.
  return point < hours ? history_.hours[point].hour + kHour / 2 : history_.checks[point - hours].time;
}

void HistoryGraph::MoveCursorTo(std::int64_t time) {
  if (PointCount() == 0) return;
  const auto indexes = std::views::iota(std::size_t{0}, PointCount());
  // after is the first point at or after the time.
  const std::size_t after = *std::ranges::partition_point(
      indexes, [&](std::size_t i) { return PointTime(i) < time; });
  std::size_t nearest = std::min(after, PointCount() - 1);
  // The earlier point wins only when it is strictly closer, so ties go to the later point. With
  // points at 100 and 200 and a time of 150, the point at 200 is chosen.
  if (after > 0 && (after == PointCount() || time - PointTime(after - 1) < PointTime(after) - time))
    nearest = after - 1;
  SetCursor(nearest);
}

void HistoryGraph::SetCursor(std::optional<std::size_t> point) {
  // Setting the same point again does nothing, so there is no repaint and no signal.
  if (point == cursor_) return;
  cursor_ = point;
  update();
  const QString text = CursorText();
  setAccessibleDescription(cursor_ ? text : summary_);
  emit cursorMoved(text);
}

void HistoryGraph::SetSummary(const QString& summary) {
  summary_ = summary;
  // While the cursor is on a point, the summary is only stored. SetCursor shows it once the cursor
  // is cleared.
  if (!cursor_) setAccessibleDescription(summary_);
}

QString HistoryGraph::CursorText() const {
  if (!cursor_) return {};
  const std::size_t hours = history_.hours.size();
  // Indexes from hours.size() on are checks.
  if (*cursor_ >= hours) {
    const Check& c = history_.checks[*cursor_ - hours];
    QString text =
        LocalTime(c.time) + "   " + QCoreApplication::translate("Status", StatusText(c.result));
    if (c.rttUs) text += "   " + Ms(*c.rttUs);
    // Where a column holds more checks than this one, what they span.
    const GraphColumn* column = ColumnAt(c.time);
    // ColumnAt is null when the check's time falls outside the plot.
    if (column && column->roundTrips > 1) text += "   " + MinAvgMax(*column);
    return text;
  }
  const HourSummary& h = history_.hours[*cursor_];
  // An hour reads as its start with the date, then its end with the clock only.
  QString text = LocalTime(h.hour) + QStringLiteral(" - ") + LocalTime(h.hour + kHour, false) +
                 QStringLiteral("   ") +
                 tr("%1 checks, %2 failed, %3 unknown")
                     .arg(h.checks)
                     .arg(h.failures)
                     .arg(h.unknown);
  if (h.rttCount)
    text += QStringLiteral("   %1 / %2 / %3").arg(Ms(h.rttMin), Ms(h.rttAvg), Ms(h.rttMax));
  return text;
}

void HistoryGraph::mouseMoveEvent(QMouseEvent* event) {
  // A position beside the plot still selects the nearest point at that end.
  MoveCursorTo(TimeOf(event->position().toPoint().x()));
}

void HistoryGraph::keyPressEvent(QKeyEvent* event) {
  const std::size_t count = PointCount();
  // Other keys, and any key on an empty history, go to QWidget, so focus keys keep working.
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
  const Layout& layout = Prepared();
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  p.save();
  // Nothing of the range spills over the labels.
  p.setClipRect(layout.plot);
  // Ground goes first, then the strokes in their stored order, so the medians lie over the smoke.
  // The cursor is also clipped to the plot, while labels are drawn after the clip is restored.
  for (const auto& [rect, colour] : layout.ground) p.fillRect(rect, colour);
  for (const Layout::Stroke& stroke : layout.strokes) {
    p.setPen(QPen(stroke.colour, 0));
    p.drawLines(stroke.lines.data(), static_cast<int>(stroke.lines.size()));
  }
  DrawCursor(p, layout);
  p.restore();
  DrawLabels(p, layout);
}

namespace {

// Runs of neighbouring columns of one colour as one rect each.
template <class ColourOf>
void AddRuns(std::vector<std::pair<QRect, QColor>>& fills, const std::vector<GraphColumn>& columns, QRect area,
             ColourOf colourOf) {
  // colourOf returns palette pointers that are compared by address; a null pointer means no fill.
  // Each column is one pixel wide, so colours A, A, B, null give a 2-pixel rect at the left and a
  // 1-pixel rect after it.
  const int count = static_cast<int>(columns.size());
  for (int start = 0; start < count;) {
    const QColor* colour = colourOf(columns[start]);
    int end = start + 1;
    while (end < count && colourOf(columns[end]) == colour) ++end;
    if (colour) fills.emplace_back(QRect(area.left() + start, area.top(), end - start, area.height()), *colour);
    start = end;
  }
}

}  // namespace

// A column's ground is the kind of its time; where it also went well, the
// failed, own-network-down or unknown part is a strip along the top, however
// short it was.
void HistoryGraph::ShapeGround(Layout& layout) const {
  const GraphPalette& c = layout.colours;
  AddRuns(layout.ground, layout.columns, layout.plot, [&](const GraphColumn& column) {
    // A good column shows the good colour. Otherwise it shows failed before own-network-down
    // before unknown; a column with none of these shows the plot's own colour.
    if (column.good) return &c.good;
    return column.failed ? &c.failed : column.linkDown ? &c.linkDown : column.unknown ? &c.unknown : &c.plot;
  });
  const QRect strip(layout.plot.topLeft(), QSize(layout.plot.width(), layout.strip));
  // This second pass covers only good columns that also had a bad part. It is added after the
  // ground, so the strip is painted over it.
  AddRuns(layout.ground, layout.columns, strip, [&](const GraphColumn& column) -> const QColor* {
    if (!column.good) return nullptr;
    return column.failed ? &c.failed : column.linkDown ? &c.linkDown : column.unknown ? &c.unknown : nullptr;
  });
}

// Smoke, then the median over it: one vertical line a column.
void HistoryGraph::ShapeRoundTrips(Layout& layout) const {
  const GraphPalette& c = layout.colours;
  // There are five strokes: smoke (min to max), core (low to high) and one median stroke for each
  // loss level.
  layout.strokes = {{c.smoke, {}}, {c.core, {}}, {c.median[0], {}}, {c.median[1], {}}, {c.median[2], {}}};
  std::optional<int> previous;
  for (std::size_t i = 0; i < layout.columns.size(); ++i) {
    const GraphColumn& column = layout.columns[i];
    const int x = layout.plot.left() + static_cast<int>(i);
    // A column without a median breaks the line, so the next median is not joined across the gap.
    if (!column.medianUs) {
      previous.reset();
      continue;
    }
    const auto y = [&](std::int64_t us) { return YIn(layout.plot, us); };
    layout.strokes[0].lines.emplace_back(x, y(column.maxUs), x, y(column.minUs));
    layout.strokes[1].lines.emplace_back(x, y(column.highUs), x, y(column.lowUs));
    // Two pixels high, and joined to the column before.
    const int median = y(column.medianUs.value());
    // The median segment reaches back to the previous column's median. A median at y 50 after one
    // at 40 spans 40 to 50; with no previous column it spans 49 to 50.
    const int top = previous ? std::min(median - 1, *previous) : median - 1;
    const int bottom = previous ? std::max(median, *previous) : median;
    // The loss is capped at LossLevel::Lot and picks one of the three median strokes.
    const auto level = static_cast<std::size_t>(std::min(column.Loss(), LossLevel::Lot));
    layout.strokes[2 + level].lines.emplace_back(x, top, x, bottom);
    previous = median;
  }
}

void HistoryGraph::DrawLabels(QPainter& p, const Layout& layout) const {
  p.setPen(QPen(palette().color(QPalette::WindowText), 0));
  p.drawRect(layout.plot.adjusted(-1, -1, 0, 0));
  for (const Label& label : layout.scale) p.drawText(label.rect, Qt::AlignRight | Qt::AlignVCenter, label.text);
  for (const Label& label : layout.ticks) {
    const int x = label.rect.center().x();
    // The tick mark is drawn under the label's centre, which differs from the tick's own x where
    // the label was clamped to the widget.
    p.drawLine(x, layout.plot.bottom() + 1, x, layout.plot.bottom() + 3);
    p.drawText(label.rect, Qt::AlignCenter, label.text);
  }
  for (const LegendItem& item : layout.legend) {
    p.fillRect(item.swatch, item.colour);
    const int quarter = item.swatch.height() / 4;
    // The inner colour covers the middle half of the swatch, leaving a quarter of its height above
    // and below.
    if (item.inner.isValid()) p.fillRect(item.swatch.adjusted(0, quarter, 0, -quarter), item.inner);
    p.drawText(item.label.rect, Qt::AlignLeft | Qt::AlignVCenter, item.label.text);
  }
}

const GraphColumn* HistoryGraph::ColumnAt(std::int64_t time) const {
  const std::vector<GraphColumn>& columns = Columns();
  // The column index is the pixel offset from the plot's left edge; it is null outside the
  // columns.
  const int column = XOf(time) - Plot().left();
  return column >= 0 && column < static_cast<int>(columns.size()) ? &columns[column] : nullptr;
}

QString HistoryGraph::MinAvgMax(const GraphColumn& column) const {
  return tr("min %1, avg %2, max %3 ms").arg(Number(column.minUs), Number(column.avgUs), Number(column.maxUs));
}

// The line, and beside it at the top what its column's round trips were.
void HistoryGraph::DrawCursor(QPainter& p, const Layout& layout) const {
  if (!cursor_) return;
  const std::int64_t time = PointTime(*cursor_);
  const int x = XOf(time);
  p.setPen(QPen(layout.colours.text, 0, Qt::DashLine));
  p.drawLine(x, layout.plot.top(), x, layout.plot.bottom());
  const GraphColumn* column = ColumnAt(time);
  // The line is drawn even without a tag; a column with no round trips has no figures to show.
  if (!column || column->roundTrips == 0) return;
  const QString text = MinAvgMax(*column);
  const QFontMetrics metrics(font());
  const int pad = metrics.averageCharWidth() / 2;
  // The tag sits just below the strip, so it does not hide a partly failed column's mark.
  QRect tag(0, layout.plot.top() + layout.strip + 1, metrics.horizontalAdvance(text) + 2 * pad, metrics.height());
  // The tag goes right of the cursor where it fits inside the plot, and left of it otherwise.
  tag.moveLeft(x + tag.width() + 2 <= layout.plot.right() ? x + 2 : x - 1 - tag.width());
  p.fillRect(tag, layout.colours.plot);
  p.setPen(layout.colours.text);
  p.drawText(tag, Qt::AlignCenter, text);
}

}  // namespace kestrelon
