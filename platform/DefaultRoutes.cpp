/*
 * Finds default-route gateways by parsing the kernel's route tables as text. Each line is split
 * into whitespace fields, rows that are not a usable default route are skipped, and each gateway
 * is formatted as an address string and added once. DefaultGateways reads both tables from the
 * calling thread's namespace and puts the IPv4 results before the IPv6 ones.
 */
#include "platform/DefaultRoutes.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <sstream>

namespace kestrelon {
namespace {

constexpr unsigned long kRouteUp = 0x1;
constexpr unsigned long kRouteGateway = 0x2;
constexpr unsigned long kRouteReject = 0x200;

bool ParseHex(const std::string& text, unsigned long& value) {
  // At most 8 digits keeps the value within 32 bits, and isxdigit rejects signs and an 0x prefix
  // that stoul would otherwise accept.
  if (text.empty() || text.size() > 8 || !std::all_of(text.begin(), text.end(), ::isxdigit))
    return false;
  value = std::stoul(text, nullptr, 16);
  return true;
}

bool UsableGateway(unsigned long flags) {
  // A route counts only when it is up, goes through a gateway, and is not a reject route.
  return (flags & kRouteUp) && (flags & kRouteGateway) && !(flags & kRouteReject);
}

void AddOnce(std::vector<std::string>& list, std::string address) {
  if (std::find(list.begin(), list.end(), address) == list.end()) list.push_back(std::move(address));
}

// 32 hex digits in network order, as the kernel writes an IPv6 address.
bool ParseIpv6(const std::string& hex, std::array<std::uint8_t, 16>& bytes) {
  if (hex.size() != 32 || !std::all_of(hex.begin(), hex.end(), ::isxdigit)) return false;
  for (std::size_t i = 0; i < 16; ++i)
    bytes[i] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
  return true;
}

std::string ReadFile(const char* path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// /proc/net follows the process's first thread; thread-self follows the
// namespace of the thread that asks, which is where the checks run.
std::string ReadNetFile(const std::string& name) {
  std::string text = ReadFile(("/proc/thread-self/net/" + name).c_str());
  // An empty read, as when thread-self cannot be read, falls back to /proc/net.
  return text.empty() ? ReadFile(("/proc/net/" + name).c_str()) : text;
}

}  // namespace

std::vector<std::string> Ipv4DefaultGateways(std::string_view procNetRoute) {
  std::vector<std::string> gateways;
  std::istringstream lines{std::string(procNetRoute)};
  std::string line;
  std::getline(lines, line);  // the column titles
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string iface, destination, gateway, flagsText, refs, use, metric, mask;
    fields >> iface >> destination >> gateway >> flagsText >> refs >> use >> metric >> mask;
    // These values only stand until parsing; a field that fails to parse skips the whole line.
    unsigned long dest = 1, gw = 0, flags = 0, netmask = 1;
    if (!ParseHex(destination, dest) || !ParseHex(gateway, gw) || !ParseHex(flagsText, flags) ||
        !ParseHex(mask, netmask))
      continue;
    // A default route has destination 0 and mask 0; a gateway of 0 means the route has none.
    if (dest != 0 || netmask != 0 || gw == 0 || !UsableGateway(flags)) continue;
    // The kernel prints the address as the host's own integer of it.
    in_addr address{};
    // The value goes into s_addr unconverted, because the kernel's hex is already its in-memory
    // form; on a little-endian host 0102A8C0 becomes 192.168.2.1.
    address.s_addr = static_cast<std::uint32_t>(gw);
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &address, text, sizeof text)) AddOnce(gateways, text);
  }
  return gateways;
}

std::vector<std::string> Ipv6DefaultGateways(std::string_view procNetIpv6Route) {
  std::vector<std::string> gateways;
  std::istringstream lines{std::string(procNetIpv6Route)};
  std::string line;
  // This table has no title line, so every line is parsed.
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string destination, destLength, source, sourceLength, nextHop, metric, refs, use,
        flagsText, iface;
    fields >> destination >> destLength >> source >> sourceLength >> nextHop >> metric >> refs >>
        use >> flagsText >> iface;
    std::array<std::uint8_t, 16> dest{}, hop{};
    unsigned long flags = 0;
    if (!ParseIpv6(destination, dest) || !ParseIpv6(nextHop, hop) || !ParseHex(flagsText, flags))
      continue;
    const bool anyDest = std::all_of(dest.begin(), dest.end(), [](auto b) { return b == 0; });
    const bool noHop = std::all_of(hop.begin(), hop.end(), [](auto b) { return b == 0; });
    // Only ::/0 with a nonzero next hop counts; destLength is compared as text, so it must read
    // exactly "00".
    if (!anyDest || destLength != "00" || noHop || !UsableGateway(flags)) continue;
    char text[INET6_ADDRSTRLEN] = {};
    if (!::inet_ntop(AF_INET6, hop.data(), text, sizeof text)) continue;
    std::string address = text;
    // fe80::/10 is link-local: first byte 0xfe and the top two bits of the second byte 10. Such an
    // address means something only with its interface, so "%" and the interface name are added, as
    // in fe80::1%eth0.
    if (hop[0] == 0xfe && (hop[1] & 0xc0) == 0x80) address += "%" + iface;
    AddOnce(gateways, std::move(address));
  }
  return gateways;
}

std::vector<std::string> DefaultGateways() {
  std::vector<std::string> gateways = Ipv4DefaultGateways(ReadNetFile("route"));
  // IPv6 gateways are appended after the IPv4 ones.
  for (std::string& gateway : Ipv6DefaultGateways(ReadNetFile("ipv6_route")))
    gateways.push_back(std::move(gateway));
  return gateways;
}

}  // namespace kestrelon
