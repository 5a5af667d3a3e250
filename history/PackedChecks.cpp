/*
 * Encodes the checks, echo figures and spans of one hour as runs of base-128 varints, decodes them
 * while dropping a damaged tail, and sums an hour's checks into a summary with nearest-rank
 * percentiles. Checks and their echo figures go in two blobs that line up entry for entry.
 * UnpackEchoes needs the checks already unpacked, since min and max are stored relative to each
 * check's round trip.
 */
#include "history/PackedChecks.h"

#include <algorithm>

#include "history/HistoryFigures.h"
#include "model/HostRecord.h"

namespace kestrelon {
namespace {

// Echoes with retries stay far below this.
constexpr std::uint64_t kMaxPackedEchoes = 1000;

// Seven bits a byte, lowest first, with the top bit set on every byte but the last: 300 becomes
// 0xAC 0x02.
void AppendVarint(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7f) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

// Fails when the input ends mid-number or after ten bytes without a last byte; either way the
// bytes read stay consumed.
bool ReadVarint(std::string_view& in, std::uint64_t& value) {
  value = 0;
  for (int shift = 0; shift < 64 && !in.empty(); shift += 7) {
    const auto byte = static_cast<unsigned char>(in.front());
    in.remove_prefix(1);
    value |= std::uint64_t(byte & 0x7f) << shift;
    if (!(byte & 0x80)) return true;
  }
  return false;
}

}  // namespace

void AppendPackedCheck(std::string& blob, std::int64_t hourStart, const Check& check) {
  // Offsets are clamped into the hour, so a check stamped outside it lands on its first or last
  // second; negative results and round trips are stored as 0, and 1500 us is stored as 1501.
  AppendVarint(blob, static_cast<std::uint64_t>(std::clamp<std::int64_t>(check.time - hourStart, 0, kHour - 1)));
  AppendVarint(blob, static_cast<std::uint64_t>(std::max(check.result, 0)));
  AppendVarint(blob, check.rttUs ? static_cast<std::uint64_t>(std::max<std::int64_t>(*check.rttUs, 0)) + 1 : 0);
}

void UnpackChecks(std::string_view blob, std::int64_t hourStart, std::vector<Check>& out) {
  std::uint64_t offset = 0, result = 0, rtt = 0;
  // Stops at the first entry missing any of its three numbers, which is how a damaged tail is
  // dropped.
  while (ReadVarint(blob, offset) && ReadVarint(blob, result) && ReadVarint(blob, rtt)) {
    Check check{hourStart + static_cast<std::int64_t>(offset), static_cast<int>(result), std::nullopt};
    if (rtt != 0) check.rttUs = static_cast<std::int64_t>(rtt - 1);
    out.push_back(check);
  }
}

void AppendPackedEchoes(std::string& blob, const Check& check) {
  const std::optional<EchoSpread>& e = check.echoes;
  // A single zero byte stands for a check without figures, keeping the entries aligned with the
  // checks.
  if (!e || e->sent <= 0) {
    blob.push_back(0);
    return;
  }
  AppendVarint(blob, static_cast<std::uint64_t>(e->sent));
  AppendVarint(blob, static_cast<std::uint64_t>(std::max(e->received, 0)));
  // With no answer there is no spread to store, and the reader expects none after a zero received.
  if (e->received <= 0) return;
  const std::int64_t median = check.rttUs.value_or(0);
  const auto distance = [](std::int64_t a, std::int64_t b) {
    return static_cast<std::uint64_t>(std::max<std::int64_t>(a - b, 0));
  };
  // Stored as distances from the median, clamped at zero: median 20000, min 18500 and max 26000
  // give 1500 and 6000.
  AppendVarint(blob, e->minUs ? distance(median, *e->minUs) : 0);
  AppendVarint(blob, e->maxUs ? distance(*e->maxUs, median) : 0);
  AppendVarint(blob, e->jitterUs ? static_cast<std::uint64_t>(std::max<std::int64_t>(*e->jitterUs, 0)) + 1 : 0);
}

void UnpackEchoes(std::string_view blob, std::span<Check> checks) {
  std::vector<std::optional<EchoSpread>> figures;
  std::uint64_t sent = 0, received = 0, below = 0, above = 0, jitter = 0;
  while (!blob.empty()) {
    if (!ReadVarint(blob, sent)) return;
    if (sent == 0) {
      figures.emplace_back();
      continue;
    }
    // More than a check ever sends, or answers to more than were sent: damage.
    if (sent > kMaxPackedEchoes || !ReadVarint(blob, received) || received > sent) return;
    EchoSpread e{static_cast<int>(sent), static_cast<int>(received)};
    if (received > 0) {
      if (!ReadVarint(blob, below) || !ReadVarint(blob, above) || !ReadVarint(blob, jitter)) return;
      const std::size_t at = figures.size();
      const std::int64_t median = at < checks.size() ? checks[at].rttUs.value_or(0) : 0;
      e.minUs = median - static_cast<std::int64_t>(below);
      e.maxUs = median + static_cast<std::int64_t>(above);
      if (jitter) e.jitterUs = static_cast<std::int64_t>(jitter - 1);
    }
    figures.push_back(e);
  }
  // A count that differs means the blob does not belong to these checks, so none gets figures; the
  // early returns on damage leave the checks untouched too.
  if (figures.size() != checks.size()) return;
  for (std::size_t i = 0; i < checks.size(); ++i) checks[i].echoes = figures[i];
}

std::string PackSpans(std::int64_t hourStart, const std::vector<Span>& spans) {
  std::string blob;
  for (const Span& s : spans) {
    AppendVarint(blob, static_cast<std::uint64_t>(std::max<std::int64_t>(s.start - hourStart, 0)));
    AppendVarint(blob, static_cast<std::uint64_t>(std::max<std::int64_t>(s.end - s.start, 0)));
    AppendVarint(blob, static_cast<std::uint64_t>(s.health));
  }
  return blob;
}

std::vector<Span> UnpackSpans(std::string_view blob, std::int64_t hourStart) {
  std::vector<Span> spans;
  std::uint64_t offset = 0, length = 0, health = 0;
  while (ReadVarint(blob, offset) && ReadVarint(blob, length) && ReadVarint(blob, health)) {
    // A health above Unknown cannot be valid, so it ends the read as damage.
    if (health > static_cast<std::uint64_t>(Health::Unknown)) break;
    const std::int64_t start = hourStart + static_cast<std::int64_t>(offset);
    spans.push_back(Span{start, start + static_cast<std::int64_t>(length), static_cast<Health>(health), 1.0});
  }
  return spans;
}

std::int64_t NearestRank(const std::vector<std::int64_t>& sorted, int percent) {
  // The rank is the ceiling of n times percent over 100, at least 1: ten values at 90 percent give
  // (900 + 99) / 100 = 9, the ninth smallest. The vector must not be empty.
  const std::size_t rank = (sorted.size() * static_cast<std::size_t>(percent) + 99) / 100;
  return sorted[std::max<std::size_t>(rank, 1) - 1];
}

HourSummary Summarise(std::int64_t hourStart, const std::vector<Check>& checks) {
  HourSummary s;
  s.hour = hourStart;
  std::int64_t rttSum = 0;
  std::vector<std::int64_t> rtts;
  for (const Check& c : checks) {
    ++s.checks;
    if (IsFailureStatus(c.result)) ++s.failures;
    if (c.result == HostUnknown) ++s.unknown;
    const EchoSpread echoes = EchoesOf(c);
    s.echoSent += echoes.sent;
    s.echoReceived += echoes.received;
    if (!c.rttUs) continue;
    rtts.push_back(*c.rttUs);
    // The first round trip seeds min and max, since rttCount is still zero then.
    s.rttMin = s.rttCount ? std::min(s.rttMin, *c.rttUs) : *c.rttUs;
    s.rttMax = s.rttCount ? std::max(s.rttMax, *c.rttUs) : *c.rttUs;
    rttSum += *c.rttUs;
    ++s.rttCount;
  }
  // Integer division, so the average rounds toward zero.
  if (s.rttCount) s.rttAvg = rttSum / s.rttCount;
  if (!rtts.empty()) {
    std::sort(rtts.begin(), rtts.end());
    s.rttMedian = NearestRank(rtts, 50);
    s.rttP10 = NearestRank(rtts, 10);
    s.rttP90 = NearestRank(rtts, 90);
  }
  return s;
}

}  // namespace kestrelon
