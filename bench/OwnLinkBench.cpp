// Figures for the own link, printed, never asserted: 500 hosts behind a
// router whose uplink drops, each alerting by beep, box and notification at
// every failure. Without the link check (as before it existed) and with it
// (the upstream address as "Link Targets"): host alerts raised, notices
// shown and the time from the drop to the notice; then the same after a
// simulated sleep whose wake finds the uplink gone. Needs root: it runs in
// network namespaces of its own. KESTRELON_LINK_TARGETS and
// KESTRELON_LINK_SECOND_MS change the count and the program's second.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/OwnLink.h"
#include "tests/engine/EngineTestFrame.h"
#include "tests/engine/LinkLab.h"
#include "tests/engine/NetnsLab.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kGuard = std::chrono::seconds(300);

int FromEnvironment(const char* name, int otherwise) {
  const char* value = std::getenv(name);
  return value ? std::atoi(value) : otherwise;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

class Bench {
 public:
  Bench(test::LinkLab& lab, int targets, std::chrono::milliseconds second) : lab_(lab) {
    for (int i = 0; i < targets; ++i) AddHost(test::LinkLab::Target(i));
    test::InNamespace client(lab.Name("c"));
    if (!client.Entered()) return;
    EngineContext context{hosts_, log_, frame_, monitoring_, soundPlaying_, nullptr, second};
    context.resumeChecks = [this] { ++resumed_; };
    engine_ = std::make_unique<Engine>(context);
  }
  ~Bench() {
    if (engine_) engine_->Shutdown();
  }
  bool Ready() const { return engine_ != nullptr; }

  void WithoutLinkCheck() {
    engine_->ConfigureLink({false, {}});
    Outage("without the link check");
  }

  void WithLinkCheck() {
    engine_->ConfigureLink({true, {test::kLinkUpstream}});
    WaitLinkUp();
    Outage("with the link check");
  }

  // The machine sleeps with its link up and wakes behind a dropped uplink.
  void AfterResume() {
    CheckAll();
    frame_.Clear();
    engine_->Sleep();
    lab_.SetRouterUplink(false);
    const Clock::time_point woke = Clock::now();
    engine_->Wake();
    for (int round = 0; round < 3; ++round) CheckAll();
    test::WaitFor([&] { return resumed_.load() > 0; }, kGuard);
    Report("after a resume", "wake", woke);
    std::printf("  wake to checks resumed:   %.3f s\n", Seconds(Clock::now() - woke));
    lab_.SetRouterUplink(true);
    WaitLinkUp();
  }

 private:
  void AddHost(const std::string& address) {
    hosts_.Edit([&](HostTable::Records& records, int& count) {
      HostRecord& host = records[static_cast<std::size_t>(count++)];
      host = HostRecord{};
      host.name = address;
      host.timeout = 1;
      host.retries = 0;
      host.audibleAlert = host.messageAlert = host.notificationAlert = 1;
      host.audible.audibleSchedule = {1, 1, 100};
      host.messageBox.messageSchedule = {1, 1, 100};
      host.notification.notificationSchedule = {1, 1, 100};
    });
  }

  void CheckAll() {
    for (int i = 0; i < hosts_.Count(); ++i) engine_->StartCheck(i);
    test::WaitIdle(*engine_, kGuard);
  }

  void WaitLinkUp() {
    test::WaitFor([&] { return engine_->LinkState() == static_cast<int>(OwnLink::State::Up); },
                  kGuard);
  }

  // Three rounds of every host's check with the uplink down, then back.
  void Outage(const char* label) {
    CheckAll();
    frame_.Clear();
    const Clock::time_point dropped = Clock::now();
    lab_.SetRouterUplink(false);
    for (int round = 0; round < 3; ++round) CheckAll();
    Report(label, "drop", dropped);
    lab_.SetRouterUplink(true);
    if (engine_->LinkState() == static_cast<int>(OwnLink::State::Down)) WaitLinkUp();
    CheckAll();
  }

  void Report(const char* label, const char* start, Clock::time_point from) {
    int hostNotifications = 0;
    std::vector<test::EngineTestFrame::Shown> notices;
    for (const auto& shown : frame_.Notifications()) {
      if (shown.request.position >= 0) ++hostNotifications;
      else notices.push_back(shown);
    }
    const int alerts =
        frame_.Beeps() + static_cast<int>(frame_.Boxes().size()) + hostNotifications;
    std::printf("%d hosts, 3 rounds with the uplink down, %s:\n", hosts_.Count(), label);
    std::printf("  host alerts raised:       %d (beeps %d, boxes %zu, notifications %d)\n",
                alerts, frame_.Beeps(), frame_.Boxes().size(), hostNotifications);
    std::printf("  own-link notices:         %zu\n", notices.size());
    if (!notices.empty())
      std::printf("  %s to \"%s\": %.3f s\n", start, notices.front().request.summary.c_str(),
                  Seconds(notices.front().at - from));
  }

  test::LinkLab& lab_;
  test::TempDir dir_;
  HostTable hosts_;
  EventLog log_{dir_.File("Kestrelon.dat")};
  test::EngineTestFrame frame_;
  std::atomic<int> monitoring_{1};
  std::atomic<bool> soundPlaying_{false};
  std::atomic<int> resumed_{0};
  std::unique_ptr<Engine> engine_;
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
  Bench bench(lab, targets, second);
  if (!bench.Ready()) {
    std::printf("cannot enter the test network\n");
    return 1;
  }
  bench.WithoutLinkCheck();
  bench.WithLinkCheck();
  bench.AfterResume();
  return 0;
}
