/*
 * Picks time-axis ticks for the graph. Steps are tried from finest to coarsest; one whose tick
 * count alone would not fit is skipped, otherwise ticks are placed at local calendar times and the
 * first set whose labels do not crowd each other is returned. When no step fits there are no
 * ticks.
 */
#include "ui/history/GraphTicks.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QLocale>

#include "history/HistoryTypes.h"

namespace kestrelon {
namespace {

enum class Unit { Minutes, Days, Weeks, Months };

struct Step {
  Unit unit;
  int count;
  std::int64_t seconds;  // about, to skip steps far too fine
};

// Ordered from finest to coarsest, since TicksOf takes the first that fits; every minute count
// divides the 1440 minutes of a day.
constexpr Step kSteps[] = {
    {Unit::Minutes, 1, 60},        {Unit::Minutes, 2, 120},       {Unit::Minutes, 5, 300},
    {Unit::Minutes, 10, 600},      {Unit::Minutes, 15, 900},      {Unit::Minutes, 30, 1800},
    {Unit::Minutes, 60, kHour},    {Unit::Minutes, 120, 2 * kHour}, {Unit::Minutes, 180, 3 * kHour},
    {Unit::Minutes, 360, 6 * kHour}, {Unit::Minutes, 720, 12 * kHour}, {Unit::Days, 1, kDay},
    {Unit::Days, 2, 2 * kDay},     {Unit::Days, 3, 3 * kDay},     {Unit::Weeks, 1, 7 * kDay},
    {Unit::Weeks, 2, 14 * kDay},
    {Unit::Months, 1, 30 * kDay},  {Unit::Months, 2, 61 * kDay},  {Unit::Months, 3, 91 * kDay},
    {Unit::Months, 6, 182 * kDay}};

// Over more than a day, a midnight tick names its day.
QString LabelOf(const QDateTime& when, Unit unit, bool days) {
  const QLocale locale;
  switch (unit) {
    case Unit::Minutes:
      // Over more than two days, a midnight tick shows its day instead of "00:00".
      if (days && when.time() == QTime(0, 0)) return locale.toString(when.date(), QStringLiteral("ddd d"));
      return locale.toString(when.time(), QStringLiteral("HH:mm"));
    case Unit::Days:
    case Unit::Weeks: return locale.toString(when.date(), QStringLiteral("ddd d"));
    case Unit::Months: return locale.toString(when.date(), QStringLiteral("MMM"));
  }
  return {};
}

// Whether a day starts a tick of a step of whole days, weeks or months; the
// same days whatever the range, so ticks stay put as it moves.
bool StartsTick(const QDate& day, const Step& step) {
  switch (step.unit) {
    // Counted by Julian day number, so every count-th day gets a tick whatever day the range
    // starts on; weeks start on Mondays, counted likewise.
    case Unit::Days: return day.toJulianDay() % step.count == 0;
    case Unit::Weeks: return day.dayOfWeek() == 1 && day.toJulianDay() / 7 % step.count == 0;
    // A 3-month step ticks on the first of January, April, July and October.
    case Unit::Months: return day.day() == 1 && (day.month() - 1) % step.count == 0;
    case Unit::Minutes: return true;
  }
  return false;
}

std::vector<GraphTick> TicksAt(std::int64_t from, std::int64_t to, const Step& step) {
  std::vector<GraphTick> ticks;
  const bool days = to - from > 2 * kDay;
  const QDate last = QDateTime::fromSecsSinceEpoch(to).date();
  // Walks every local day from the date of from to that of to, both included; ticks outside [from,
  // to] are dropped.
  for (QDate day = QDateTime::fromSecsSinceEpoch(from).date(); day <= last; day = day.addDays(1)) {
    if (!StartsTick(day, step)) continue;
    // A 15-minute step gives 1440 / 15 = 96 ticks per day.
    const int perDay = step.unit == Unit::Minutes ? 24 * 60 / step.count : 1;
    for (int k = 0; k < perDay; ++k) {
      const QDateTime when(day, QTime(0, 0).addSecs(k * step.count * 60));
      const std::int64_t time = when.toSecsSinceEpoch();
      if (time >= from && time <= to) ticks.push_back({time, LabelOf(when, step.unit, days)});
    }
  }
  return ticks;
}

bool LabelsFit(const std::vector<GraphTick>& ticks, std::int64_t from, std::int64_t to, int width,
               const QFontMetrics& metrics) {
  // Neighbouring labels need half of each one's width plus the width of an "M" between them.
  const double perSecond = static_cast<double>(width) / static_cast<double>(std::max<std::int64_t>(to - from, 1));
  const int gap = metrics.horizontalAdvance(QLatin1Char('M'));
  for (std::size_t i = 1; i < ticks.size(); ++i) {
    const double apart = static_cast<double>(ticks[i].time - ticks[i - 1].time) * perSecond;
    const int needed =
        (metrics.horizontalAdvance(ticks[i].text) + metrics.horizontalAdvance(ticks[i - 1].text)) / 2 + gap;
    if (apart < needed) return false;
  }
  return true;
}

}  // namespace

std::vector<GraphTick> TicksOf(std::int64_t from, std::int64_t to, int width, const QFontMetrics& metrics) {
  const int narrowest = metrics.horizontalAdvance(QStringLiteral("00:00"));
  for (const Step& step : kSteps) {
    // A cheap skip before building ticks: 24 hours with a 1-minute step is 1440 ticks, which at 30
    // pixels each is far wider than the graph.
    if ((to - from) / step.seconds * narrowest > width) continue;
    std::vector<GraphTick> ticks = TicksAt(from, to, step);
    if (LabelsFit(ticks, from, to, width, metrics)) return ticks;
  }
  return {};
}

}  // namespace kestrelon
