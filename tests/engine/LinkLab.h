#pragma once

// The test host's own network, in namespaces this test process creates and
// removes (root only):
//
//   client 198.18.0.1 ─ c0/r0 ─ router 198.18.0.2 / 198.18.1.1 ─ r1/u0 ─ upstream 198.18.1.2
//          2001:db8::1                2001:db8::2                        targets 198.18.2.0/23
//
// The client's default routes lead to the router, which forwards to the
// upstream namespace; the targets are addresses there. Nothing leaves the
// lab: the router and upstream have no route out.

#include <sched.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/engine/NetnsCommands.h"

namespace kestrelon::test {

inline constexpr const char* kLinkRouter = "198.18.0.2";
inline constexpr const char* kLinkUpstream = "198.18.1.2";

class LinkLab : public NetnsCommands {
 public:
  explicit LinkLab(int targets) : NetnsCommands("kl" + std::to_string(::getpid())) {
    if (::geteuid() != 0) {
      why_ = "needs root to create network namespaces";
      return;
    }
    RemoveAll();
    std::vector<std::string> setup;
    for (const char* part : {"c", "r", "u"}) {
      setup.push_back("ip netns add " + Name(part));
      setup.push_back(Sysctl(part, "net/ipv6/conf/default/accept_dad", "0"));
    }
    const std::vector<std::string> links = {
        Link("c", "c0", "r", "r0"), Link("r", "r1", "u", "u0"),
        In("c", "ip addr add 198.18.0.1/24 dev c0"), In("r", "ip addr add 198.18.0.2/24 dev r0"),
        In("r", "ip addr add 198.18.1.1/24 dev r1"), In("u", "ip addr add 198.18.1.2/24 dev u0"),
        In("c", "ip -6 addr add 2001:db8::1/64 dev c0 nodad"),
        In("r", "ip -6 addr add 2001:db8::2/64 dev r0 nodad"),
        Up("c", "c0"), Up("r", "r0"), Up("r", "r1"), Up("u", "u0"),
        In("c", "ip route add default via 198.18.0.2"),
        In("c", "ip -6 route add default via 2001:db8::2"),
        In("r", "ip route add 198.18.2.0/23 via 198.18.1.2"),
        In("u", "ip route add 198.18.0.0/24 via 198.18.1.1"),
        Sysctl("r", "net/ipv4/ip_forward", "1"),
    };
    setup.insert(setup.end(), links.begin(), links.end());
    for (int i = 0; i < targets; ++i) setup.push_back(In("u", "ip addr add " + Target(i) + "/32 dev u0"));
    RunSetup(setup);
  }
  ~LinkLab() { RemoveAll(); }
  LinkLab(const LinkLab&) = delete;
  LinkLab& operator=(const LinkLab&) = delete;

  static std::string Target(int i) {
    return "198.18." + std::to_string(2 + i / 250) + "." + std::to_string(1 + i % 250);
  }

  // The client's own link to its router, and the router's link upstream.
  bool SetClientLink(bool up) { return Run(In("r", "ip link set r0 " + State(up))); }
  // A link set down loses its routes; the route to the targets comes back with it.
  bool SetRouterUplink(bool up) {
    return Run(In("r", "ip link set r1 " + State(up))) &&
           (!up || Run(In("r", "ip route replace 198.18.2.0/23 via 198.18.1.2")));
  }

 private:
  static std::string State(bool up) { return up ? "up" : "down"; }
  void RemoveAll() {
    for (const char* part : {"c", "r", "u"}) Run("ip netns del " + Name(part));
  }
};

}  // namespace kestrelon::test
