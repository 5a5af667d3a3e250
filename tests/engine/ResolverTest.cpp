// Name resolution on the pool, and what never goes there.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/use_future.hpp>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "engine/Resolver.h"
#include "tests/engine/NetnsLab.h"

namespace kestrelon {
namespace {

std::string Text(const std::optional<in_addr>& address) {
  if (!address) return "unknown";
  char text[INET_ADDRSTRLEN];
  return ::inet_ntop(AF_INET, &*address, text, sizeof text);
}

// A look-up the test holds until it lets it go; shared with pool threads
// that may outlive the test.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  int entered = 0;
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
  return [gate](const std::string& name) -> std::optional<in_addr> {
    ++gate->lookups;
    if (name.starts_with("slow")) {
      std::unique_lock lock(gate->mutex);
      ++gate->entered;
      gate->changed.notify_all();
      gate->changed.wait(lock, [&] { return gate->open; });
    }
    if (name == "missing") return std::nullopt;
    return Resolver::ParseDotted(name == "alpha" ? "198.18.5.5" : "198.18.6.6");
  };
}

class ResolverTest : public ::testing::Test {
 protected:
  ResolverTest() : thread_([this] { io_.run(); }) {}
  ~ResolverTest() override { StopIo(); }

  void StopIo() {
    work_.reset();
    io_.stop();
    if (thread_.joinable()) thread_.join();
  }
  std::future<std::optional<in_addr>> Resolve(Resolver& resolver, std::string name) {
    return asio::co_spawn(io_, resolver.Resolve(std::move(name)), asio::use_future);
  }

  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_{io_.get_executor()};
  std::thread thread_;
};

TEST_F(ResolverTest, DottedAddressesNeverReachTheLookup) {
  Resolver resolver(io_, FakeLookup(gate_));
  const char* dotted[] = {"198.18.1.2", "127.0.0.1", "10.0.0.1", "255.255.255.255"};
  for (const char* address : dotted) EXPECT_EQ(Text(Resolve(resolver, address).get()), address);
  EXPECT_EQ(gate_->lookups.load(), 0);
  StopIo();
}

TEST_F(ResolverTest, NamesAreLookedUpOnThePool) {
  Resolver resolver(io_, FakeLookup(gate_));
  EXPECT_EQ(Text(Resolve(resolver, "alpha").get()), "198.18.5.5");
  EXPECT_EQ(Text(Resolve(resolver, "missing").get()), "unknown");
  EXPECT_EQ(Text(Resolve(resolver, "10.1").get()), "198.18.6.6") << "not a dotted address";
  EXPECT_EQ(gate_->lookups.load(), 3);
  StopIo();
}

TEST_F(ResolverTest, SlowLookupHoldsNoOtherName) {
  Resolver resolver(io_, FakeLookup(gate_), 2);
  auto slow = Resolve(resolver, "slow.example");
  gate_->WaitEntered(1);
  EXPECT_EQ(Text(Resolve(resolver, "alpha").get()), "198.18.5.5");
  EXPECT_EQ(slow.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  gate_->Open();
  EXPECT_EQ(Text(slow.get()), "198.18.6.6");
  StopIo();
}

TEST_F(ResolverTest, CancelledWaitEndsAtOnceAndStopLeavesAStuckLookupBehind) {
  Resolver resolver(io_, FakeLookup(gate_), 1);
  asio::cancellation_signal cancel;
  auto waiting = asio::co_spawn(io_, resolver.Resolve("slow.one"),
                                asio::bind_cancellation_slot(cancel.slot(), asio::use_future));
  gate_->WaitEntered(1);
  asio::post(io_, [&] { cancel.emit(asio::cancellation_type::terminal); });
  EXPECT_THROW(waiting.get(), std::system_error);

  StopIo();
  resolver.Stop();  // returns although its one thread is still inside a look-up
  gate_->Open();
}

TEST(SystemLookup, ResolvesLocalNamesAndRefusesInvalidOnes) {
  test::NetnsLab& lab = test::SharedLab();
  if (!lab.Ready()) GTEST_SKIP() << "no test network: " << lab.Why();
  // Inside the lab a DNS query cannot leave the machine.
  test::InNamespace client(lab.Name("c"));
  ASSERT_TRUE(client.Entered());
  EXPECT_EQ(Text(Resolver::SystemLookup("localhost")), "127.0.0.1");
  EXPECT_EQ(Text(Resolver::SystemLookup("kestrelon-test.invalid")), "unknown");
}

}  // namespace
}  // namespace kestrelon
