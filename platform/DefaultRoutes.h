#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrelon {

// The gateways of the default routes the kernel uses, IPv4 before IPv6, as
// texts an address parser takes ("192.0.2.1", "fe80::1%eth0": a link-local
// gateway names its interface). Rejecting routes ("unreachable", "prohibit")
// carry no gateway and are left out.
std::vector<std::string> Ipv4DefaultGateways(std::string_view procNetRoute);
std::vector<std::string> Ipv6DefaultGateways(std::string_view procNetIpv6Route);

// Both, read from the calling thread's own network namespace.
std::vector<std::string> DefaultGateways();

}  // namespace kestrelon
