#pragma once

// The alert tests' fixture: one host, a frame that records every request of
// the engine, and a way to run one check's alerts to their end.
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/Alerts.h"
#include "tests/support/EngineRig.h"

namespace kestrelon {

// Held for the whole run: the alerts keep a reference to them.
inline const std::string kEndTime = "12/12/26 21:00:00";
inline const std::string kBackTime = "12/12/26 22:05:03";

// Records every request of the engine in order and answers at once.
class RecordingFrame : public FrameServices {
 public:
  void PostToDetails(int message, int, int) override { Add("post " + std::to_string(message)); }
  void SetTrayIcon(int) override {}
  void MessageBeep() override { Add("beep"); }
  void ShowMessageBox(MessageBoxRequest request,
                      std::function<void(MessageBoxResult)> done) override {
    Add("box " + request.text);
    {
      std::lock_guard lock(mutex_);
      boxes.push_back(request);
    }
    done({IDOK, false});
  }
  void PlayWav(const std::string& path, bool loop) override {
    Add("wav " + path + (loop ? " loop" : " once"));
  }
  void StartFile(FileRequest request, std::function<void(bool)> done) override {
    Add("file " + request.file + " | " + request.parameters + " | " + request.startIn + " | " +
        std::to_string(request.mode));
    {
      std::lock_guard lock(mutex_);
      files.push_back(request);
    }
    done(fileStarts);
  }
  void ShowNotification(NotificationRequest request) override {
    Add("notify " + request.summary + (request.critical ? " (critical)" : ""));
    std::lock_guard lock(mutex_);
    notifications.push_back(request);
  }
  void WithdrawNotification(int position, std::string hostName) override {
    Add("withdraw " + std::to_string(position) + " " + hostName);
  }

  std::vector<std::string> Take() {
    std::lock_guard lock(mutex_);
    return std::exchange(events_, {});
  }

  bool fileStarts = true;
  std::vector<MessageBoxRequest> boxes;
  std::vector<FileRequest> files;
  std::vector<NotificationRequest> notifications;

 private:
  void Add(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  std::mutex mutex_;
  std::vector<std::string> events_;
};

inline HostRecord Host(const std::string& name = "server1") {
  HostRecord host;
  host.name = name;
  host.status = NoAnswer;
  return host;
}

// One host, the engine's context around a Frame, and a way to run one
// check's alerts to their end.
template <class Frame>
class AlertsFixture : public ::testing::Test, protected test::EngineRig<Frame> {
 protected:
  using Rig = test::EngineRig<Frame>;
  using Rig::dir_;
  using Rig::frame_;
  using Rig::hosts_;
  using Rig::log_;
  using Rig::soundPlaying_;

  void SetUp() override {
    hosts_.Edit([](HostTable::Records& records, int& count) {
      records[0] = Host();
      count = 1;
    });
  }
  void Configure(const std::function<void(HostRecord&)>& change) {
    hosts_.Edit([&](HostTable::Records& records, int) { change(records[0]); });
  }
  // One failed check of host 0, from a snapshot taken now.
  void Fail(int result = NoAnswer) {
    const HostRecord snapshot = hosts_.Get(0);
    RunToEnd([&](Resolver& resolver) {
      return RaiseAlerts(context_, resolver, 0, snapshot, result, kEndTime, smtp_);
    });
  }
  // One good check of host 0.
  void Good(int result = Alive) {
    const HostRecord snapshot = hosts_.Get(0);
    RunToEnd([&](Resolver& resolver) {
      return AfterRecovery(context_, resolver, 0, snapshot, result, kBackTime, smtp_);
    });
  }
  void RunToEnd(const std::function<asio::awaitable<void>(Resolver&)>& work) {
    asio::io_context io;
    Resolver resolver(io);
    asio::co_spawn(io, work(resolver), [](std::exception_ptr e) {
      if (e) std::rethrow_exception(e);
    });
    io.run();
  }
  AlertCounters Counters() { return hosts_.Get(0).counters; }
  // The failures counted, then the alerts of each kind: audible, message,
  // e-mail, file, notification.
  std::vector<std::uint32_t> Counts() {
    const AlertCounters c = Counters();
    return {c.failures,        c.audibleAlertsGiven, c.messageAlertsGiven,
            c.emailAlertsGiven, c.fileAlertsGiven,    c.notificationAlertsGiven};
  }

  EngineContext context_ = Rig::Context();
  static constexpr std::chrono::seconds kWait{2};
  SmtpOptions smtp_ = SmtpOptions::Waiting({kWait, kWait, kWait, kWait, kWait, kWait});
};

// Alerts against a frame that records every request in order.
using AlertsTest = AlertsFixture<RecordingFrame>;

}  // namespace kestrelon
