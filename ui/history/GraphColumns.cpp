/*
 * Turns a series' history into figures per pixel column of the graph. Columns maps times in [from,
 * to) to column indexes and collects each column's round trips as weighted samples; ColumnsOf
 * feeds it the hourly summaries, then the single checks, then marks the health spans, and Finish
 * turns each column's samples into median, quartiles, extremes and average. Check and loss counts
 * go straight onto the columns as they arrive.
 */
#include "ui/history/GraphColumns.h"

#include <algorithm>

#include "history/HistoryFigures.h"

namespace kestrelon {
namespace {

// Round trips that fell into one column; a summary hour weighs as many as
// it counted.
struct Sample {
  std::int64_t us;
  int weight;
};

// min and max mean something only once samples holds one; the first sample sets them.
struct Pending {
  std::vector<Sample> samples;
  std::int64_t min = 0, max = 0;
};

class Columns {
 public:
  // A length of at least 1 keeps IndexOf from dividing by zero on an empty or reversed range.
  Columns(std::int64_t from, std::int64_t to, int width)
      : from_(from), length_(std::max<std::int64_t>(to - from, 1)), columns_(static_cast<std::size_t>(width)),
        pending_(columns_.size()) {}

  // The column a time falls into; -1 before the range, width after it.
  int IndexOf(std::int64_t time) const {
    if (time < from_) return -1;
    const auto width = static_cast<std::int64_t>(columns_.size());
    // From 0 to 3600 over 360 columns, time 3599 gives 3599 * 360 / 3600 = 359 and time 3600 gives
    // 360, the width.
    return static_cast<int>(std::min((time - from_) * width / length_, width));
  }
  int Width() const { return static_cast<int>(columns_.size()); }
  GraphColumn& At(int i) { return columns_[static_cast<std::size_t>(i)]; }

  void AddRoundTrips(int i, std::int64_t value, std::int64_t min, std::int64_t max, int weight) {
    Pending& p = pending_[static_cast<std::size_t>(i)];
    p.min = p.samples.empty() ? min : std::min(p.min, min);
    p.max = p.samples.empty() ? max : std::max(p.max, max);
    p.samples.push_back({value, weight});
  }

  void MarkSpan(const Span& s) {
    // The span is [start, end); each column it touches is marked, however little of it, so a short
    // failure still shows.
    const int first = std::max(IndexOf(s.start), 0), last = std::min(IndexOf(s.end - 1), Width() - 1);
    for (int i = first; i <= last; ++i) {
      GraphColumn& c = At(i);
      switch (s.health) {
        case Health::Good: c.good = true; break;
        case Health::Failed: c.failed = true; break;
        case Health::Unknown: c.unknown = true; break;
        case Health::OwnLinkDown: c.linkDown = true; break;
      }
    }
  }

  std::vector<GraphColumn> Finish() {
    for (std::size_t i = 0; i < columns_.size(); ++i) Summarise(columns_[i], pending_[i]);
    return std::move(columns_);
  }

 private:
  // Walks the weights in order up to the truncated rank: samples 10 (weight 1), 20 (weight 2), 30
  // (weight 1) give total 4, median rank 0.5 * 3 = 1.5, truncated to 1; the running weight 1 is
  // not above it, 3 is, so the median is 20.
  static std::int64_t AtShare(const std::vector<Sample>& sorted, std::int64_t total, double share) {
    const auto rank = static_cast<std::int64_t>(share * static_cast<double>(total - 1));
    std::int64_t seen = 0;
    for (const Sample& s : sorted)
      if ((seen += s.weight) > rank) return s.us;
    return sorted.back().us;
  }

  static void Summarise(GraphColumn& c, Pending& p) {
    if (p.samples.empty()) return;
    std::sort(p.samples.begin(), p.samples.end(), [](const Sample& a, const Sample& b) { return a.us < b.us; });
    std::int64_t total = 0, sum = 0;
    for (const Sample& s : p.samples) {
      total += s.weight;
      sum += s.us * s.weight;
    }
    c.roundTrips = static_cast<int>(total);
    c.medianUs = AtShare(p.samples, total, 0.5);
    c.lowUs = AtShare(p.samples, total, 0.25);
    c.highUs = AtShare(p.samples, total, 0.75);
    c.minUs = p.min;
    c.maxUs = p.max;
    // An integer average weighted by each sample's count.
    c.avgUs = sum / total;
    // Frees the samples, which are no longer needed.
    p.samples = {};
  }

  std::int64_t from_, length_;
  std::vector<GraphColumn> columns_;
  std::vector<Pending> pending_;
};

// An hour overlapping several columns adds its full counts to each, not a share. Unknown and
// link-down checks are left out, as are failures while the link was down: 60 checks with 10
// link-down of which 4 good and 8 failures give 50 checks and 8 - 6 = 2 lost.
void AddHours(Columns& columns, const std::vector<HourSummary>& hours) {
  for (const HourSummary& h : hours) {
    const int first = std::max(columns.IndexOf(h.hour), 0);
    const int last = std::min(columns.IndexOf(h.hour + kHour - 1), columns.Width() - 1);
    for (int i = first; i <= last; ++i) {
      GraphColumn& c = columns.At(i);
      const int linkDownFailed = h.linkDownChecks - h.linkDownGood;
      c.checks += std::max(h.checks - h.unknown - h.linkDownChecks, 0);
      c.lost += std::max(h.failures - linkDownFailed, 0);
      if (h.rttCount) columns.AddRoundTrips(i, h.rttAvg, h.rttMin, h.rttMax, h.rttCount);
    }
  }
}

// The round trip is recorded even for an unknown host or during link down; only the check and loss
// counts skip those.
void AddCheck(Columns& columns, int i, const Check& check, const std::vector<LinkDownPeriod>& linkDown) {
  if (check.rttUs) columns.AddRoundTrips(i, *check.rttUs, *check.rttUs, *check.rttUs, 1);
  const Health health = HealthOf(check.result);
  if (health == Health::Unknown || InLinkDown(linkDown, check.time)) return;
  GraphColumn& c = columns.At(i);
  ++c.checks;
  if (health == Health::Failed) ++c.lost;
}

void AddChecks(Columns& columns, const std::vector<Check>& checks, const std::vector<LinkDownPeriod>& linkDown,
               std::int64_t to) {
  // A column after a check's own, up to where its coverage ends, remembers the latest check
  // reaching it; checks outside the range can still reach in.
  const Coverage coverage(checks);
  // Columns a check reaches into without holding one of its own.
  std::vector<const Check*> reached(static_cast<std::size_t>(columns.Width()), nullptr);
  std::vector<bool> held(reached.size(), false);
  for (std::size_t k = 0; k < checks.size(); ++k) {
    const Check& check = checks[k];
    const int i = columns.IndexOf(check.time);
    const std::optional<std::int64_t> next =
        k + 1 < checks.size() ? std::optional(checks[k + 1].time) : std::nullopt;
    const int last = std::min(columns.IndexOf(coverage.EndOf(check, next, to) - 1), columns.Width() - 1);
    for (int j = std::max(i + 1, 0); j <= last; ++j) reached[static_cast<std::size_t>(j)] = &check;
    if (i < 0 || i >= columns.Width()) continue;
    held[static_cast<std::size_t>(i)] = true;
    AddCheck(columns, i, check, linkDown);
  }
  // Only columns without a check of their own take the check that reaches them.
  for (int j = 0; j < columns.Width(); ++j)
    if (!held[static_cast<std::size_t>(j)] && reached[static_cast<std::size_t>(j)])
      AddCheck(columns, j, *reached[static_cast<std::size_t>(j)], linkDown);
}

}  // namespace

// 1 lost of 10 is Little (10 <= 10), 2 of 10 is Lot, and lost at least equal to checks, a zero
// count of checks included, is All.
LossLevel GraphColumn::Loss() const {
  if (lost == 0) return LossLevel::None;
  if (lost >= checks) return LossLevel::All;
  return lost * 10 <= checks ? LossLevel::Little : LossLevel::Lot;
}

std::vector<GraphColumn> ColumnsOf(const SeriesHistory& history, std::int64_t from, std::int64_t to,
                                   int width) {
  // A negative width gives no columns; spans are marked after the counts, and Finish runs last.
  Columns columns(from, to, std::max(width, 0));
  AddHours(columns, history.hours);
  AddChecks(columns, history.checks, history.linkDown, to);
  for (const Span& s : SpansOf(history, to)) columns.MarkSpan(s);
  return columns.Finish();
}

}  // namespace kestrelon
