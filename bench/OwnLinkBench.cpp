// Figures for the own link, printed, never asserted: 500 hosts behind a
// router whose uplink drops, each alerting by beep, box and notification at
// every failure. Without the link check (as before it existed) and with it
// (the upstream address as "Link Targets"): host alerts raised, notices
// shown and the time from the drop to the notice; then the same after a
// simulated sleep whose wake finds the uplink gone. Needs root: it runs in
// network namespaces of its own. KESTRELON_LINK_TARGETS and
// KESTRELON_LINK_SECOND_MS change the count and the program's second.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "tests/engine/OwnLinkRig.h"

namespace kestrelon {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kGuard = std::chrono::seconds(300);

int FromEnvironment(const char* name, int otherwise) {
  const char* value = std::getenv(name);
  return value ? std::atoi(value) : otherwise;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

class Bench : public test::OwnLinkRig {
 public:
  explicit Bench(test::LinkLab& lab) : lab_(lab) {}

  void WithoutLinkCheck() {
    engine_->ConfigureLink({false, {}});
    Outage("without the link check");
  }

  void WithLinkCheck() {
    engine_->ConfigureLink({true, {test::kLinkUpstream}});
    WaitLinkUp(kGuard);
    Outage("with the link check");
  }

  // The machine sleeps with its link up and wakes behind a dropped uplink.
  void AfterResume() {
    CheckAll(kGuard);
    frame_.Clear();
    engine_->Sleep();
    lab_.SetRouterUplink(false);
    const Clock::time_point woke = Clock::now();
    engine_->Wake();
    for (int round = 0; round < 3; ++round) CheckAll(kGuard);
    test::WaitFor([&] { return resumed_.load() > 0; }, kGuard);
    Report("after a resume", "wake", woke);
    std::printf("  wake to checks resumed:   %.3f s\n", Seconds(Clock::now() - woke));
    lab_.SetRouterUplink(true);
    WaitLinkUp(kGuard);
  }

 private:
  // Three rounds of every host's check with the uplink down, then back.
  void Outage(const char* label) {
    CheckAll(kGuard);
    frame_.Clear();
    const Clock::time_point dropped = Clock::now();
    lab_.SetRouterUplink(false);
    for (int round = 0; round < 3; ++round) CheckAll(kGuard);
    Report(label, "drop", dropped);
    lab_.SetRouterUplink(true);
    if (LinkIs(OwnLink::State::Down)) WaitLinkUp(kGuard);
    CheckAll(kGuard);
  }

  void Report(const char* label, const char* start, Clock::time_point from) {
    const auto notices = Notices();
    std::printf("%d hosts, 3 rounds with the uplink down, %s:\n", hosts_.Count(), label);
    std::printf("  host alerts raised:       %d (beeps %d, boxes %zu, notifications %d)\n",
                HostAlerts(), frame_.Beeps(), frame_.Boxes().size(), HostNotifications());
    std::printf("  own-link notices:         %zu\n", notices.size());
    if (!notices.empty())
      std::printf("  %s to \"%s\": %.3f s\n", start, notices.front().request.summary.c_str(),
                  Seconds(notices.front().at - from));
  }

  test::LinkLab& lab_;
};

}  // namespace
}  // namespace kestrelon

int main() {
  using namespace kestrelon;
  const int targets = FromEnvironment("KESTRELON_LINK_TARGETS", 500);
  const std::chrono::milliseconds second{FromEnvironment("KESTRELON_LINK_SECOND_MS", 1000)};
  test::LinkLab lab(targets);
  if (!lab.Ready()) {
    std::printf("no test network: %s\n", lab.Why().c_str());
    return 1;
  }
  Bench bench(lab);
  if (!bench.Start(lab, targets, second)) {
    std::printf("cannot enter the test network\n");
    return 1;
  }
  bench.WithoutLinkCheck();
  bench.WithLinkCheck();
  bench.AfterResume();
  return 0;
}
