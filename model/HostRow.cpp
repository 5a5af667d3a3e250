/*
 * Turns a host's settings and echo figures into the monitor list's column texts: FormatHostRow
 * fills the settings columns from the host's fields and the alert-kind table, FormatEchoColumns
 * fills the address, round-trip and loss columns, and NumberAtStart reads a leading number back
 * from a text such as "12 min".
 */
#include "model/HostRow.h"

#include <cctype>
#include <cstdio>

#include "model/AlertKinds.h"
#include "model/UserText.h"

namespace kestrelon {
namespace {

std::string Unsigned(std::uint32_t v, const char* unit = nullptr) {
  std::string s = std::to_string(v);
  if (unit) (s += ' ') += unit;
  return s;
}

const char* YesNo(int on) {
  return on != 0 ? KESTRELON_TEXT("HostRow", "Yes") : KESTRELON_TEXT("HostRow", "No");
}

constexpr const char* kMinutes = KESTRELON_TEXT("HostRow", "min");
constexpr const char* kSeconds = KESTRELON_TEXT("HostRow", "sec");
constexpr const char* kBytes = KESTRELON_TEXT("HostRow", "bytes");

}  // namespace

HostRowTexts FormatHostRow(const HostRecord& h) {
  HostRowTexts texts = {h.name,
                        PortText(h),
                        ProtocolText(h),
                        h.description,
                        std::string(),
                        std::string(),
                        Unsigned(static_cast<std::uint32_t>(h.interval), kMinutes),
                        Unsigned(static_cast<std::uint32_t>(h.timeout), kSeconds),
                        Unsigned(static_cast<std::uint32_t>(h.packetSize), kBytes),
                        Unsigned(h.retries)};
  // Each alert kind with a list column writes "Yes" or "No" from the host member its on pointer
  // names; a kind with a negative column is not shown.
  for (const AlertKind& kind : AlertKinds())
    if (kind.listColumn >= 0) texts[static_cast<std::size_t>(kind.listColumn)] = YesNo(h.*kind.on);
  return texts;
}

int NumberAtStart(const std::string& text) {
  long long n = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    n = n * 10 + (c - '0');
    // Reading stops at the first non-digit, or right after the digit that takes n past 2147483647.
    if (n > 0x7fffffff) break;
  }
  return static_cast<int>(n);
}

std::string FormatRtt(std::optional<EchoStats::Rtt> rtt) {
  if (!rtt) return {};
  // For example, 12345 counts give ms = 12.345, which is not below 9.995 but is below 99.95, so
  // one decimal is used and the text is "12.3 ms".
  const double ms = static_cast<double>(rtt->count()) / 1000.0;
  // Decimals chosen on the rounded value, so 9.996 reads "10.0", not "10.00".
  const int decimals = ms < 0.9995 ? 3 : ms < 9.995 ? 2 : ms < 99.95 ? 1 : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%.*f ms", decimals, ms);
  return text;
}

std::string FormatLoss(std::optional<double> percent) {
  if (!percent) return {};
  char text[16];
  // "%.0f" rounds to a whole percent and "%%" prints the sign, so 33.3 reads "33 %".
  std::snprintf(text, sizeof text, "%.0f %%", *percent);
  return text;
}

EchoTexts FormatEchoColumns(const EchoStats& echo) {
  return {echo.address, FormatRtt(echo.last), FormatRtt(echo.Average()),
          FormatLoss(echo.LossPercent())};
}

}  // namespace kestrelon
