// Checks against real hosts in a network of the test's own namespaces, once
// with each kind of echo socket.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/icmp.h>
#include <netinet/ip.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "engine/Engine.h"
#include "platform/Icmp.h"
#include "tests/engine/EchoResponder.h"
#include "tests/engine/EngineTestFrame.h"
#include "tests/engine/HostsFile.h"
#include "tests/engine/NetnsLab.h"
#include "tests/support/EngineRig.h"

namespace kestrelon {
namespace {

using test::EngineTestFrame;
using test::InNamespace;
using test::NetnsLab;

// Every suite member reaches the network lab through this accessor; the namespaces "h", "s" and
// "c" used below are looked up by name on it.
NetnsLab& Lab() { return test::SharedLab(); }

// A service on every address of the namespace, IPv4 and IPv6.
int BoundSocket(int type, int port) {
  // If socket() fails, fd is -1 and the calls below fail too; bind's failure then returns -1,
  // which LabServices::Ready() reports.
  const int fd = ::socket(AF_INET6, type | SOCK_CLOEXEC, 0);
  sockaddr_in6 at{};
  at.sin6_family = AF_INET6;
  at.sin6_port = htons(static_cast<std::uint16_t>(port));
  at.sin6_addr = in6addr_any;
  // SO_REUSEADDR lets the fixed ports be bound again soon after an earlier run. Clearing
  // IPV6_V6ONLY makes this one IPv6 socket take IPv4 traffic too, so "TCP listener" and "IPv6 TCP
  // listener" reach the same socket on port 7001.
  const int one = 1, zero = 0;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
    ::close(fd);
    return -1;
  }
  // Only the stream socket listens; datagram sockets just need the bind.
  if (type == SOCK_STREAM) ::listen(fd, 16);
  return fd;
}

// Echo requests that arrive at a lab host's address, by data size: a raw
// socket there gets a copy of each, whether the host answers it or not.
class ArrivalCounter {
 public:
  // A raw ICMP socket sees IPv4 echo requests only. The filter's set bits drop ICMP types, so
  // every type except echo request is dropped. The socket is non-blocking, so Drain() stops once
  // the queue is empty.
  explicit ArrivalCounter(const char* address)
      : fd_(::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP)) {
    icmp_filter onlyRequests{~(1u << ICMP_ECHO)};
    ::setsockopt(fd_, SOL_RAW, ICMP_FILTER, &onlyRequests, sizeof onlyRequests);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &at.sin_addr);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at);
  }
  ~ArrivalCounter() { ::close(fd_); }

  // bySize maps an echo's data length to how often it arrived. allDataAA holds while every data
  // byte seen equals kEchoData; with no arrivals it stays true.
  struct Arrivals {
    std::map<std::size_t, int> bySize;
    bool allDataAA = true;
  };
  Arrivals Drain() {
    Arrivals arrivals;
    std::uint8_t packet[2048];
    ssize_t size;
    while ((size = ::recv(fd_, packet, sizeof packet, 0)) > 0) {
      // A raw IPv4 socket gets the IP header as well. Its length is the low nibble of the first
      // byte times 4, then kIcmpHeaderSize follows. A 512-byte probe behind a 20-byte IP header is
      // filed under 512.
      const std::size_t header = static_cast<std::size_t>(packet[0] & 0x0F) * 4 + kIcmpHeaderSize;
      // Packets too short for both headers are skipped and counted nowhere.
      if (static_cast<std::size_t>(size) < header) continue;
      ++arrivals.bySize[static_cast<std::size_t>(size) - header];
      // Once any packet carries another byte, the flag stays false for the rest of the drain.
      arrivals.allDataAA = arrivals.allDataAA &&
          std::all_of(packet + header, packet + size, [](std::uint8_t b) { return b == kEchoData; });
    }
    return arrivals;
  }

 private:
  int fd_;
};

// The late responders wait this long before answering. RoundTripTimesAndLossOfThisRun expects each
// round trip to be at least this, and the average to be under it plus 300 ms.
constexpr auto kResponderDelay = std::chrono::milliseconds(100);
// 7001 and 7003 are bound and answered, 7004 is bound but never read, and 7002 and 7005 are never
// bound, so they are closed.
constexpr int kTcpOpen = 7001, kTcpClosed = 7002, kUdpAnswers = 7003, kUdpSilent = 7004,
              kUdpClosed = 7005;

// The services of the lab host (and a TCP service on the silent one).
class LabServices {
 public:
  // Each InNamespace block enters a namespace for its scope. Sockets made inside it stay in that
  // namespace after the scope ends, so the host's services live in "h" and the silent host's in
  // "s".
  LabServices() {
    {
      InNamespace host(Lab().Name("h"));
      tcp_ = BoundSocket(SOCK_STREAM, kTcpOpen);
      udpAnswers_ = BoundSocket(SOCK_DGRAM, kUdpAnswers);
      udpSilent_ = BoundSocket(SOCK_DGRAM, kUdpSilent);
      hostArrivals_ = std::make_unique<ArrivalCounter>(test::kLabHost);
    }
    {
      InNamespace silent(Lab().Name("s"));
      silentTcp_ = BoundSocket(SOCK_STREAM, kTcpOpen);
      silentArrivals_ = std::make_unique<ArrivalCounter>(test::kLabSilent);
    }
    // Hosts that refuse echo with their own "administratively prohibited",
    // and hosts that answer late.
    const auto add = [&](const char* address, std::chrono::milliseconds delay,
                         std::optional<test::EchoResponder::Error> error) {
      responders_.push_back(
          std::make_unique<test::EchoResponder>(Lab().Name("s"), address, delay, error));
    };
    // The IPv4 and IPv6 responders each refuse echo with an error of their own family. The case
    // table expects Alive for both, so a refusal sent by the host itself counts as an answer.
    add(test::kLabResponder, std::chrono::milliseconds(0), test::EchoResponder::Error{3, 13});
    add(test::kLabResponder6, std::chrono::milliseconds(0), test::EchoResponder::Error{1, 1});
    // Late answerers, IPv4 and IPv6, with no error; only RoundTripTimesAndLossOfThisRun probes
    // them.
    add(test::kLabResponderToo, kResponderDelay, std::nullopt);
    add(test::kLabResponderToo6, kResponderDelay, std::nullopt);
    // Answers every datagram with an empty one.
    responder_ = std::thread([this, fd = udpAnswers_] {
      std::uint8_t buffer[512];
      sockaddr_storage from{};
      socklen_t fromSize = sizeof from;
      while (::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from),
                        &fromSize) >= 0 && !stopping_) {
        ::sendto(fd, buffer, 0, 0, reinterpret_cast<sockaddr*>(&from), fromSize);
        fromSize = sizeof from;
      }
    });
  }
  // stopping_ is set before the shutdown: a woken recvfrom may return 0, which passes the >= 0
  // test, so only the flag ends the loop. The thread is joined before its socket is closed.
  ~LabServices() {
    stopping_ = true;
    ::shutdown(udpAnswers_, SHUT_RDWR);  // wakes the responder
    responder_.join();
    for (int fd : {tcp_, udpAnswers_, udpSilent_, silentTcp_}) ::close(fd);
  }
  // The counters' raw sockets are not checked here; the closed ports are never opened, so there is
  // nothing to check for them.
  bool Ready() const {
    return tcp_ >= 0 && udpAnswers_ >= 0 && udpSilent_ >= 0 && silentTcp_ >= 0 &&
           std::ranges::all_of(responders_, [](const auto& r) { return r->Ready(); });
  }
  ArrivalCounter& HostArrivals() { return *hostArrivals_; }
  ArrivalCounter& SilentArrivals() { return *silentArrivals_; }

 private:
  // Start at -1 so the destructor's close() and Ready() behave the same for sockets that were
  // never bound.
  int tcp_ = -1, udpAnswers_ = -1, udpSilent_ = -1, silentTcp_ = -1;
  std::unique_ptr<ArrivalCounter> hostArrivals_, silentArrivals_;
  std::vector<std::unique_ptr<test::EchoResponder>> responders_;
  // Written by the destructor and read by the responder thread, so it is atomic.
  std::atomic<bool> stopping_{false};
  std::thread responder_;
};

// One host to check and the result it must get. A nonzero verify together with port and protocol
// makes it a service check; the expected log line then names the port. Attempts are retries + 1
// when no answer comes: the silent host with retries 2 gets three requests.
struct ProbeCase {
  const char* label;
  const char* name;
  int verify, port, protocol;
  std::uint32_t retries;
  // The IPv6 cases all share 32: the counters listen only for IPv4, so their sizes never reach a
  // counter.
  int packetSize;  // unique per IPv4 case, so arrivals can be told apart
  int expected;
  const char* logged = nullptr;  // the line's port, protocol and status; none for unknown hosts
  int family = Ipv4Only;
};

// Order matters: AddHost gives positions in table order, and the test reads hosts_.Get(i) against
// kProbeCases[i]. The 512-byte case has retries 3 yet one arrival, because an answered request
// needs no retry. "silent host with a service" also sends one echo and ends NoAnswer with its port
// logged.
const ProbeCase kProbeCases[] = {
    {"answering host, 8 bytes", test::kLabHost, 0, 0, Tcp, 0, 8, Alive,
     "Port: N/A Protocol: N/A Description: answering host, 8 bytes Status: Host is alive"},
    {"answering host, 512 bytes", test::kLabHost, 0, 0, Tcp, 3, 512, Alive,
     "Port: N/A Protocol: N/A Description: answering host, 512 bytes Status: Host is alive"},
    {"silent host, retries 2", test::kLabSilent, 0, 0, Tcp, 2, 20, NoAnswer,
     "Port: N/A Protocol: N/A Description: silent host, retries 2 Status: No answer from host"},
    {"silent host, retries 0", test::kLabSilent, 0, 0, Tcp, 0, 21, NoAnswer,
     "Port: N/A Protocol: N/A Description: silent host, retries 0 Status: No answer from host"},
    {"silent host with a service", test::kLabSilent, 1, kTcpOpen, Tcp, 0, 22, NoAnswer,
     "Port: 7001 Protocol: TCP Description: silent host with a service Status: No answer from host"},
    {"nobody at the address", test::kLabNobody, 0, 0, Tcp, 1, 30, NoAnswer,
     "Port: N/A Protocol: N/A Description: nobody at the address Status: No answer from host"},
    {"router reports unreachable", test::kLabUnreachable, 0, 0, Tcp, 1, 31, NoAnswer,
     "Port: N/A Protocol: N/A Description: router reports unreachable Status: No answer from host"},
    {"router reports prohibited", test::kLabProhibited, 0, 0, Tcp, 1, 32, NoAnswer,
     "Port: N/A Protocol: N/A Description: router reports prohibited Status: No answer from host"},
    {"host refuses echo itself", test::kLabResponder, 0, 0, Tcp, 0, 33, Alive,
     "Port: N/A Protocol: N/A Description: host refuses echo itself Status: Host is alive"},
    {"TCP listener", test::kLabHost, 1, kTcpOpen, Tcp, 0, 40, ServiceOk,
     "Port: 7001 Protocol: TCP Description: TCP listener Status: Service OK"},
    {"closed TCP port", test::kLabHost, 1, kTcpClosed, Tcp, 0, 41, ServiceFailed,
     "Port: 7002 Protocol: TCP Description: closed TCP port Status: Service failed"},
    {"UDP responder (empty answer)", test::kLabHost, 1, kUdpAnswers, Udp, 0, 42, ServiceOk,
     "Port: 7003 Protocol: UDP Description: UDP responder (empty answer) Status: Service OK"},
    {"silent UDP port", test::kLabHost, 1, kUdpSilent, Udp, 0, 43, ServiceFailed,
     "Port: 7004 Protocol: UDP Description: silent UDP port Status: Service failed"},
    {"closed UDP port", test::kLabHost, 1, kUdpClosed, Udp, 0, 44, ServiceFailed,
     "Port: 7005 Protocol: UDP Description: closed UDP port Status: Service failed"},
    {"name that never resolves", "kestrelon-test.invalid", 0, 0, Tcp, 0, 50, HostUnknown},
    {"IPv6 host", test::kLabHost6, 0, 0, Tcp, 0, 32, Alive,
     "Port: N/A Protocol: N/A Description: IPv6 host Status: Host is alive", AnyFamily},
    {"IPv6 silent host", test::kLabSilent6, 0, 0, Tcp, 1, 32, NoAnswer,
     "Port: N/A Protocol: N/A Description: IPv6 silent host Status: No answer from host", Ipv6Only},
    {"IPv6 nobody at the address", test::kLabNobody6, 0, 0, Tcp, 0, 32, NoAnswer,
     "Port: N/A Protocol: N/A Description: IPv6 nobody at the address Status: No answer from host", AnyFamily},
    {"IPv6 router reports unreachable", test::kLabUnreachable6, 0, 0, Tcp, 1, 32, NoAnswer,
     "Port: N/A Protocol: N/A Description: IPv6 router reports unreachable Status: No answer from host", AnyFamily},
    {"IPv6 router reports prohibited", test::kLabProhibited6, 0, 0, Tcp, 1, 32, NoAnswer,
     "Port: N/A Protocol: N/A Description: IPv6 router reports prohibited Status: No answer from host", AnyFamily},
    {"IPv6 host refuses echo itself", test::kLabResponder6, 0, 0, Tcp, 0, 32, Alive,
     "Port: N/A Protocol: N/A Description: IPv6 host refuses echo itself Status: Host is alive", AnyFamily},
    {"IPv6 TCP listener", test::kLabHost6, 1, kTcpOpen, Tcp, 0, 32, ServiceOk,
     "Port: 7001 Protocol: TCP Description: IPv6 TCP listener Status: Service OK", AnyFamily},
    {"IPv6 closed TCP port", test::kLabHost6, 1, kTcpClosed, Tcp, 0, 32, ServiceFailed,
     "Port: 7002 Protocol: TCP Description: IPv6 closed TCP port Status: Service failed", AnyFamily},
    {"IPv6 UDP responder", test::kLabHost6, 1, kUdpAnswers, Udp, 0, 32, ServiceOk,
     "Port: 7003 Protocol: UDP Description: IPv6 UDP responder Status: Service OK", AnyFamily},
    {"IPv6 silent UDP port", test::kLabHost6, 1, kUdpSilent, Udp, 0, 32, ServiceFailed,
     "Port: 7004 Protocol: UDP Description: IPv6 silent UDP port Status: Service failed", AnyFamily},
};

// A quarter of a second stands for each second of a probe's waits, and no
// check may take longer than the guard: a regression that waits for every
// retry, or for ever, costs seconds.
constexpr std::chrono::milliseconds kProbeSecond{250};
// The upper bound for WaitIdle and WaitFor; a probe that waits for ever fails here instead of
// hanging.
constexpr std::chrono::seconds kGuard{10};

// Every test runs once per IcmpKind from the instantiation at the end of the file.
class ProbeTest : public ::testing::TestWithParam<IcmpKind>,
                  protected test::EngineRig<EngineTestFrame> {
 protected:
  // Services are made only with a ready lab; otherwise SetUp skips before services_ is used, so
  // the null pointer is never dereferenced.
  static void SetUpTestSuite() {
    if (Lab().Ready()) services_ = new LabServices;
  }
  static void TearDownTestSuite() {
    delete services_;
    services_ = nullptr;
  }
  // Order: skip without a lab, allow or forbid datagram echo sockets to match the parameter, and
  // confirm from "c" that OpenIcmpSocket yields that kind. Then build the engine while "c" is
  // still in scope, and drain arrivals left by earlier tests.
  void SetUp() override {
    if (!Lab().Ready()) GTEST_SKIP() << "no test network: " << Lab().Why();
    ASSERT_TRUE(services_->Ready());
    ASSERT_TRUE(Lab().OpenPingGroups(GetParam() == IcmpKind::Datagram));
    InNamespace client(Lab().Name("c"));
    ASSERT_TRUE(client.Entered());
    // The probe socket is closed at once; only its kind matters.
    const IcmpSocket probe = OpenIcmpSocket();
    ASSERT_GE(probe.fd, 0);
    ::close(probe.fd);
    ASSERT_EQ(probe.kind, GetParam()) << "the engine would use the other kind of socket";
    engine_ = std::make_unique<Engine>(Context(nullptr, kProbeSecond));
    services_->HostArrivals().Drain();
    services_->SilentArrivals().Drain();
  }
  // engine_ is empty when SetUp skipped or failed before making it.
  void TearDown() override {
    if (engine_) engine_->Shutdown();
  }

  // timeout and interval are 1 for every host. ShutdownWithChecksInFlightEndsThemUnrecorded raises
  // timeout afterwards to keep its checks running.
  int AddHost(const ProbeCase& c) {
    HostRecord host;
    host.name = c.name;
    host.description = c.label;
    host.addressFamily = c.family;
    host.verify = c.verify;
    host.port = c.port;
    host.protocol = c.protocol;
    host.retries = c.retries;
    host.packetSize = c.packetSize;
    host.timeout = 1;
    host.interval = 1;
    return EngineRig::AddHost(host);
  }
  std::string LogText() const { return test::FileText(log_.Path()); }

  // One LabServices for the suite, created in SetUpTestSuite and deleted in TearDownTestSuite.
  static LabServices* services_;
  std::unique_ptr<Engine> engine_;
};

LabServices* ProbeTest::services_ = nullptr;

// All cases run at once, so checks overlap. Each host must post exactly Verifying and then its
// result. Its log line must end with the case's logged text after " Host: <name> ", or be absent
// for the unknown name.
TEST_P(ProbeTest, EachHostGetsTheResultOfItsProbe) {
  for (const ProbeCase& c : kProbeCases) engine_->StartCheck(AddHost(c));
  ASSERT_TRUE(test::WaitIdle(*engine_, kGuard));

  const std::string log = LogText();
  for (int i = 0; i < static_cast<int>(std::size(kProbeCases)); ++i) {
    const ProbeCase& c = kProbeCases[i];
    SCOPED_TRACE(c.label);
    const HostRecord host = hosts_.Get(i);
    EXPECT_EQ(host.status, c.expected);
    EXPECT_FALSE(host.since.empty());
    EXPECT_FALSE(host.checkStarted.empty());
    EXPECT_EQ(frame_.HostStatuses(i), (std::vector<int>{Verifying, c.expected}));
    const std::string hostPart = " Host: " + std::string(c.name) + " ";
    if (c.logged)
      EXPECT_NE(log.find(hostPart + c.logged + "\n"), std::string::npos) << log;
    else
      EXPECT_EQ(log.find(hostPart), std::string::npos) << log;
  }
  EXPECT_EQ(frame_.Icons().back(), IDI_HOST_FAILED);
  EXPECT_EQ(frame_.Beeps(), 1);  // the unknown name, while monitoring

  // What reached the hosts: one request per attempt, all data 0xAA.
  const auto atHost = services_->HostArrivals().Drain();
  // Only the lab host and the silent host are counted. Checks of other addresses and every IPv6
  // probe reach neither counter.
  const auto atSilent = services_->SilentArrivals().Drain();
  EXPECT_TRUE(atHost.allDataAA);
  EXPECT_TRUE(atSilent.allDataAA);
  // Each service case (40 to 44) sent one echo before its service check.
  EXPECT_EQ(atHost.bySize, (std::map<std::size_t, int>{
                               {8, 1}, {512, 1}, {40, 1}, {41, 1}, {42, 1}, {43, 1}, {44, 1}}));
  // Size 20 arrived three times: retries 2 gives three attempts.
  EXPECT_EQ(atSilent.bySize, (std::map<std::size_t, int>{{20, 3}, {21, 1}, {22, 1}}));
}

// Two rounds give each answering host two samples. The silent host has retries 1, so each of its
// checks sends two requests and none is answered.
TEST_P(ProbeTest, RoundTripTimesAndLossOfThisRun) {
  const int late = AddHost({"late", test::kLabResponderToo, 0, 0, Tcp, 0, 63, Alive});
  const int late6 = AddHost({"late", test::kLabResponderToo6, 0, 0, Tcp, 0, 63, Alive});
  const int silent = AddHost({"silent", test::kLabSilent, 0, 0, Tcp, 1, 64, NoAnswer});
  for (int round = 0; round < 2; ++round) {
    for (int position : {late, late6, silent}) engine_->StartCheck(position);
    // No guard is passed, so WaitIdle uses its own default.
    ASSERT_TRUE(test::WaitIdle(*engine_));
  }

  for (int position : {late, late6}) {
    const EchoStats answered = hosts_.Get(position).echo;
    SCOPED_TRACE(answered.address);
    EXPECT_EQ(answered.address, position == late ? test::kLabResponderToo
                                                 : test::kLabResponderToo6);
    EXPECT_EQ(answered.window.size(), 2u);
    EXPECT_EQ(answered.LossPercent(), 0.0);
    ASSERT_TRUE(answered.last && answered.Average());
    // At least the responder's delay, and not much more: the loop is idle.
    EXPECT_GE(*answered.last, kResponderDelay);
    EXPECT_GE(*answered.Average(), kResponderDelay);
    EXPECT_LT(*answered.Average(), kResponderDelay + std::chrono::milliseconds(300));
  }

  const EchoStats lost = hosts_.Get(silent).echo;
  EXPECT_EQ(lost.address, test::kLabSilent);
  EXPECT_EQ(lost.lastCheck.sent, 2u) << "two attempts per check";
  EXPECT_EQ(lost.LossPercent(), 100.0);
  EXPECT_FALSE(lost.last || lost.Average());
}

// A new engine is made inside WithHostsFile so its lookups see the hosts file written into "c";
// engine_ from SetUp is not used. "six" has only an IPv6 address, so asking for IPv4 gives
// HostUnknown and an empty echo address.
TEST_P(ProbeTest, NamesFollowTheirHostsIpVersion) {
  // "both" has a silent IPv4 address and an answering IPv6 one.
  const std::string hostsFile = std::string(test::kLabSilent) + " both.kestrelon.test\n" +
                                test::kLabHost6 + " both.kestrelon.test six.kestrelon.test\n";
  struct Case {
    const char* name;
    int family;
    int expected;
    const char* address;
  };
  const Case cases[] = {
      {"both.kestrelon.test", Ipv4Only, NoAnswer, test::kLabSilent},
      {"both.kestrelon.test", Ipv6Only, Alive, test::kLabHost6},
      {"six.kestrelon.test", AnyFamily, Alive, test::kLabHost6},
      {"six.kestrelon.test", Ipv6Only, Alive, test::kLabHost6},
      {"six.kestrelon.test", Ipv4Only, HostUnknown, ""},
  };
  for (const Case& c : cases) {
    // The name doubles as the label. Clearing the description afterwards leaves it out of the log
    // line that the final check looks for.
    const int position = AddHost({c.name, c.name, 0, 0, Tcp, 0, 65, c.expected, nullptr, c.family});
    hosts_.Edit([&](HostTable::Records& records, int) { records[position].description = ""; });
  }
  // The extra AnyFamily host at position size(cases) has both addresses; which one it gets is left
  // to the resolver.
  AddHost({"both.kestrelon.test", "both.kestrelon.test", 0, 0, Tcp, 0, 65, Alive, nullptr, AnyFamily});
  ASSERT_TRUE(test::WithHostsFile(Lab().Name("c"), hostsFile, [&] {
    Engine engine(Context());
    for (int i = 0; i < hosts_.Count(); ++i) engine.StartCheck(i);
    EXPECT_TRUE(test::WaitIdle(engine));
  })) << "needs a private mount namespace";

  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    SCOPED_TRACE(std::string(cases[i].name) + " family " + std::to_string(cases[i].family));
    EXPECT_EQ(hosts_.Get(i).status, cases[i].expected);
    EXPECT_EQ(hosts_.Get(i).echo.address, cases[i].address);
  }
  // Any: whichever family the resolver puts first, and the check follows it.
  const HostRecord any = hosts_.Get(static_cast<int>(std::size(cases)));
  // The silent IPv4 address gives NoAnswer and the IPv6 one Alive, so the status must match the
  // address used.
  EXPECT_EQ(any.status, any.echo.address == test::kLabHost6 ? Alive : NoAnswer);
  EXPECT_NE(LogText().find("Host: six.kestrelon.test Port: N/A"), std::string::npos)
      << "the log names the host as typed";
}

// The second start comes after the first posted Verifying. Both checks probe, giving two size-60
// arrivals, but only one result is recorded: one NoAnswer status and exactly one log line, since
// find equals rfind.
TEST_P(ProbeTest, OverlappingChecksOfOneHostRecordOnce) {
  const int position = AddHost({"overlap", test::kLabSilent, 0, 0, Tcp, 0, 60, NoAnswer});
  engine_->StartCheck(position);
  ASSERT_TRUE(test::WaitFor([&] { return frame_.HostStatuses(position).size() == 1; }, kGuard));
  engine_->StartCheck(position);
  ASSERT_TRUE(test::WaitIdle(*engine_, kGuard));

  EXPECT_EQ(frame_.HostStatuses(position), (std::vector<int>{Verifying, Verifying, NoAnswer}));
  const std::string log = LogText();
  EXPECT_NE(log.find("Status: No answer from host"), std::string::npos);
  EXPECT_EQ(log.find("Status: No answer from host"), log.rfind("Status: No answer from host"));
  EXPECT_EQ(services_->SilentArrivals().Drain().bySize[60], 2);
}

// The name changes while the check runs. The result is dropped: the status stays Verifying,
// nothing is logged, and no icon is set.
TEST_P(ProbeTest, NameEditedDuringTheCheckDropsItsResult) {
  const int position = AddHost({"edited", test::kLabSilent, 0, 0, Tcp, 0, 61, NoAnswer});
  engine_->StartCheck(position);
  ASSERT_TRUE(test::WaitFor([&] { return frame_.HostStatuses(position).size() == 1; }, kGuard));
  hosts_.Edit([&](HostTable::Records& records, int) { records[position].name = test::kLabHost; });
  ASSERT_TRUE(test::WaitIdle(*engine_, kGuard));

  EXPECT_EQ(hosts_.Get(position).status, Verifying);
  EXPECT_EQ(frame_.HostStatuses(position), std::vector<int>{Verifying});
  EXPECT_EQ(LogText().find("Time:"), std::string::npos);
  EXPECT_TRUE(frame_.Icons().empty());
}

// With monitoring off mid-check, the result is still recorded and logged, but the failure counter
// stays 0 and no icon is posted.
TEST_P(ProbeTest, MonitoringStoppedMidCheckRecordsAndLogsButLeavesTheIcon) {
  const int position = AddHost({"stopped", test::kLabSilent, 0, 0, Tcp, 0, 62, NoAnswer});
  engine_->StartCheck(position);
  ASSERT_TRUE(test::WaitFor([&] { return frame_.HostStatuses(position).size() == 1; }, kGuard));
  monitoring_ = 0;
  ASSERT_TRUE(test::WaitIdle(*engine_, kGuard));

  const HostRecord host = hosts_.Get(position);
  EXPECT_EQ(host.status, NoAnswer);
  EXPECT_EQ(host.counters.failures, 0u);  // no alerts while stopped
  EXPECT_EQ(frame_.HostStatuses(position), (std::vector<int>{Verifying, NoAnswer}));
  EXPECT_NE(LogText().find("Status: No answer from host"), std::string::npos);
  EXPECT_TRUE(frame_.Icons().empty());
}

// The icon turns to running only after the second host is also checked and good, and
// WM_PROGRAM_STATUS is posted once.
TEST_P(ProbeTest, AllHostsGoodTurnsTheIconBackToRunning) {
  AddHost({"first", test::kLabHost, 0, 0, Tcp, 0, 8, Alive});
  AddHost({"second", "127.0.0.1", 0, 0, Tcp, 0, 8, Alive});
  engine_->StartCheck(0);
  ASSERT_TRUE(test::WaitIdle(*engine_, kGuard));
  EXPECT_TRUE(frame_.Icons().empty()) << "the second host is not checked yet";
  engine_->StartCheck(1);
  ASSERT_TRUE(test::WaitIdle(*engine_, kGuard));
  EXPECT_EQ(frame_.Icons(), std::vector<int>{IDI_MONITOR_RUNNING});
  const auto posts = frame_.Posts();
  const auto program =
      std::count(posts.begin(), posts.end(), EngineTestFrame::Post{WM_PROGRAM_STATUS, 0, 0});
  EXPECT_EQ(program, 1);
}

// The 200 service checks to the silent host have 5 retries and timeout 20, so they are still
// running when Shutdown comes. Position 200 is a name that never resolves. Waiting for 199's
// Verifying means every check has started.
TEST_P(ProbeTest, ShutdownWithChecksInFlightEndsThemUnrecorded) {
  for (int i = 0; i < 200; ++i) {
    const int position = AddHost({"in flight", test::kLabSilent, 1, kTcpOpen, Tcp, 5, 70, NoAnswer});
    hosts_.Edit([&](HostTable::Records& records, int) { records[position].timeout = 20; });
    engine_->StartCheck(position);
  }
  AddHost({"resolving", "kestrelon-test.invalid", 0, 0, Tcp, 0, 8, HostUnknown});
  engine_->StartCheck(200);
  ASSERT_TRUE(test::WaitFor([&] { return frame_.HostStatuses(199).size() == 1; }, kGuard));
  engine_->Shutdown();

  // Nothing may be posted after Shutdown returns. The hosts stay Verifying and no log line is
  // written.
  const auto postsAfterShutdown = frame_.Posts().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(frame_.Posts().size(), postsAfterShutdown);
  EXPECT_EQ(engine_->ChecksRunning(), 0);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(hosts_.Get(i).status, Verifying);
  EXPECT_EQ(LogText().find("Time:"), std::string::npos);
  engine_->StartCheck(0);  // ignored once shut down
  EXPECT_EQ(engine_->ChecksRunning(), 0);
}

// The name generator makes the parameter readable in test names, as Datagram or Raw.
INSTANTIATE_TEST_SUITE_P(BothSocketKinds, ProbeTest,
                         ::testing::Values(IcmpKind::Datagram, IcmpKind::Raw),
                         [](const auto& info) {
                           return info.param == IcmpKind::Datagram ? "Datagram" : "Raw";
                         });

}  // namespace
}  // namespace kestrelon
