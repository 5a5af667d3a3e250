#pragma once

// A small network of its own for the probe tests, in namespaces this test
// process creates and removes (root only):
//
//   client 198.18.0.1 ── router 198.18.0.2 / 198.18.1.1 ── host   198.18.1.2
//          2001:db8::1        2001:db8::2 / 2001:db8:1::1    2001:db8:1::2
//                                         \ 198.18.2.1 ── silent 198.18.2.2
//                                           2001:db8:2::1         2001:db8:2::2
//
// host answers echo and carries the service ports; silent's kernel ignores
// echo requests (a test's own responder answers at 198.18.2.3-4 and
// 2001:db8:2::3-4 there instead); the
// router answers for 198.18.9.0/24 and 2001:db8:9::/48 with "unreachable",
// for 198.18.8.0/24 and 2001:db8:8::/48 with "administratively prohibited",
// and nobody lives at 198.18.1.77 or 2001:db8:1::77. The client has no
// route but to 198.18.0.0/15 and 2001:db8::/32, so nothing it sends can
// leave the lab, name look-ups included.

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/engine/NetnsCommands.h"

namespace kestrelon::test {

inline constexpr const char* kLabHost = "198.18.1.2";
inline constexpr const char* kLabSilent = "198.18.2.2";
inline constexpr const char* kLabNobody = "198.18.1.77";
inline constexpr const char* kLabUnreachable = "198.18.9.5";
inline constexpr const char* kLabRouter = "198.18.0.2";
inline constexpr const char* kLabProhibited = "198.18.8.5";
inline constexpr const char* kLabResponder = "198.18.2.3";
inline constexpr const char* kLabResponderToo = "198.18.2.4";
inline constexpr const char* kLabHost6 = "2001:db8:1::2";
inline constexpr const char* kLabSilent6 = "2001:db8:2::2";
inline constexpr const char* kLabNobody6 = "2001:db8:1::77";
inline constexpr const char* kLabUnreachable6 = "2001:db8:9::5";
inline constexpr const char* kLabProhibited6 = "2001:db8:8::5";
inline constexpr const char* kLabResponder6 = "2001:db8:2::3";
inline constexpr const char* kLabResponderToo6 = "2001:db8:2::4";

class NetnsLab : public NetnsCommands {
 public:
  NetnsLab() : NetnsCommands("kt" + std::to_string(::getpid())) {
    if (::geteuid() != 0) {
      why_ = "needs root to create network namespaces";
      return;
    }
    RemoveAll();
    RemoveLeftovers();
    for (const char* part : {"c", "r", "h", "s"}) {
      if (!Run("ip netns add " + Name(part))) {
        why_ = "cannot create network namespaces (ip netns add failed)";
        return;
      }
      // Without duplicate address detection the link-local addresses that
      // neighbour discovery uses work at once, not a second later.
      Run(Sysctl(part, "net/ipv6/conf/default/accept_dad", "0"));
    }
    const std::vector<std::string> setup = {
        Link("c", "c0", "r", "r0"), Link("r", "r1", "h", "h0"), Link("r", "r2", "s", "s0"),
        In("c", "ip addr add 198.18.0.1/24 dev c0"), In("r", "ip addr add 198.18.0.2/24 dev r0"),
        In("r", "ip addr add 198.18.1.1/24 dev r1"), In("h", "ip addr add 198.18.1.2/24 dev h0"),
        In("r", "ip addr add 198.18.2.1/24 dev r2"), In("s", "ip addr add 198.18.2.2/24 dev s0"),
        Up("c", "c0"), Up("r", "r0"), Up("r", "r1"), Up("r", "r2"), Up("h", "h0"), Up("s", "s0"),
        In("c", "ip route add 198.18.0.0/15 via 198.18.0.2"),
        In("h", "ip route add 198.18.0.0/15 via 198.18.1.1"),
        In("s", "ip route add 198.18.0.0/15 via 198.18.2.1"),
        In("r", "ip route add unreachable 198.18.9.0/24"),
        In("r", "ip route add prohibit 198.18.8.0/24"),
        In("c", "ip -6 addr add 2001:db8::1/64 dev c0 nodad"),
        In("r", "ip -6 addr add 2001:db8::2/64 dev r0 nodad"),
        In("r", "ip -6 addr add 2001:db8:1::1/64 dev r1 nodad"),
        In("h", "ip -6 addr add 2001:db8:1::2/64 dev h0 nodad"),
        In("r", "ip -6 addr add 2001:db8:2::1/64 dev r2 nodad"),
        In("s", "ip -6 addr add 2001:db8:2::2/64 dev s0 nodad"),
        In("s", "ip addr add 198.18.2.3/32 dev s0"), In("s", "ip addr add 198.18.2.4/32 dev s0"),
        In("s", "ip -6 addr add 2001:db8:2::3/128 dev s0 nodad"),
        In("s", "ip -6 addr add 2001:db8:2::4/128 dev s0 nodad"),
        In("c", "ip -6 route add 2001:db8::/32 via 2001:db8::2"),
        In("h", "ip -6 route add 2001:db8::/32 via 2001:db8:1::1"),
        In("s", "ip -6 route add 2001:db8::/32 via 2001:db8:2::1"),
        In("r", "ip -6 route add unreachable 2001:db8:9::/48"),
        In("r", "ip -6 route add prohibit 2001:db8:8::/48"),
        Sysctl("r", "net/ipv4/ip_forward", "1"),
        Sysctl("r", "net/ipv6/conf/all/forwarding", "1"),
        Sysctl("s", "net/ipv4/icmp_echo_ignore_all", "1"),
        Sysctl("s", "net/ipv6/icmp/echo_ignore_all", "1"),
        // Every unreachable report is wanted; the default rate limit drops some.
        Sysctl("r", "net/ipv4/icmp_ratelimit", "0"), Sysctl("h", "net/ipv4/icmp_ratelimit", "0"),
        Sysctl("r", "net/ipv6/icmp/ratelimit", "0"), Sysctl("h", "net/ipv6/icmp/ratelimit", "0"),
    };
    RunSetup(setup);
  }
  ~NetnsLab() { RemoveAll(); }
  NetnsLab(const NetnsLab&) = delete;
  NetnsLab& operator=(const NetnsLab&) = delete;

  // Runs an ip command ("ip addr add ...") inside one of the namespaces.
  bool Exec(const std::string& part, const std::string& command) { return Run(In(part, command)); }

  // Datagram echo sockets in the client namespace for everyone, or none.
  bool OpenPingGroups(bool open) {
    return Run(Sysctl("c", "net/ipv4/ping_group_range", open ? "0 2147483647" : "1 0"));
  }

 private:
  // Namespaces of earlier runs that died before removing theirs.
  static void RemoveLeftovers() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/run/netns", error)) {
      const std::string name = entry.path().filename().string();
      const std::size_t digits = name.find_first_not_of("0123456789", 2);
      if (!name.starts_with("kt") || digits == 2 || digits != name.size() - 1 ||
          std::string("crhs").find(name.back()) == std::string::npos)
        continue;
      if (!std::filesystem::exists("/proc/" + name.substr(2, digits - 2)))
        Run("ip netns del " + name);
    }
  }
  void RemoveAll() {
    for (const char* part : {"c", "r", "h", "s"}) Run("ip netns del " + Name(part));
  }
};

// One lab for the whole test program, made on first use.
inline NetnsLab& SharedLab() {
  static NetnsLab lab;
  return lab;
}

// Moves the calling thread into a lab namespace for its lifetime; threads and
// sockets it creates meanwhile stay there.
class InNamespace {
 public:
  explicit InNamespace(const std::string& name)
      : home_(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)) {
    const int target = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    entered_ = target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
    if (target >= 0) ::close(target);
  }
  ~InNamespace() {
    if (entered_) ::setns(home_, CLONE_NEWNET);
    if (home_ >= 0) ::close(home_);
  }
  InNamespace(const InNamespace&) = delete;
  InNamespace& operator=(const InNamespace&) = delete;
  bool Entered() const { return entered_; }

 private:
  int home_;
  bool entered_ = false;
};

}  // namespace kestrelon::test
