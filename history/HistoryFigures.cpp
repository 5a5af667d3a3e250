#include "history/HistoryFigures.h"

#include <algorithm>

#include "model/HostRecord.h"

namespace kestrelon {
namespace {

constexpr std::int64_t kDefaultSpacing = 60;

void AddSpan(std::vector<Span>& spans, Span span) {
  // Neighbouring single-check spans of one kind become one.
  if (!spans.empty() && spans.back().end == span.start && spans.back().health == span.health &&
      spans.back().share == 1.0 && span.share == 1.0) {
    spans.back().end = span.end;
    return;
  }
  spans.push_back(span);
}

Span SpanOfHour(const HourSummary& h) {
  Span span{h.hour, h.hour + kHour, Health::Good, 1.0};
  const int bad = h.failures + h.unknown;
  if (bad == 0 || h.checks == 0) return span;
  span.health = h.failures >= h.unknown ? Health::Failed : Health::Unknown;
  span.share = static_cast<double>(bad) / h.checks;
  return span;
}

}  // namespace

Health HealthOf(int result) {
  if (result == HostUnknown) return Health::Unknown;
  return IsGoodStatus(result) ? Health::Good : Health::Failed;
}

std::int64_t TypicalSpacing(const std::vector<Check>& checks) {
  if (checks.size() < 2) return kDefaultSpacing;
  std::vector<std::int64_t> gaps;
  gaps.reserve(checks.size() - 1);
  for (std::size_t i = 1; i < checks.size(); ++i) gaps.push_back(checks[i].time - checks[i - 1].time);
  std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
  return std::max<std::int64_t>(gaps[gaps.size() / 2], 1);
}

std::vector<Span> SpansOf(const SeriesHistory& history, std::int64_t to) {
  std::vector<Span> spans;
  for (const HourSummary& h : history.hours) AddSpan(spans, SpanOfHour(h));
  const std::int64_t spacing = TypicalSpacing(history.checks);
  for (std::size_t i = 0; i < history.checks.size(); ++i) {
    const Check& c = history.checks[i];
    std::int64_t end = i + 1 < history.checks.size() ? history.checks[i + 1].time : to;
    if (end - c.time > 2 * spacing) end = c.time + spacing;
    AddSpan(spans, Span{c.time, std::max(std::min(end, to), c.time + 1), HealthOf(c.result), 1.0});
  }
  return spans;
}

RangeFigures FiguresOf(const SeriesHistory& history, std::int64_t to) {
  RangeFigures f;
  std::vector<std::int64_t> rtts;
  std::int64_t rttSum = 0, rttCount = 0;
  for (const HourSummary& h : history.hours) {
    f.checks += h.checks;
    f.good += h.Good();
    if (h.rttCount == 0) continue;
    rttSum += h.rttAvg * h.rttCount;
    rttCount += h.rttCount;
    rtts.insert(rtts.end(), static_cast<std::size_t>(h.rttCount), h.rttAvg);
  }
  for (const Check& c : history.checks) {
    ++f.checks;
    if (HealthOf(c.result) == Health::Good) ++f.good;
    if (!c.rttUs) continue;
    rttSum += *c.rttUs;
    ++rttCount;
    rtts.push_back(*c.rttUs);
  }
  if (rttCount) {
    f.rttAvgUs = rttSum / rttCount;
    const std::size_t rank = (rtts.size() * 95 + 99) / 100 - 1;  // nearest rank
    std::nth_element(rtts.begin(), rtts.begin() + static_cast<std::ptrdiff_t>(rank), rtts.end());
    f.rttP95Us = rtts[rank];
  }
  // An outage: bad spans one after the other; a partly bad summary hour is one of its own.
  std::int64_t current = 0, lastEnd = -1;
  const auto endOutage = [&] {
    if (current > 0) ++f.outages;
    f.longestOutage = std::max(f.longestOutage, current);
    current = 0;
  };
  for (const Span& s : SpansOf(history, to)) {
    if (s.health == Health::Good || s.start != lastEnd || s.share < 1.0) endOutage();
    if (s.health != Health::Good) current += static_cast<std::int64_t>((s.end - s.start) * s.share);
    if (s.share < 1.0) endOutage();
    lastEnd = s.end;
  }
  endOutage();
  return f;
}

}  // namespace kestrelon
