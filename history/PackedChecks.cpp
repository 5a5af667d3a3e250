#include "history/PackedChecks.h"

#include <algorithm>

#include "model/HostRecord.h"

namespace kestrelon {
namespace {

void AppendVarint(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7f) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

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
  AppendVarint(blob, static_cast<std::uint64_t>(std::clamp<std::int64_t>(check.time - hourStart, 0, kHour - 1)));
  AppendVarint(blob, static_cast<std::uint64_t>(std::max(check.result, 0)));
  AppendVarint(blob, check.rttUs ? static_cast<std::uint64_t>(std::max<std::int64_t>(*check.rttUs, 0)) + 1 : 0);
}

void UnpackChecks(std::string_view blob, std::int64_t hourStart, std::vector<Check>& out) {
  std::uint64_t offset = 0, result = 0, rtt = 0;
  while (ReadVarint(blob, offset) && ReadVarint(blob, result) && ReadVarint(blob, rtt)) {
    Check check{hourStart + static_cast<std::int64_t>(offset), static_cast<int>(result), std::nullopt};
    if (rtt != 0) check.rttUs = static_cast<std::int64_t>(rtt - 1);
    out.push_back(check);
  }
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
    if (health > static_cast<std::uint64_t>(Health::Unknown)) break;
    const std::int64_t start = hourStart + static_cast<std::int64_t>(offset);
    spans.push_back(Span{start, start + static_cast<std::int64_t>(length), static_cast<Health>(health), 1.0});
  }
  return spans;
}

HourSummary Summarise(std::int64_t hourStart, const std::vector<Check>& checks) {
  HourSummary s;
  s.hour = hourStart;
  std::int64_t rttSum = 0;
  for (const Check& c : checks) {
    ++s.checks;
    if (IsFailureStatus(c.result)) ++s.failures;
    if (c.result == HostUnknown) ++s.unknown;
    if (!c.rttUs) continue;
    s.rttMin = s.rttCount ? std::min(s.rttMin, *c.rttUs) : *c.rttUs;
    s.rttMax = s.rttCount ? std::max(s.rttMax, *c.rttUs) : *c.rttUs;
    rttSum += *c.rttUs;
    ++s.rttCount;
  }
  if (s.rttCount) s.rttAvg = rttSum / s.rttCount;
  return s;
}

}  // namespace kestrelon
