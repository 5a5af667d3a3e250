/*
 * A FrameServices for engine tests that keeps, under one mutex, every details post, tray icon,
 * beep, message-box text and notification the engine hands it. Test threads read copies while
 * engine threads keep appending. Message boxes and file starts complete inside the call, so the
 * engine never waits on a user. WaitFor and WaitIdle poll after StartCheck until no check is
 * running, so a test reads the records only once the engine is done.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/Engine.h"
#include "engine/FrameServices.h"

namespace kestrelon::test {

// Stands in for the main window: records what the engine posts and sets,
// and answers message boxes at once.
class EngineTestFrame : public FrameServices {
 public:
  // One PostToDetails call's arguments; the defaulted == lets a test compare whole vectors of
  // posts.
  struct Post {
    int message, wParam, lParam;
    bool operator==(const Post&) const = default;
  };

  void PostToDetails(int message, int wParam, int lParam) override {
    std::lock_guard lock(mutex_);
    posts_.push_back({message, wParam, lParam});
  }
  void SetTrayIcon(int iconId) override {
    std::lock_guard lock(mutex_);
    icons_.push_back(iconId);
  }
  void MessageBeep() override {
    std::lock_guard lock(mutex_);
    ++beeps_;
  }
  void ShowMessageBox(MessageBoxRequest request,
                      std::function<void(MessageBoxResult)> done) override {
    {
      std::lock_guard lock(mutex_);
      boxes_.push_back(request.text);
    }
    // Called after the lock is released, so a callback that reads this frame again does not block
    // on the non-recursive mutex; it gets a default-constructed result.
    done({});
  }
  void PlayWav(const std::string&, bool) override {}
  // Nothing is opened; the caller is told at once that the start succeeded.
  void StartFile(FileRequest, std::function<void(bool)> done) override { done(true); }
  void ShowNotification(NotificationRequest request) override {
    std::lock_guard lock(mutex_);
    notifications_.push_back({std::move(request), std::chrono::steady_clock::now()});
  }
  void WithdrawNotification(int, std::string) override {}

  // Each accessor returns a copy taken under the lock, so the caller can iterate while engine
  // threads still post.
  std::vector<Post> Posts() const { std::lock_guard lock(mutex_); return posts_; }
  std::vector<int> Icons() const { std::lock_guard lock(mutex_); return icons_; }
  int Beeps() const { std::lock_guard lock(mutex_); return beeps_; }
  std::vector<std::string> Boxes() const { std::lock_guard lock(mutex_); return boxes_; }
  struct Shown {
    NotificationRequest request;
    std::chrono::steady_clock::time_point at;
  };
  std::vector<Shown> Notifications() const {
    std::lock_guard lock(mutex_);
    return notifications_;
  }
  // The statuses posted for one host, in order.
  std::vector<int> HostStatuses(int position) const {
    std::lock_guard lock(mutex_);
    std::vector<int> statuses;
    for (const Post& post : posts_)
      if (post.message == WM_HOST_STATUS && post.wParam == position) statuses.push_back(post.lParam);
    return statuses;
  }
  // Lets a test drop what came before and look only at what a later step posts.
  void Clear() {
    std::lock_guard lock(mutex_);
    posts_.clear();
    icons_.clear();
    beeps_ = 0;
    boxes_.clear();
    notifications_.clear();
  }

 private:
  // Mutable so the const accessors can lock it.
  mutable std::mutex mutex_;
  std::vector<Post> posts_;
  std::vector<int> icons_;
  int beeps_ = 0;
  std::vector<std::string> boxes_;
  std::vector<Shown> notifications_;
};

// Polls until pred holds; false after limit. Only a guard against a hang:
// nothing is asserted about how long it took.
template <class Pred>
bool WaitFor(Pred pred, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // pred is tested before the deadline, so one that already holds returns true even with a zero
  // limit.
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// ChecksRunning reaching zero is the only sign used that every started check has finished.
inline bool WaitIdle(const Engine& engine, std::chrono::seconds limit = std::chrono::seconds(60)) {
  return WaitFor([&] { return engine.ChecksRunning() == 0; }, limit);
}

}  // namespace kestrelon::test
