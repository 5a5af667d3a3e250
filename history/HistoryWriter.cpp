/*
 * Runs a background thread that owns the writable HistoryStore; the Record methods only queue
 * samples and own-link notes under mutex_, and Run swaps them out, writes them without the lock
 * and puts back what failed. A failure closes the store, pauses writing and sets a reason for
 * Status; the store is reopened after retryDelay, or at once on Flush or stop, and a damaged file
 * is renamed aside so a new one can be made. Pruning runs on the same thread at most once a day
 * and is held back when the clock looks wrong. Flush waits on a ticket for a pass of the loop that
 * took it.
 */
#include "history/HistoryWriter.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <limits>
#include <utility>

#include "history/HistoryStore.h"

namespace kestrelon {
namespace {

std::string FolderOf(const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  // A bare file name has an empty parent, taken as the current folder.
  return folder.empty() ? "." : folder;
}

std::string ReasonFor(int code, const std::string& path, const std::string& what) {
  switch (code) {
    case SQLITE_FULL: return "The disk is full.";
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return "The history file is locked by another program.";
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
      // Whether the folder can be written tells the folder and the file apart as the cause.
      if (::access(FolderOf(path).c_str(), W_OK) != 0) return "The history folder cannot be written.";
      return code == SQLITE_CANTOPEN ? "The history file cannot be opened."
                                     : "The history file cannot be written.";
    case SQLITE_IOERR: return "The history file cannot be written.";
    default: return "The history file cannot be used: " + what;
  }
}

bool IsDamage(int code) { return code == SQLITE_CORRUPT || code == SQLITE_NOTADB; }

void ToStandardError(const std::string& note) { std::cerr << note << '\n'; }

// The own network changes rarely; a flood of notes is no news worth memory.
constexpr std::size_t kLinkNotesKept = 256;

}  // namespace

HistoryWriter::HistoryWriter(std::string path, Clock clock, Options options)
    : path_(std::move(path)), clock_(std::move(clock)), options_(std::move(options)) {
  thread_ = std::thread([this] { Run(); });
}

HistoryWriter::~HistoryWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // Run wakes, makes a last pass over what is queued, then returns before join.
  wake_.notify_one();
  thread_.join();
}

void HistoryWriter::Record(SeriesKey series, int result, std::optional<std::int64_t> rttUs) {
  Enqueue(CheckSample{clock_(), std::move(series), result, rttUs});
}

void HistoryWriter::RecordWithInterval(SeriesKey series, int result, std::optional<std::int64_t> rttUs,
                                       std::int64_t intervalSeconds) {
  Enqueue(CheckSample{clock_(), std::move(series), result, rttUs, intervalSeconds});
}

void HistoryWriter::RecordCheck(SeriesKey series, int result, const CheckEchoes& echoes,
                                std::int64_t intervalSeconds) {
  const auto us = [](const std::optional<EchoRtt>& rtt) {
    return rtt ? std::optional<std::int64_t>(rtt->count()) : std::nullopt;
  };
  // The median stands as the check's round trip.
  CheckSample sample{clock_(), std::move(series), result, us(echoes.median), intervalSeconds};
  // One echo is kept as it always was: its round trip tells all of it.
  if (echoes.sent > 1)
    sample.echoes = EchoSpread{static_cast<int>(echoes.sent), static_cast<int>(echoes.received),
                               us(echoes.min), us(echoes.max), us(echoes.jitter)};
  Enqueue(std::move(sample));
}

void HistoryWriter::RecordOwnLink(bool down, std::int64_t atUtc) {
  std::lock_guard lock(mutex_);
  // Notes past kLinkNotesKept are left out and not counted as dropped.
  if (linkNotes_.size() < kLinkNotesKept) linkNotes_.push_back({atUtc, down});
}

void HistoryWriter::Enqueue(CheckSample sample) {
  std::lock_guard lock(mutex_);
  // A full queue drops the new sample and counts it.
  if (queue_.size() >= options_.capacity) {
    ++status_.dropped;
    return;
  }
  queue_.push_back(std::move(sample));
  // Wakes the thread once, when the queue reaches a batch; capacity 1000 gives batches of 250.
  if (queue_.size() == BatchSize()) wake_.notify_one();
}

// At least 1, so a capacity below 4 still wakes the thread.
std::size_t HistoryWriter::BatchSize() const { return std::max<std::size_t>(options_.capacity / 4, 1); }

void HistoryWriter::Flush() {
  std::unique_lock lock(mutex_);
  // Run sets flushDone_ to the ticket it read at the start of a pass, so Flush returns after a
  // pass that saw this request.
  const std::uint64_t ticket = ++flushRequested_;
  wake_.notify_one();
  flushed_.wait(lock, [&] { return flushDone_ >= ticket; });
}

HistoryStatus HistoryWriter::Status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

void HistoryWriter::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // While paused the loop waits retryDelay instead of batchDelay.
    const auto delay = status_.paused ? options_.retryDelay : options_.batchDelay;
    // A full batch need not wait for the delay, unless the disk cannot take it.
    wake_.wait_for(lock, delay, [&] {
      return stopping_ || flushRequested_ > flushDone_ ||
             (!status_.paused && queue_.size() >= BatchSize());
    });
    const bool stopping = stopping_;
    const std::uint64_t ticket = flushRequested_;
    // A stop or a flush retries at once, before retryAt_.
    const bool retryNow = stopping || ticket > flushDone_;
    const bool paused = status_.paused;
    std::vector<CheckSample> batch;
    batch.swap(queue_);
    std::vector<LinkNote> notes;
    notes.swap(linkNotes_);
    lock.unlock();

    // A paused pass with nothing queued and nothing forcing a retry skips writing; any other pass
    // calls WriteBatch, which may reopen the store even for an empty batch.
    if (!batch.empty() || !notes.empty() || !paused || retryNow) WriteBatch(batch, notes, retryNow);
    PruneIfDue();

    lock.lock();
    // Whatever WriteBatch left in batch or notes goes back ahead of what arrived meanwhile.
    if (!batch.empty() || !notes.empty()) Requeue(batch, notes);
    // Set even when writing failed, so Flush never waits past one pass.
    flushDone_ = ticket;
    flushed_.notify_all();
    if (stopping) return;
  }
}

// On success the batch and the notes are emptied; what could not be written
// stays in them.
void HistoryWriter::WriteBatch(std::vector<CheckSample>& batch, std::vector<LinkNote>& notes,
                               bool retryNow) {
  // A second attempt follows only after a damaged file was moved aside, and opens a new store at
  // once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!EnsureOpen(retryNow || attempt > 0)) return;
    try {
      // Notes are committed in their own transaction first, so a failing Add leaves them written
      // and not requeued.
      WriteNotes(notes);
      if (batch.empty()) return;
      store_->Add(batch);
      batch.clear();
      std::lock_guard lock(mutex_);
      ++status_.batches;
      return;
    } catch (const SqliteError& e) {
      // Dropping the store makes the next pass reopen the file.
      store_.reset();
      Pause(e.Code(), e.what());
      if (!IsDamage(e.Code())) return;
      MoveAside();
    }
  }
}

void HistoryWriter::WriteNotes(std::vector<LinkNote>& notes) {
  if (notes.empty()) return;
  Transaction transaction(store_->Db());
  for (const LinkNote& note : notes) store_->NoteOwnLink(note.time, note.down);
  transaction.Commit();
  notes.clear();
}

bool HistoryWriter::EnsureOpen(bool retryNow) {
  if (store_) return true;
  // A closed store is reopened only after retryAt_, unless a retry is forced.
  if (!retryNow && std::chrono::steady_clock::now() < retryAt_) return false;
  try {
    OpenStore();
  } catch (const SqliteError& e) {
    store_.reset();
    Pause(e.Code(), e.what());
    // Only damage moves the file aside; other errors wait for the next retry.
    if (!IsDamage(e.Code())) return false;
    MoveAside();
    try {
      OpenStore();
    } catch (const SqliteError& again) {
      store_.reset();
      Pause(again.Code(), again.what());
      return false;
    }
  }
  std::lock_guard lock(mutex_);
  status_.paused = false;
  status_.reason.clear();
  return true;
}

void HistoryWriter::OpenStore() {
  std::error_code ignored;
  std::filesystem::create_directories(FolderOf(path_), ignored);
  store_ = std::make_unique<HistoryStore>(path_, false);
  // The newest stored check is the first reference time for spotting a clock jump.
  lastLook_ = store_->NewestCheck();  // before anything of this run is added
  // 0 lets PruneIfDue run in the same pass as each open.
  nextPrune_ = 0;  // pruned at every start
  // The run before stopped while its network was down: the period ends with
  // the last check it stored. Only once: a later reopen is this run's.
  if (!std::exchange(endedPrevious_, true))
    store_->EndOpenLinkDown(lastLook_.value_or(std::numeric_limits<std::int64_t>::min()));
}

void HistoryWriter::PruneIfDue() {
  if (!store_) return;
  const std::int64_t now = clock_();
  if (now < nextPrune_) return;
  try {
    const std::string why = WhyNotPrune(now);
    // Even a held prune waits a day before the next try, and the next jump is measured from now.
    lastLook_ = now;
    nextPrune_ = now + kDay;
    if (!why.empty()) return HoldPrune(why);
    store_->Prune(now);
    std::lock_guard lock(mutex_);
    status_.pruneHeld.clear();
  } catch (const SqliteError& e) {
    store_.reset();
    Pause(e.Code(), e.what());
    if (IsDamage(e.Code())) MoveAside();
  }
}

std::string HistoryWriter::WhyNotPrune(std::int64_t now) {
  const std::optional<std::int64_t> newest = store_->NewestCheck();
  if (newest && now < *newest) return "the clock is behind the newest check stored.";
  // Example: a last look 40 days before now, with kPruneJumpBound under that span, holds the prune
  // with "the clock jumped 40 days ahead.".
  if (lastLook_ && now - *lastLook_ > kPruneJumpBound)
    return "the clock jumped " + std::to_string((now - *lastLook_) / kDay) + " days ahead.";
  return {};
}

void HistoryWriter::HoldPrune(const std::string& why) {
  {
    std::lock_guard lock(mutex_);
    status_.pruneHeld = why;
  }
  // The note is given once per writer; the status is updated every time.
  if (std::exchange(pruneNoted_, true)) return;
  (options_.note ? options_.note : ToStandardError)(
      "History: old checks are kept as they are, because " + why);
}

void HistoryWriter::Pause(int code, const std::string& what) {
  // Only the writer thread reads retryAt_, so it is set outside the lock.
  retryAt_ = std::chrono::steady_clock::now() + options_.retryDelay;
  std::lock_guard lock(mutex_);
  status_.paused = true;
  status_.reason = ReasonFor(code, path_, what);
}

void HistoryWriter::MoveAside() {
  const std::string aside = path_ + ".damaged-" + std::to_string(clock_());
  std::error_code error;
  std::filesystem::rename(path_, aside, error);
  // If the file itself could not be moved, its -wal and -shm stay and movedAside is left as it
  // was.
  if (error) return;
  for (const char* suffix : {"-wal", "-shm"})
    std::filesystem::rename(path_ + suffix, aside + suffix, error);
  std::lock_guard lock(mutex_);
  status_.movedAside = aside;
}

void HistoryWriter::Requeue(std::vector<CheckSample>& batch, std::vector<LinkNote>& notes) {
  // Notes of this pass go before those noted meanwhile, cut to kLinkNotesKept.
  notes.insert(notes.end(), linkNotes_.begin(), linkNotes_.end());
  notes.resize(std::min(notes.size(), kLinkNotesKept));
  linkNotes_.swap(notes);
  // Older checks first; what does not fit counts as dropped.
  const std::size_t room = options_.capacity > queue_.size() ? options_.capacity - queue_.size() : 0;
  const std::size_t kept = std::min(room, batch.size());
  status_.dropped += batch.size() - kept;
  queue_.insert(queue_.begin(), std::make_move_iterator(batch.begin()),
                std::make_move_iterator(batch.begin() + static_cast<std::ptrdiff_t>(kept)));
}

}  // namespace kestrelon
