/*
 * Holds what every way of changing the host list shares: its messages, space and control-character
 * checks, how two hosts are told apart and a new host's values. IdentityOf, IsSameHost and
 * IdentityKey agree: names compare without letter case, port and protocol texts exactly, so equal
 * keys mean the same host.
 */
#include "model/HostListRules.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "model/AlertKinds.h"

namespace kestrelon {

std::string MaxHostsText() {
  return "Unable to add host. The maximum number of hosts is " + std::to_string(kMaxHosts) + ".";
}

std::string RangeText(long long min, long long max) {
  return "Please enter an integer between " + std::to_string(min) + " and " +
         std::to_string(max) + ".";
}

std::string RemoveSpaces(std::string text) {
  std::erase(text, ' ');
  return text;
}

std::string TrimSpaces(const std::string& text) {
  const auto begin = text.find_first_not_of(' ');
  // A text that is empty or all spaces gives an empty text.
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

bool HasControlCharacter(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // C0 controls and DEL are single bytes; only the C1 range needs the two-byte check below.
    if (c < 0x20 || c == 0x7F) return true;
    // U+0080 to U+009F are C2 80 to C2 9F.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
        static_cast<unsigned char>(text[i + 1]) >= 0x80)
      return true;
  }
  return false;
}

HostIdentity IdentityOf(const HostRecord& host) {
  return {host.name, PortText(host), ProtocolText(host)};
}

namespace {
// The cast keeps bytes above 127 from reaching tolower as negative values, which it does not
// accept.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
}  // namespace

bool IsSameHost(const HostIdentity& a, const HostIdentity& b) {
  return std::ranges::equal(a.name, b.name, {}, Lower, Lower) && a.port == b.port &&
         a.protocol == b.protocol;
}

// The name's length first: no name, however odd, runs into the port.
std::string IdentityKey(const HostIdentity& identity) {
  // Name "Web", port "80", protocol "TCP" gives "3:web 80 TCP".
  std::string key = std::to_string(identity.name.size()) + ':';
  std::ranges::transform(identity.name, std::back_inserter(key), Lower);
  return key + ' ' + identity.port + ' ' + identity.protocol;
}

HostRecord NewHostValues(const HostDefaults& defaults) {
  HostRecord host;
  // Interval, port, protocol and service check are fixed here rather than taken from the defaults.
  host.interval = 10;
  host.port = 0;
  host.protocol = Tcp;
  host.verify = 0;
  host.timeout = defaults.timeout;
  host.packetSize = defaults.packetSize;
  host.retries = defaults.retries;
  host.echoes = defaults.echoes;
  host.echoSpacing = defaults.echoSpacing;
  host.slowAbove = defaults.slowAbove;
  host.lossAbove = defaults.lossAbove;
  host.slowChecks = defaults.slowChecks;
  host.addressFamily = defaults.addressFamily;
  // Each alert kind's switch and settings come through the AlertKinds table.
  TakeKindsFromDefaults(defaults, host);
  host.recovery = defaults.recovery;
  return host;
}

}  // namespace kestrelon
