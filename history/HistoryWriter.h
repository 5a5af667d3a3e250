#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "history/CheckSink.h"
#include "history/HistoryTypes.h"

namespace kestrelon {

class HistoryStore;

inline constexpr std::int64_t kPruneJumpBound = 7 * kDay;

// Why history is not being written, for the History window.
struct HistoryStatus {
  bool paused = false;
  std::string reason;      // while paused: what keeps it from the disk
  std::string movedAside;  // a damaged file that was moved there and replaced
  std::uint64_t dropped = 0;  // checks lost because the queue was full
  std::uint64_t batches = 0;  // transactions written
  std::string pruneHeld;  // why old checks were last kept as they are; empty once pruned
};

// Writes finished checks to the history file on a thread of its own, in
// batches, so that nobody who records waits for the disk. When the file
// cannot be written (a full disk, a read-only folder, a lock) history
// pauses and tries again later; a damaged file is moved aside and a new one
// started. Single checks expire into summaries at start and once a day, but
// never by a clock behind the newest check stored or one that jumped ahead
// more than kPruneJumpBound since the last look (the newest check stored
// before the start, then the day before): a clock set wrong at one start
// must not summarise or delete what is kept.
class HistoryWriter final : public CheckSink {
 public:
  using Clock = std::function<std::int64_t()>;  // seconds since the epoch
  struct Options {
    std::size_t capacity = 20000;  // checks waiting for the disk; more are dropped
    std::chrono::milliseconds batchDelay{1000};
    std::chrono::milliseconds retryDelay{30000};
    // Where the note that pruning is held back goes, once a run; standard error by default.
    std::function<void(const std::string&)> note{};
  };

  HistoryWriter(std::string path, Clock clock, Options options);
  HistoryWriter(std::string path, Clock clock) : HistoryWriter(std::move(path), std::move(clock), Options{}) {}
  ~HistoryWriter() override;  // writes what is queued, then stops
  HistoryWriter(const HistoryWriter&) = delete;
  HistoryWriter& operator=(const HistoryWriter&) = delete;

  // Stamped with the clock.
  void Record(SeriesKey series, int result, std::optional<std::int64_t> rttUs) override;
  void RecordWithInterval(SeriesKey series, int result, std::optional<std::int64_t> rttUs,
                          std::int64_t intervalSeconds) override;
  void RecordCheck(SeriesKey series, int result, const CheckEchoes& echoes,
                   std::int64_t intervalSeconds) override;
  void RecordOwnLink(bool down, std::int64_t atUtc) override;
  void Enqueue(CheckSample sample);
  // Waits until everything queued before the call had its attempt at the
  // disk (a paused history tries again at once), and a due prune ran.
  void Flush();

  HistoryStatus Status() const;
  const std::string& Path() const { return path_; }

 private:
  std::size_t BatchSize() const;
  void Run();
  struct LinkNote {
    std::int64_t time;
    bool down;
  };
  void WriteBatch(std::vector<CheckSample>& batch, std::vector<LinkNote>& notes, bool retryNow);
  void WriteNotes(std::vector<LinkNote>& notes);
  bool EnsureOpen(bool retryNow);
  void OpenStore();
  void PruneIfDue();
  std::string WhyNotPrune(std::int64_t now);
  void HoldPrune(const std::string& why);
  void Pause(int code, const std::string& what);
  void MoveAside();
  void Requeue(std::vector<CheckSample>& batch, std::vector<LinkNote>& notes);

  const std::string path_;
  const Clock clock_;
  const Options options_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable flushed_;
  std::vector<CheckSample> queue_;
  std::vector<LinkNote> linkNotes_;  // the own network's changes, in order
  std::uint64_t flushRequested_ = 0;
  std::uint64_t flushDone_ = 0;
  bool stopping_ = false;
  HistoryStatus status_;

  // Writer thread only.
  std::unique_ptr<HistoryStore> store_;
  std::chrono::steady_clock::time_point retryAt_{};
  std::int64_t nextPrune_ = 0;
  std::optional<std::int64_t> lastLook_;  // the clock a prune last went by, or the newest check at open
  bool pruneNoted_ = false;
  bool endedPrevious_ = false;  // a link-down period the run before left open
  std::thread thread_;
};

}  // namespace kestrelon
