// The writer thread: batches, a bounded queue, a simulated year of expiry,
// and a history that pauses on a broken disk and resumes when it can.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "history/HistoryStore.h"
#include "history/HistoryWriter.h"
#include "history/PackedChecks.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

// Integer division drops the remainder, so kT0 is the whole hour at or before that instant, and
// the hour buckets and HourOf line up with it.
constexpr std::int64_t kT0 = 1'780'000'000 / kHour * kHour;

// By the file's own account the writer runs on its own thread and reads the time through the
// lambda from Fn, while the tests move now from the test thread, hence the atomic.
struct FakeClock {
  std::atomic<std::int64_t> now{kT0};
  // The lambda captures this, so the clock must outlive the writer; each test declares it before
  // the writer, so it is destroyed after the writer.
  HistoryWriter::Clock Fn() { return [this] { return now.load(); }; }
};

// The default capacity is far above any burst here; the bounded-queue test passes 100 so that 400
// of its 500 checks are dropped.
HistoryWriter::Options OnlyOnFlush(std::size_t capacity = 20000) {
  // Nothing is written before a flush, so the tests see every batch.
  return {capacity, std::chrono::hours(1), std::chrono::hours(1)};
}

// Only the name varies, so distinct i give distinct series.
SeriesKey Host(int i) { return {"host" + std::to_string(i), "N/A", "N/A"}; }

// Sums single checks only, not hourly summaries, for Host(0) to Host(hosts - 1), through a second
// store opened on the same file; callers end the range one second past kT0 so that checks stamped
// at kT0 count.
std::size_t ChecksOn(const std::string& path, int hosts, std::int64_t from, std::int64_t to) {
  HistoryStore store(path, true);
  std::size_t n = 0;
  for (int i = 0; i < hosts; ++i) n += store.Range(Host(i), from, to).checks.size();
  return n;
}

TEST(HistoryWriter, WritesABurstOfAFullRoundInOneBatch) {
  test::TempDir dir;
  const std::string path = dir.File("sub/history.sqlite");
  FakeClock clock;
  HistoryWriter writer(path, clock.Fn(), OnlyOnFlush());
  // Every seventh host, starting with host0, fails with status 3; host3 is good with RTT 103, as
  // asserted at the end.
  for (int i = 0; i < 500; ++i) writer.Record(Host(i), i % 7 == 0 ? 3 : 1, 100 + i);
  writer.Flush();
  // All 500 checks were queued before the flush, so they go in one write.
  EXPECT_EQ(writer.Status().batches, 1u);
  EXPECT_EQ(ChecksOn(path, 500, kT0, kT0 + 1), 500u) << "the folder is made when missing";
  EXPECT_EQ(HistoryStore(path, true).Range(Host(3), kT0, kT0 + 1).checks,
            (std::vector<Check>{{kT0, 1, 103}}));
}

TEST(HistoryWriter, KeepsAYearOfChecksAsSummariesAsTheDaysGoBy) {
  test::TempDir dir;
  const std::string path = dir.File("history.sqlite");
  FakeClock clock;
  HistoryWriter writer(path, clock.Fn(), OnlyOnFlush());
  // Two hosts checked every 10 minutes for 420 days; host1 fails from :00 to :29.
  const int days = 420;
  for (int day = 0; day < days; ++day) {
    for (std::int64_t t = kT0 + day * kDay; t < kT0 + (day + 1) * kDay; t += 600) {
      writer.Enqueue({t, Host(0), 1, 1000 + (t / 600) % 6 * 100});
      writer.Enqueue({t, Host(1), (t % kHour) < 1800 ? 3 : 1, std::nullopt});
    }
    // The clock moves to the end of the day before the flush, so the prune after the write
    // measures ages from there; after the last day, now is kT0 + 420 days.
    clock.now = kT0 + (day + 1) * kDay;
    writer.Flush();  // writes the day, then the daily prune
  }
  const std::int64_t now = clock.now;
  HistoryStore store(path, true);
  const SeriesHistory h0 = store.Range(Host(0), kT0, now);
  // Single checks are kept from the start of the hour holding now - kChecksKept, so the oldest
  // kept check sits on that hour boundary.
  EXPECT_EQ(h0.checks.front().time, HourOf(now - kChecksKept)) << "14 days of single checks";
  EXPECT_EQ(h0.checks.size(), 14u * 144u);
  EXPECT_EQ(h0.hours.front().hour, HourOf(now - kSummariesKept)) << "400 days of summaries";
  // Summaries stop one hour before the first single check, so no hour is held both ways.
  EXPECT_EQ(h0.hours.back().hour, HourOf(now - kChecksKept) - kHour);
  // 400 days of summaries minus the 14 days still held as single checks leaves 386 days of 24
  // hours.
  EXPECT_EQ(h0.hours.size(), 386u * 24u);
  const std::int64_t first = h0.hours.front().hour;
  // Host0's RTTs cycle through 1000, 1100 ... 1500 within each hour, so an hour holds six checks,
  // no failures, six RTTs with minimum 1000, average 1250 and maximum 1500, and one Good span over
  // the whole hour.
  EXPECT_EQ(h0.hours.front(), (HourSummary{first, 6, 0, 0, 6, 1000, 1250, 1500,
                                           {{first, first + kHour, Health::Good}},
                                           0, 0, 6, 6, 1200, 1000, 1500}));
  // An hour 100 days back is past the single-check age, so it reads as one summary: host1 failed
  // at minutes 0, 10 and 20 and gave no RTTs.
  const SeriesHistory h1 = store.Range(Host(1), now - 100 * kDay, now - 100 * kDay + kHour);
  ASSERT_EQ(h1.hours.size(), 1u);
  EXPECT_EQ(h1.hours[0].failures, 3);
  EXPECT_EQ(h1.hours[0].rttCount, 0);
  // The month spans summaries and single checks alike: 30 days of 144 checks each, of which half,
  // 72 a day, are good.
  const CheckCounts month = store.Counts(Host(1), now - 30 * kDay, now);
  EXPECT_EQ(month.checks, 30 * 144);
  EXPECT_EQ(month.good, 30 * 72);
}

TEST(HistoryWriter, NeverPrunesByAClockSetWrong) {
  // 20 days of hourly checks in the file before the start.
  const std::int64_t newest = kT0 + 20 * kDay - kHour;
  // held is the expected pruneHeld text; a case is pruned at the start when its held text is
  // empty.
  const struct {
    const char* what;
    std::int64_t startAt;
    const char* held;  // empty: pruned at the start
  } cases[] = {
      {"two years ahead", newest + 730 * kDay, "the clock jumped 730 days ahead."},
      {"15 days ahead", newest + 15 * kDay, "the clock jumped 15 days ahead."},
      {"behind the newest check", newest - 3 * kDay, "the clock is behind the newest check stored."},
      {"a week's break", newest + kHour + 6 * kDay, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::string path = dir.File("history.sqlite");
    {
      // Written in its own scope, so this store is closed before the writer opens the file: 480
      // hourly checks, 20 days of 24.
      HistoryStore store(path, false);
      std::vector<CheckSample> samples;
      for (std::int64_t t = kT0; t <= newest; t += kHour) samples.push_back({t, Host(0), 1, 1000, kHour});
      store.Add(samples);
    }
    FakeClock clock;
    clock.now = c.startAt;
    std::vector<std::string> notes;
    HistoryWriter::Options options = OnlyOnFlush();
    options.note = [&](const std::string& note) { notes.push_back(note); };
    HistoryWriter writer(path, clock.Fn(), options);
    // Gives the flush a batch for another series, so Host(0)'s stored checks can change only by
    // pruning.
    writer.RecordWithInterval(Host(1), 1, 1000, 60);
    writer.Flush();
    const SeriesHistory kept = HistoryStore(path, true).Range(Host(0), kT0, newest + 1);
    EXPECT_EQ(writer.Status().pruneHeld, c.held);
    if (*c.held) {
      EXPECT_EQ(kept.checks.size(), 480u) << "nothing summarised or deleted";
      EXPECT_EQ(notes, std::vector<std::string>{std::string("History: old checks are kept as they are, because ") + c.held});
    } else {
      // With the week's break, now is kT0 + 26 days, so checks before kT0 + 12 days become
      // summaries: 12 days of 24 hours.
      EXPECT_EQ(kept.hours.size(), 24u * 12u) << "what is older than 14 days is summarised";
      EXPECT_TRUE(notes.empty());
    }
    // Only the case behind the newest check goes on; a day later its clock is still two days
    // behind, so pruning stays held and the note is not repeated.
    if (c.startAt > newest) continue;
    clock.now = c.startAt + kDay;  // a day later, still behind
    writer.Flush();
    EXPECT_EQ(writer.Status().pruneHeld, c.held);
    EXPECT_EQ(notes.size(), 1u) << "said once";
  }
}

// A fault the writer must survive: made, then mended.
struct Fault {
  const char* name;
  const char* reason;
  bool whileOpen;  // made after the file was opened (a tmpfs with open files cannot turn read-only)
  std::function<void(const std::filesystem::path& folder)> make, mend;
};

// Remounts the test's own tmpfs in place, keeping its 512k size: MS_RDONLY makes it read-only and
// 0 makes it writable again. This works only inside the child's mount namespace.
void Remount(const std::filesystem::path& folder, unsigned long flags) {
  ASSERT_EQ(::mount("none", folder.c_str(), nullptr, MS_REMOUNT | flags, "size=512k"), 0);
}

// Writes 4 KiB blocks until one fails, which on the 512k tmpfs means the disk is full; the file
// stays behind for the mend to remove.
void FillDisk(const std::filesystem::path& folder) {
  std::ofstream filler(folder / "filler", std::ios::binary);
  const std::string block(4096, 'x');
  while (filler.write(block.data(), block.size())) {
  }
}

// The tests of a small disk of their own run in a child in a new mount namespace.
std::string InOwnTmpfs(const std::function<void(const std::filesystem::path&)>& body) {
  // The folder is made in the parent; the child mounts a tmpfs over it that the parent's mounts
  // never show.
  test::TempDir dir;
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  // Failures recorded in the child are lost when it exits, so the child sends their messages
  // through the pipe and the parent returns them; empty text means every check passed.
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    std::string failure;
    // Making / recursively private in the new namespace keeps the tmpfs mount from propagating
    // back to the parent's mounts.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", dir.Path().c_str(), "tmpfs", 0, "size=512k") != 0) {
      failure = "cannot mount a tmpfs of the test's own (needs root)";
    } else {
      body(dir.Path());
      const ::testing::TestResult* result =
          ::testing::UnitTest::GetInstance()->current_test_info()->result();
      for (int i = 0; i < result->total_part_count(); ++i)
        if (result->GetTestPartResult(i).failed())
          failure += std::string(result->GetTestPartResult(i).message()) + "\n";
      ::umount(dir.Path().c_str());
    }
    (void)!::write(out[1], failure.data(), failure.size());
    ::_exit(0);
  }
  ::close(out[1]);
  // read returns 0 only once every write end is closed: the parent's own copy was closed just
  // above, and the child's copy closes when the child exits.
  std::string failure;
  char buffer[512];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) failure.append(buffer, n);
  ::close(out[0]);
  // The child is reaped only after all its output has been read.
  int status = 0;
  ::waitpid(child, &status, 0);
  return failure;
}

TEST(HistoryWriter, PausesOnABrokenDiskAndResumesWhenItCan) {
  // The read-only fault is made before the writer opens the file, and the full-disk fault after
  // the first flush has written the file.
  const Fault faults[] = {
      {"read-only folder", "The history folder cannot be written.", false,
       [](auto& f) { Remount(f, MS_RDONLY); }, [](auto& f) { Remount(f, 0); }},
      {"full disk", "The disk is full.", true, FillDisk,
       [](auto& f) { std::filesystem::remove(f / "filler"); }},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    EXPECT_EQ(InOwnTmpfs([&](const std::filesystem::path& folder) {
      const std::string path = (folder / "history.sqlite").string();
      FakeClock clock;
      if (!fault.whileOpen) fault.make(folder);
      HistoryWriter writer(path, clock.Fn(), OnlyOnFlush());
      writer.Record(Host(0), 1, 10);
      writer.Flush();
      if (fault.whileOpen) fault.make(folder);
      // 2000 checks, 100 hosts in each of 20 rounds one minute apart and all within kT0's hour,
      // arrive while the disk is broken.
      for (int round = 0; round < 20; ++round)
        for (int i = 0; i < 100; ++i) writer.Enqueue({kT0 + round * 60, Host(i), 1, 1000 + i});
      writer.Flush();
      EXPECT_TRUE(writer.Status().paused);
      EXPECT_EQ(writer.Status().reason, fault.reason);
      fault.mend(folder);
      writer.Flush();
      EXPECT_FALSE(writer.Status().paused) << writer.Status().reason;
      // 2001 is the first check plus the 20 × 100 checks queued while the disk was broken.
      EXPECT_EQ(ChecksOn(path, 100, kT0, kT0 + kHour), 2001u) << "nothing lost meanwhile";
    }), "");
  }
}

// CPU clock ticks used so far by the threads other than the calling one.
long OtherThreadsTicks() {
  long ticks = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    // /proc/self/task holds one entry per thread, named by its id; the test thread's own entry is
    // skipped.
    if (task.path().filename() == std::to_string(::gettid())) continue;
    std::ifstream stat(task.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The command name in parentheses may hold spaces, so fields are read after the last ')' and
    // the space after it; the first field read is field 3.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    // Fields 14 and 15 are the user and system time, in clock ticks.
    for (int i = 3; i <= 15 && fields >> field; ++i)
      if (i == 14 || i == 15) ticks += std::stol(field);  // utime, stime
  }
  return ticks;
}

TEST(HistoryWriter, AQueueThatCannotReachTheDiskStaysBounded) {
  test::TempDir dir;
  // A plain file stands where the folder should be, so the writer can neither create nor open the
  // database.
  std::ofstream(dir.File("not-a-folder")) << "x";
  const std::string path = dir.File("not-a-folder/history.sqlite");
  FakeClock clock;
  HistoryWriter writer(path, clock.Fn(), OnlyOnFlush(100));
  for (int i = 0; i < 500; ++i) writer.Record(Host(i), 1, 1);
  writer.Flush();
  const HistoryStatus status = writer.Status();
  EXPECT_TRUE(status.paused);
  // With a capacity of 100 and 500 records, 400 are dropped.
  EXPECT_EQ(status.dropped, 400u);
  const long before = OtherThreadsTicks();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  // Fewer than 5 ticks in a second across the other threads shows that the paused writer waits.
  EXPECT_LT(OtherThreadsTicks() - before, 5) << "a paused writer with a full queue waits, not spins";
  // With the file gone the folder can be made, and the flush writes the 100 checks that were kept.
  std::filesystem::remove(dir.File("not-a-folder"));
  writer.Flush();
  EXPECT_EQ(ChecksOn(path, 500, kT0, kT0 + 1), 100u) << "as many as the queue holds";
}

TEST(HistoryWriter, MovesADamagedFileAsideAndStartsANewOne) {
  test::TempDir dir;
  const std::string path = dir.File("history.sqlite");
  // 8192 bytes of '?', which is not a database the store can open.
  std::ofstream(path) << std::string(8192, '?');
  FakeClock clock;
  HistoryWriter writer(path, clock.Fn(), OnlyOnFlush());
  writer.Record(Host(0), 1, 10);
  writer.Flush();
  const HistoryStatus status = writer.Status();
  EXPECT_FALSE(status.paused) << status.reason;
  // The damaged file is renamed with the clock's time, kT0, appended to its name, and a new file
  // is made at the path.
  EXPECT_EQ(status.movedAside, path + ".damaged-" + std::to_string(kT0));
  EXPECT_EQ(std::filesystem::file_size(status.movedAside), 8192u) << "kept for the user";
  EXPECT_EQ(ChecksOn(path, 1, kT0, kT0 + 1), 1u);
}

TEST(HistoryWriter, ALockedFileIsWaitedOutAndWrittenLater) {
  test::TempDir dir;
  const std::string path = dir.File("history.sqlite");
  FakeClock clock;
  HistoryWriter writer(path, clock.Fn(), OnlyOnFlush());
  writer.Flush();
  {
    // A second connection holds an exclusive transaction, so the writer's flush cannot write and
    // pauses with the lock as its reason.
    SqliteDb other(path, false);
    other.Exec("BEGIN EXCLUSIVE");
    writer.Record(Host(0), 1, 10);
    writer.Flush();
    EXPECT_EQ(writer.Status().reason, "The history file is locked by another program.");
    // COMMIT releases the lock and leaving the scope closes the connection, so the next flush
    // writes the held check.
    other.Exec("COMMIT");
  }
  writer.Flush();
  EXPECT_FALSE(writer.Status().paused);
  EXPECT_EQ(ChecksOn(path, 1, kT0, kT0 + 1), 1u);
}

}  // namespace
}  // namespace kestrelon
