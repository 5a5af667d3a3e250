/*
 * Stands in for the frame in a bench. It ignores every UI call, counts each host-status post
 * except Verifying, and keeps the text of the first message box since Reset. A bench calls Reset
 * before a round and then WaitResults for the number of hosts. All counters share one mutex, and
 * the condition variable wakes the waiter on each result.
 */
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "engine/FrameServices.h"
#include "model/HostRecord.h"

namespace kestrelon {

// Counts recorded results and the boxes an alert would show.
class CountingFrame : public FrameServices {
 public:
  void PostToDetails(int message, int, int lParam) override {
    // Verifying posts are skipped, so only finished checks count toward WaitResults.
    if (message != WM_HOST_STATUS || lParam == Verifying) return;
    std::lock_guard lock(mutex_);
    ++results_;
    changed_.notify_all();
  }
  void SetTrayIcon(int) override {}
  void MessageBeep() override {}
  void ShowMessageBox(MessageBoxRequest request,
                      std::function<void(MessageBoxResult)> done) override {
    {
      std::lock_guard lock(mutex_);
      if (boxes_++ == 0) firstBox_ = request.text;
    }
    // done is called at once with a default result, so an alert never waits for a user.
    done({});
  }
  void PlayWav(const std::string&, bool) override {}
  void StartFile(FileRequest, std::function<void(bool)> done) override { done(true); }
  void ShowNotification(NotificationRequest) override {}
  void WithdrawNotification(int, std::string) override {}

  void Reset() {
    std::lock_guard lock(mutex_);
    results_ = boxes_ = 0;
    firstBox_.clear();
  }
  void WaitResults(int count) {
    std::unique_lock lock(mutex_);
    // Returns once at least count results have arrived since Reset.
    changed_.wait(lock, [&] { return results_ >= count; });
  }
  int Boxes() {
    std::lock_guard lock(mutex_);
    return boxes_;
  }
  // What the first box since Reset said: why an alert failed.
  std::string FirstBox() {
    std::lock_guard lock(mutex_);
    return firstBox_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int results_ = 0;
  int boxes_ = 0;
  std::string firstBox_;
};

}  // namespace kestrelon
