#pragma once

// Targets behind the link lab's router, each alerting by beep, box and
// notification at every failure, and an engine in the lab's client
// namespace: what the own link's test and its benchmark both drive.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/OwnLink.h"
#include "tests/engine/EngineTestFrame.h"
#include "tests/engine/LinkLab.h"
#include "tests/engine/NetnsLab.h"
#include "tests/support/EngineRig.h"

namespace kestrelon::test {

class OwnLinkRig : public EngineRig<EngineTestFrame> {
 public:
  ~OwnLinkRig() { Stop(); }

  // False when the client's namespace cannot be entered.
  bool Start(LinkLab& lab, int targets, std::chrono::milliseconds probeSecond,
             CheckSink* history = nullptr) {
    for (int i = 0; i < targets; ++i) AddHost(AlertingTarget(LinkLab::Target(i)));
    InNamespace client(lab.Name("c"));
    if (!client.Entered()) return false;
    EngineContext context = Context(history, probeSecond);
    context.resumeChecks = [this] { ++resumed_; };
    engine_ = std::make_unique<Engine>(context);
    return true;
  }
  void Stop() {
    if (engine_) engine_->Shutdown();
  }

  // One round of the hosts' timers.
  bool CheckAll(std::chrono::seconds guard) {
    for (int i = 0; i < hosts_.Count(); ++i) engine_->StartCheck(i);
    return WaitIdle(*engine_, guard);
  }
  bool LinkIs(OwnLink::State state) const {
    return engine_->LinkState() == static_cast<int>(state);
  }
  bool WaitLinkUp(std::chrono::seconds guard) const {
    return WaitFor([&] { return LinkIs(OwnLink::State::Up); }, guard);
  }
  // Notifications of a host's alert, beside the own link's notices.
  int HostNotifications() const {
    int count = 0;
    for (const auto& shown : frame_.Notifications()) count += shown.request.position >= 0;
    return count;
  }
  int HostAlerts() const {
    return frame_.Beeps() + static_cast<int>(frame_.Boxes().size()) + HostNotifications();
  }
  std::vector<EngineTestFrame::Shown> Notices() const {
    std::vector<EngineTestFrame::Shown> notices;
    for (const auto& shown : frame_.Notifications())
      if (shown.request.position < 0) notices.push_back(shown);
    return notices;
  }

  std::atomic<int> resumed_{0};
  std::unique_ptr<Engine> engine_;

 private:
  static HostRecord AlertingTarget(const std::string& address) {
    HostRecord host;
    host.name = address;
    host.timeout = 1;
    host.retries = 0;
    host.audibleAlert = host.messageAlert = host.notificationAlert = 1;
    host.audible.audibleSchedule = {1, 1, 100};
    host.messageBox.messageSchedule = {1, 1, 100};
    host.notification.notificationSchedule = {1, 1, 100};
    return host;
  }
};

}  // namespace kestrelon::test
