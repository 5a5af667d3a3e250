/*
 * Exercises the desktop platform pieces one at a time: time text under the C locale, the
 * single-instance lock and the holder record it leaves, the Qt-backed profile store, and message
 * boxes asked for from a worker thread. The lock tests fork a child that takes the lock and
 * reports through a pipe before the parent checks. The parent then kills the child with SIGKILL to
 * show that the lock does not outlive a process that never cleaned up. The message box test runs
 * on scripted answers and a record of shown boxes, and pumps the Qt event loop until the answer
 * arrives.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <clocale>
#include <thread>

#include "platform/SingleInstance.h"
#include "platform/TimeText.h"
#include "desktop/MessageBoxes.h"
#include "desktop/QtProfile.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

TEST(TimeText, ShortDateBlankTimeInTheUsersFormat) {
  std::tm tm{};
  // tm_year counts from 1900 and tm_mon from zero, which is why 126 and 11 appear as 26 and 12 in
  // the expected text.
  tm.tm_year = 126;
  tm.tm_mon = 11;
  tm.tm_mday = 12;
  tm.tm_hour = 21;
  tm.tm_min = 4;
  tm.tm_sec = 5;
  // -1 lets mktime decide whether daylight saving applies, so converting back gives 21:04:05 in
  // local time again.
  tm.tm_isdst = -1;
  const std::time_t when = std::mktime(&tm);
  // The name is copied into a string because the pointer setlocale returns may be overwritten by
  // the next setlocale call.
  const std::string saved = std::setlocale(LC_TIME, nullptr);
  // The expected text holds only for the C locale's layout, so the user's own locale must not leak
  // into the test.
  std::setlocale(LC_TIME, "C");
  EXPECT_EQ(FormatTime(when), "12/12/26 21:04:05");
  std::setlocale(LC_TIME, saved.c_str());
}

TEST(SingleInstance, OneCopyPerLockAndACrashReleasesIt) {
  test::TempDir dir;
  const std::string lock = dir.File("Kestrelon.lock");
  {
    SingleInstance first(lock);
    EXPECT_TRUE(first.IsFirst());
    SingleInstance second(lock);
    EXPECT_FALSE(second.IsFirst());
  }
  // A copy that dies without cleaning up leaves nothing behind. The child
  // says when it holds the lock: probing for it here would take it away.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child takes the lock first and only then writes the byte, so the parent cannot check
    // before the lock is held.
    SingleInstance held(lock);
    [[maybe_unused]] auto n = write(ready[1], "x", 1);
    // pause blocks until a signal arrives, so the child keeps the lock until the SIGKILL below.
    pause();
    _exit(0);
  }
  char c;
  // Blocks until the child's byte arrives, which orders the check below after the child has taken
  // the lock.
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  close(ready[1]);
  EXPECT_FALSE(SingleInstance(lock).IsFirst()) << "the child holds it";
  // SIGKILL runs no destructor in the child, which stands in for a crash.
  kill(child, SIGKILL);
  // Reaping the child ensures it is gone before the lock is tried again.
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(SingleInstance(lock).IsFirst());
}

TEST(SingleInstance, TheHolderIsFoundWithoutTakingTheLock) {
  test::TempDir dir;
  const std::string lock = dir.File("Kestrelon.lock");
  EXPECT_FALSE(SingleInstance::FindHolder(lock)) << "no file";
  { SingleInstance ended(lock, "kestrelond"); }
  EXPECT_FALSE(SingleInstance::FindHolder(lock)) << "a record left by an ended copy";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SingleInstance held(lock, "kestrelond");
    [[maybe_unused]] auto n = write(ready[1], "x", 1);
    pause();
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  const auto holder = SingleInstance::FindHolder(lock);
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->pid, child);
  EXPECT_EQ(holder->program, "kestrelond");
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_FALSE(SingleInstance::FindHolder(lock));
  EXPECT_TRUE(SingleInstance(lock).IsFirst());
  close(ready[0]);
  close(ready[1]);
}

TEST(SingleInstance, AnUnusableLockFileDoesNotStopTheProgram) {
  // A lock file that cannot be created still counts as first, so the program runs instead of
  // refusing to start.
  EXPECT_TRUE(SingleInstance("/nonexistent-dir/Kestrelon.lock").IsFirst());
}

TEST(QtProfile, SectionsKeysAndRemoval) {
  test::TempDir dir;
  const QString file = QString::fromStdString(dir.File("Kestrelon.conf"));
  {
    QtProfile p(file);
    EXPECT_EQ(p.GetInt("Options", "Host Number", 7), 7);
    EXPECT_EQ(p.GetString("Options", "Host 1 Name"), "");
    p.WriteInt("Options", "Host Number", 2);
    p.WriteString("Options", "Host 1 Name", "gate.example");
    p.WriteString("Options", "Host 1 Description", "Front door, 2nd floor");
    p.WriteInt("Window", "Show State", 3);
  }
  // The writing profile has gone out of scope, so what is read here has come back through the
  // file.
  QtProfile p(file);
  EXPECT_EQ(p.GetInt("Options", "Host Number", 0), 2);
  EXPECT_EQ(p.GetString("Options", "Host 1 Name"), "gate.example");
  EXPECT_EQ(p.GetString("Options", "Host 1 Description"), "Front door, 2nd floor");
  // Removing one section leaves the others in place, as the Window check shows.
  p.RemoveSection("Options");
  EXPECT_EQ(p.GetInt("Options", "Host Number", 0), 0);
  EXPECT_EQ(p.GetInt("Window", "Show State", 0), 3);
}

TEST(MessageBoxes, AWorkersRequestIsAnsweredOnTheInterfaceThread) {
  // Replaces real boxes with scripted answers: PushAnswer queues IDNO, and TakeShown returns what
  // was asked for.
  ScopedMessageBoxAnswers answers;
  MessageBoxes::PushAnswer(IDNO);
  QThread* answeredOn = nullptr;
  MessageBoxResult result;
  std::thread worker([&] {
    MessageBoxRequest r;
    r.text = "Unable to open Ping service!";
    MessageBoxes::ShowAsync(r, [&](MessageBoxResult got) {
      answeredOn = QThread::currentThread();
      result = got;
    });
  });
  worker.join();
  // The worker has already returned, so the answer can only come through queued events; up to 100
  // passes are allowed for it.
  for (int i = 0; i < 100 && !answeredOn; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(answeredOn, QCoreApplication::instance()->thread());
  EXPECT_EQ(result.button, IDNO);
  const auto shown = MessageBoxes::TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Unable to open Ping service!");
  // The request set only the text, yet the recorded box carries MB_OK | MB_ICONERROR.
  EXPECT_EQ(shown[0].style, MB_OK | MB_ICONERROR);
}

}  // namespace
}  // namespace kestrelon
