/*
 * Turns a series' history into spans of health over time and the figures shown beside its graph.
 * SpansOf lays out summary hours, then single checks, each reaching toward the next as Coverage
 * allows, and WithLinkDown marks the time the own network was down. FiguresOf counts checks, echo
 * loss and round trips from the hours and checks, then walks those spans for covered time, good
 * time and outages.
 */
#include "history/HistoryFigures.h"

#include <algorithm>
#include <iterator>

#include "history/PackedChecks.h"
#include "model/HostRecord.h"

namespace kestrelon {
namespace {

constexpr std::int64_t kDefaultSpacing = 60;

// Joins only spans that touch exactly, share a health and are wholly of it. A partly bad hour
// (share below 1) stays a span of its own, so FiguresOf sees it apart.
void AddSpan(std::vector<Span>& spans, Span span) {
  // Neighbouring spans of one kind become one.
  if (!spans.empty() && spans.back().end == span.start && spans.back().health == span.health &&
      spans.back().share == 1.0 && span.share == 1.0) {
    spans.back().end = span.end;
    return;
  }
  spans.push_back(span);
}

// An hour summarised before spans were kept: the whole hour, its worst result.
Span SpanOfHour(const HourSummary& h) {
  Span span{h.hour, h.hour + kHour, Health::Good, 1.0};
  const int bad = h.failures + h.unknown;
  if (bad == 0 || h.checks == 0) return span;
  // With 60 checks, 3 failures and 1 unknown, bad is 4, health is Failed (a tie goes to Failed
  // too) and share is 4/60, about 0.067.
  span.health = h.failures >= h.unknown ? Health::Failed : Health::Unknown;
  span.share = static_cast<double>(bad) / h.checks;
  return span;
}

std::vector<Check> WithoutInterval(const std::vector<Check>& checks) {
  std::vector<Check> out;
  std::copy_if(checks.begin(), checks.end(), std::back_inserter(out),
               [](const Check& c) { return c.interval <= 0; });
  return out;
}

}  // namespace

Health HealthOf(int result) {
  if (result == HostUnknown) return Health::Unknown;
  return IsGoodStatus(result) ? Health::Good : Health::Failed;
}

EchoSpread EchoesOf(const Check& check) {
  if (check.echoes) return *check.echoes;
  if (check.rttUs) return {1, 1, check.rttUs, check.rttUs, std::nullopt};
  return {check.result == NoAnswer ? 1 : 0, 0};
}

bool InLinkDown(const std::vector<LinkDownPeriod>& periods, std::int64_t time) {
  return std::any_of(periods.begin(), periods.end(),
                     [&](const LinkDownPeriod& p) { return p.Holds(time); });
}

std::vector<Span> WithLinkDown(const std::vector<Span>& spans,
                               const std::vector<LinkDownPeriod>& periods) {
  if (periods.empty()) return spans;
  std::vector<Span> out;
  for (const Span& s : spans) {
    std::int64_t from = s.start;
    for (const LinkDownPeriod& p : periods) {
      if (p.end <= from || p.start >= s.end) continue;
      if (p.start > from) AddSpan(out, Span{from, p.start, s.health, s.share});
      const std::int64_t end = std::min(p.end, s.end);
      AddSpan(out, Span{std::max(p.start, from), end, Health::OwnLinkDown, 1.0});
      from = end;
    }
    if (from < s.end) AddSpan(out, Span{from, s.end, s.health, s.share});
  }
  return out;
}

std::int64_t TypicalSpacing(const std::vector<Check>& checks) {
  if (checks.size() < 2) return kDefaultSpacing;
  std::vector<std::int64_t> gaps;
  gaps.reserve(checks.size() - 1);
  for (std::size_t i = 1; i < checks.size(); ++i) gaps.push_back(checks[i].time - checks[i - 1].time);
  // Takes the upper median of the gaps: times 0, 60, 120 and 300 give gaps 60, 60 and 180, so 60.
  // Equal times give a gap of 0, raised to 1.
  std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
  return std::max<std::int64_t>(gaps[gaps.size() / 2], 1);
}

// The fallback spacing comes only from checks stored without an interval, so checks that carry one
// do not sway it.
Coverage::Coverage(const std::vector<Check>& checks) : fallback_(TypicalSpacing(WithoutInterval(checks))) {}

std::int64_t Coverage::IntervalOf(const Check& check) const {
  return check.interval > 0 ? check.interval : fallback_;
}

std::int64_t Coverage::EndOf(const Check& check, std::optional<std::int64_t> next,
                             std::int64_t to) const {
  if (next && *next == check.time) return check.time;
  std::int64_t end = next.value_or(to);
  // A check at 1000 with interval 60 and the next at 1300: 300 is more than 120, so its span ends
  // at 1060.
  if (!Reaches(check, end)) end = check.time + IntervalOf(check);
  return std::max(std::min(end, to), check.time + 1);
}

std::vector<Span> SpansOfChecks(std::span<const Check> checks, std::optional<std::int64_t> next,
                                std::int64_t to, const Coverage& coverage) {
  std::vector<Span> spans;
  for (std::size_t i = 0; i < checks.size(); ++i) {
    const Check& c = checks[i];
    const std::int64_t end = coverage.EndOf(c, i + 1 < checks.size() ? checks[i + 1].time : next, to);
    if (end > c.time) AddSpan(spans, Span{c.time, end, HealthOf(c.result), 1.0});
  }
  return spans;
}

std::vector<Span> SpansOf(const SeriesHistory& history, std::int64_t to) {
  std::vector<Span> spans;
  for (const HourSummary& h : history.hours) {
    // An hour kept without spans stands as one span over the whole hour; stored spans are cut at
    // `to` and counted as wholly of their health.
    if (h.spans.empty()) AddSpan(spans, SpanOfHour(h));
    for (const Span& s : h.spans)
      if (s.start < to) AddSpan(spans, Span{s.start, std::min(s.end, to), s.health, 1.0});
  }
  const Coverage coverage(history.checks);
  for (const Span& s : SpansOfChecks(history.checks, std::nullopt, to, coverage)) AddSpan(spans, s);
  return WithLinkDown(spans, history.linkDown);
}

// 9999 good seconds of 10000 give 9999 hundredths, 99.99, never rounded up to 100.
double PercentRoundedDown(std::int64_t part, std::int64_t whole) {
  // In whole hundredths first: a double would make 0.29 % of 28.99.
  return static_cast<double>(part * 10000 / whole) / 100.0;
}

RangeFigures FiguresOf(const SeriesHistory& history, std::int64_t to) {
  RangeFigures f;
  std::vector<std::int64_t> rtts, medians;
  std::int64_t rttSum = 0, rttCount = 0, sent = 0, received = 0;
  for (const HourSummary& h : history.hours) {
    // Checks made while the own network was down leave the counts; for hours this goes through
    // their linkDown figures.
    f.checks += h.checks - h.linkDownChecks;
    f.good += h.Good() - h.linkDownGood;
    sent += h.echoSent;
    received += h.echoReceived;
    if (h.rttCount == 0) continue;
    rttSum += h.rttAvg * h.rttCount;
    rttCount += h.rttCount;
    // Each hour's average goes in once per round trip it stands for, so an hour of 60 weighs as 60
    // values in the 95th percentile. The median list uses the hour's kept median where there is
    // one.
    rtts.insert(rtts.end(), static_cast<std::size_t>(h.rttCount), h.rttAvg);
    medians.insert(medians.end(), static_cast<std::size_t>(h.rttCount), h.rttMedian.value_or(h.rttAvg));
  }
  for (const Check& c : history.checks) {
    if (!InLinkDown(history.linkDown, c.time)) {
      ++f.checks;
      if (HealthOf(c.result) == Health::Good) ++f.good;
      const EchoSpread echoes = EchoesOf(c);
      sent += echoes.sent;
      received += echoes.received;
    }
    // Round trips are taken even from checks in a link-down period; only the counts and echo loss
    // leave those checks out.
    if (!c.rttUs) continue;
    rttSum += *c.rttUs;
    ++rttCount;
    rtts.push_back(*c.rttUs);
    medians.push_back(*c.rttUs);
  }
  if (sent) f.lossPercent = 100.0 * static_cast<double>(sent - received) / static_cast<double>(sent);
  if (rttCount) {
    std::sort(medians.begin(), medians.end());
    f.rttMedianUs = NearestRank(medians, 50);
    f.rttAvgUs = rttSum / rttCount;
    // 20 values give rank (1900+99)/100-1 = 18, the 19th smallest; a single value gives rank 0.
    const std::size_t rank = (rtts.size() * 95 + 99) / 100 - 1;  // nearest rank
    std::nth_element(rtts.begin(), rtts.begin() + static_cast<std::ptrdiff_t>(rank), rtts.end());
    f.rttP95Us = rtts[rank];
  }
  // An outage: bad spans one after the other; a partly bad hour of an older
  // summary is one of its own, as long as its bad share. The own network
  // being down in between neither ends nor lengthens it.
  std::int64_t current = 0, lastEnd = -1;
  // Only a run with bad time counts as an outage.
  const auto endOutage = [&] {
    if (current > 0) ++f.outages;
    f.longestOutage = std::max(f.longestOutage, current);
    current = 0;
  };
  for (const Span& s : SpansOf(history, to)) {
    if (s.health == Health::OwnLinkDown) {
      lastEnd = s.end;
      continue;
    }
    const std::int64_t length = s.end - s.start;
    // A quarter-bad hour of 3600 s gives 900 bad seconds, truncated toward zero.
    const std::int64_t bad =
        s.health == Health::Good ? 0 : static_cast<std::int64_t>(static_cast<double>(length) * s.share);
    f.coveredTime += length;
    f.goodTime += length - bad;
    // A good span, a gap since the last span, or a partly bad hour ends the run before this span.
    // A link-down span sets lastEnd, so it bridges a run rather than breaking it.
    if (s.health == Health::Good || s.start != lastEnd || s.share < 1.0) endOutage();
    current += bad;
    // A partly bad hour also closes right after its own bad time, so it never joins what follows.
    if (s.share < 1.0) endOutage();
    lastEnd = s.end;
  }
  endOutage();
  return f;
}

}  // namespace kestrelon
