// Name resolution on the pool, and what never goes there.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/use_future.hpp>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/Resolver.h"
#include "model/HostRecord.h"
#include "tests/engine/HostsFile.h"
#include "tests/engine/NetnsLab.h"

namespace kestrelon {
namespace {

std::string Text(const std::optional<Resolver::Address>& address) {
  // A failed look-up prints as "unknown", so results compare as plain strings.
  return address ? address->to_string() : "unknown";
}

// A look-up the test holds until it lets it go; shared with pool threads
// that may outlive the test.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  // Look-ups currently blocked in the gate, counted under the mutex so WaitEntered can wait for
  // them.
  int entered = 0;
  // Atomic because it is incremented without the mutex, from whichever pool thread runs the
  // look-up.
  std::atomic<int> lookups{0};

  void Open() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
  void WaitEntered(int count) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return entered >= count; });
  }
};

Resolver::Lookup FakeLookup(std::shared_ptr<Gate> gate) {
  // The lambda holds its own shared_ptr to the gate, so a pool thread still stuck here after the
  // test ends keeps the gate alive.
  return [gate](const std::string& name, int family) -> std::optional<Resolver::Address> {
    ++gate->lookups;
    // Only names starting with "slow" block, and they stay blocked until Open. Every other name
    // returns at once.
    if (name.starts_with("slow")) {
      std::unique_lock lock(gate->mutex);
      ++gate->entered;
      gate->changed.notify_all();
      gate->changed.wait(lock, [&] { return gate->open; });
    }
    if (name == "missing") return std::nullopt;
    // The family check comes before the name check, so any name except "missing" gets the same
    // IPv6 answer when only IPv6 is asked for.
    if (family == Ipv6Only) return Resolver::ParseLiteral("2001:db8::6");
    return Resolver::ParseLiteral(name == "alpha" ? "198.18.5.5" : "198.18.6.6");
  };
}

class ResolverTest : public ::testing::Test {
 protected:
  // thread_ is the last member, so it starts only after io_ and the work guard exist. The guard
  // keeps run() from returning while no work is queued.
  ResolverTest() : thread_([this] { io_.run(); }) {}
  ~ResolverTest() override { StopIo(); }

  // Releasing the guard and stopping io_ ends run(). The joinable check lets the tests call this
  // before the destructor calls it again.
  void StopIo() {
    work_.reset();
    io_.stop();
    if (thread_.joinable()) thread_.join();
  }
  std::future<std::optional<Resolver::Address>> Resolve(Resolver& resolver, std::string name,
                                                        int family = Ipv4Only) {
    // use_future lets the test thread block on a result that is produced on the io thread.
    return asio::co_spawn(io_, resolver.Resolve(std::move(name), family), asio::use_future);
  }

  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_{io_.get_executor()};
  std::thread thread_;
};

TEST_F(ResolverTest, LiteralAddressesNeverReachTheLookup) {
  Resolver resolver(io_, FakeLookup(gate_));
  const char* literals[] = {"198.18.1.2", "127.0.0.1", "10.0.0.1", "255.255.255.255",
                            "2001:db8::1", "::1", "::ffff:198.18.1.2"};
  for (int family : {AnyFamily, Ipv4Only, Ipv6Only}) {
    for (const char* address : literals)
      EXPECT_EQ(Text(Resolve(resolver, address, family).get()), address);
  }
  // The zone suffix is kept as the IPv6 scope ID; here "lo" gives 1.
  const auto zoned = Resolve(resolver, "fe80::1%lo").get();
  ASSERT_TRUE(zoned && zoned->is_v6());
  EXPECT_EQ(zoned->to_v6().scope_id(), 1u) << "the zone names the loopback interface";
  // Zero look-ups across all 22 resolutions shows that literals never reach the pool.
  EXPECT_EQ(gate_->lookups.load(), 0);
  StopIo();
}

TEST_F(ResolverTest, NamesAreLookedUpOnThePool) {
  Resolver resolver(io_, FakeLookup(gate_));
  EXPECT_EQ(Text(Resolve(resolver, "alpha").get()), "198.18.5.5");
  EXPECT_EQ(Text(Resolve(resolver, "missing").get()), "unknown");
  // "10.1" does not count as an address literal, so it goes to the look-up and gets its fallback
  // answer.
  EXPECT_EQ(Text(Resolve(resolver, "10.1").get()), "198.18.6.6") << "not a dotted address";
  EXPECT_EQ(Text(Resolve(resolver, "2001:db8::1::2").get()), "198.18.6.6") << "not IPv6 either";
  EXPECT_EQ(Text(Resolve(resolver, "beta", Ipv6Only).get()), "2001:db8::6") << "family passed on";
  // Each of the five names above reached the look-up exactly once.
  EXPECT_EQ(gate_->lookups.load(), 5);
  StopIo();
}

TEST_F(ResolverTest, SlowLookupHoldsNoOtherName) {
  // Two pool threads: "slow.example" holds one while "alpha" must finish on the other.
  Resolver resolver(io_, FakeLookup(gate_), 2);
  auto slow = Resolve(resolver, "slow.example");
  gate_->WaitEntered(1);
  EXPECT_EQ(Text(Resolve(resolver, "alpha").get()), "198.18.5.5");
  // A zero wait that times out confirms the slow look-up is still blocked after "alpha" was
  // answered.
  EXPECT_EQ(slow.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  gate_->Open();
  EXPECT_EQ(Text(slow.get()), "198.18.6.6");
  StopIo();
}

TEST_F(ResolverTest, CancelledWaitEndsAtOnceAndStopLeavesAStuckLookupBehind) {
  // A single pool thread, which the "slow.one" look-up keeps busy until the gate opens.
  Resolver resolver(io_, FakeLookup(gate_), 1);
  asio::cancellation_signal cancel;
  auto waiting = asio::co_spawn(io_, resolver.Resolve("slow.one", AnyFamily),
                                asio::bind_cancellation_slot(cancel.slot(), asio::use_future));
  gate_->WaitEntered(1);
  // The signal is emitted from a handler on the io thread, the thread the coroutine runs on, not
  // from the test thread.
  asio::post(io_, [&] { cancel.emit(asio::cancellation_type::terminal); });
  EXPECT_THROW(waiting.get(), std::system_error);

  StopIo();
  resolver.Stop();  // returns although its one thread is still inside a look-up
  // Opening the gate only after Stop lets the stuck pool thread finish. The thread still owns the
  // gate through the lambda's shared_ptr.
  gate_->Open();
}

TEST(SystemLookup, ResolvesLocalNamesAndRefusesInvalidOnes) {
  test::NetnsLab& lab = test::SharedLab();
  if (!lab.Ready()) GTEST_SKIP() << "no test network: " << lab.Why();
  // Inside the lab a DNS query cannot leave the machine.
  test::InNamespace client(lab.Name("c"));
  ASSERT_TRUE(client.Entered());
  EXPECT_EQ(Text(Resolver::SystemLookup("localhost", Ipv4Only)), "127.0.0.1");
  EXPECT_EQ(Text(Resolver::SystemLookup("kestrelon-test.invalid", AnyFamily)), "unknown");
}

TEST(SystemLookup, EachIpVersionPicksItsFamilyOfAName) {
  test::NetnsLab& lab = test::SharedLab();
  if (!lab.Ready()) GTEST_SKIP() << "no test network: " << lab.Why();
  const std::string hosts =
      "198.18.1.2 both.kestrelon.test\n2001:db8:1::2 both.kestrelon.test\n"
      "2001:db8:1::2 six.kestrelon.test\n198.18.1.2 four.kestrelon.test\n";
  struct Case {
    const char* name;
    int family;
    std::vector<std::string> expected;  // any of these
  };
  // An AnyFamily query of a name with both families may return either address. A single-family
  // query of a name lacking that family must return nothing.
  const Case cases[] = {
      {"both.kestrelon.test", AnyFamily, {"198.18.1.2", "2001:db8:1::2"}},
      {"both.kestrelon.test", Ipv4Only, {"198.18.1.2"}},
      {"both.kestrelon.test", Ipv6Only, {"2001:db8:1::2"}},
      {"six.kestrelon.test", AnyFamily, {"2001:db8:1::2"}},
      {"six.kestrelon.test", Ipv4Only, {"unknown"}},
      {"six.kestrelon.test", Ipv6Only, {"2001:db8:1::2"}},
      {"four.kestrelon.test", AnyFamily, {"198.18.1.2"}},
      {"four.kestrelon.test", Ipv6Only, {"unknown"}},
  };
  std::vector<std::string> found;
  // The look-ups run inside the callback while the test hosts file is mounted, and their results
  // are checked after it returns. WithHostsFile returns false when it gets no private mount
  // namespace.
  ASSERT_TRUE(test::WithHostsFile(lab.Name("c"), hosts, [&] {
    for (const Case& c : cases) found.push_back(Text(Resolver::SystemLookup(c.name, c.family)));
  })) << "needs a private mount namespace";
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(std::string(cases[i].name) + " family " + std::to_string(cases[i].family));
    EXPECT_NE(std::ranges::find(cases[i].expected, found[i]), cases[i].expected.end()) << found[i];
  }
}

}  // namespace
}  // namespace kestrelon
