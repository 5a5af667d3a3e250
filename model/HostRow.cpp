#include "model/HostRow.h"

#include <cctype>

namespace kestrelon {
namespace {

std::string Unsigned(std::uint32_t v, const char* unit = nullptr) {
  std::string s = std::to_string(v);
  if (unit) (s += ' ') += unit;
  return s;
}

const char* YesNo(int on) { return on != 0 ? "Yes" : "No"; }

}  // namespace

HostRowTexts FormatHostRow(const HostRecord& h) {
  return {h.name,
          PortText(h),
          ProtocolText(h),
          h.description,
          std::string(),
          std::string(),
          Unsigned(static_cast<std::uint32_t>(h.interval), "min"),
          Unsigned(static_cast<std::uint32_t>(h.timeout), "sec"),
          Unsigned(static_cast<std::uint32_t>(h.packetSize), "bytes"),
          Unsigned(h.retries),
          YesNo(h.audibleAlert),
          YesNo(h.messageAlert),
          YesNo(h.emailAlert),
          YesNo(h.fileAlert)};
}

int NumberAtStart(const std::string& text) {
  long long n = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    n = n * 10 + (c - '0');
    if (n > 0x7fffffff) break;
  }
  return static_cast<int>(n);
}

}  // namespace kestrelon
