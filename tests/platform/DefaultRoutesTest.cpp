/*
 * Tests how the kernel's IPv4 and IPv6 route table text becomes a list of default gateway
 * addresses. Only routes to the zero destination that are up and go via a gateway yield an
 * address. Gateways come in table order with repeats dropped, and an IPv6 link-local gateway
 * carries its interface as a scope suffix.
 */
#include "platform/DefaultRoutes.h"

#include <gtest/gtest.h>

namespace kestrelon {
namespace {

// Prepended to every case, so the parser has to pass over a title line before any route.
const char* kRouteTitles =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

TEST(DefaultRoutes, Ipv4GatewaysOfDefaultRoutesOnly) {
  struct Case {
    const char* name;
    std::string lines;
    std::vector<std::string> gateways;
  };
  // Flags 0003 mark a route as up and via a gateway. The "down or rejects" case drops 0002, which
  // lacks the up bit, and 0203, which adds the reject bit. ppp0's 0001 has no gateway, and
  // space-separated or empty lines are skipped.
  const Case cases[] = {
      {"default via 192.168.1.1", "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
       {"192.168.1.1"}},
      {"a subnet route is no default",
       "eth0\t0001A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
       "eth0\t000012C6\t010012C6\t0003\t0\t0\t0\t0000FFFF\t0\t0\t0\n",
       {}},
      {"two uplinks, the same gateway twice",
       "wlan0\t00000000\t0100000A\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
       "eth0\t00000000\t0102000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
       "eth1\t00000000\t0100000A\t0003\t0\t0\t700\t00000000\t0\t0\t0\n",
       {"10.0.0.1", "10.0.2.1"}},
      {"a route that is down or rejects",
       "eth0\t00000000\t0101A8C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n"
       "*\t00000000\t0101A8C0\t0203\t0\t0\t0\t00000000\t0\t0\t0\n",
       {}},
      {"a default route straight onto a link", "ppp0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n",
       {}},
      {"garbage lines", "eth0 zz 0101A8C0 0003\n\n", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Ipv4DefaultGateways(kRouteTitles + c.lines), c.gateways) << c.name;
}

TEST(DefaultRoutes, Ipv6GatewaysWithTheLinkOfALinkLocalOne) {
  const std::string table =
      // default via fe80::1 dev wlan0
      "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
      "fe800000000000000000000000000001 00000400 00000003 00000000 00000003    wlan0\n"
      // default via 2001:db8::2 dev c0
      "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
      "20010db8000000000000000000000002 00000400 00000003 00000000 00000003       c0\n"
      // a prefix route
      "20010db8000000000000000000000000 40 00000000000000000000000000000000 00 "
      "00000000000000000000000000000000 00000100 00000001 00000000 00000001       c0\n"
      // the kernel's unreachable default on lo
      "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
      "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n";
  // fe80::1 is link-local, so it gets %wlan0, while 2001:db8::2 comes bare. The prefix route and
  // lo's entry name no next hop.
  EXPECT_EQ(Ipv6DefaultGateways(table),
            (std::vector<std::string>{"fe80::1%wlan0", "2001:db8::2"}));
  EXPECT_TRUE(Ipv6DefaultGateways("").empty());
}

}  // namespace
}  // namespace kestrelon
