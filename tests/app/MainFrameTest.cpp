/*
 * Drives the tray program's main frame through start-up, tray commands, notification actions, host
 * reloads and shutdown. Each test checks some of the tray icon and tip, the running timers, the
 * profile the frame writes back and the log file, all inside a temporary folder. A test fills the
 * fixture's profile with hosts through AddHost, builds a CMainFrame over that profile and a log
 * path, and calls OnCreate before anything else. Where a command opens a modal window, the test
 * first queues a zero-delay timer, because the modal call returns only after that timer's code
 * closes the window. The tray is reported as present unless a test switches it off, and the
 * override is dropped after each test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/CMainFrame.h"
#include "app/CMonitorApp.h"
#include "model/SettingsKeys.h"
#include "desktop/MessageBoxes.h"
#include "desktop/QtProfile.h"
#include "shell/Commands.h"
#include "tests/engine/SmtpTestServers.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

class MainFrameTest : public ::testing::Test {
 protected:
  // Reported as present so OnCreate can succeed; the tests of a start-up without a tray switch it
  // off again themselves.
  void SetUp() override { CSystemTray::SetTrayAvailableForTest(true); }
  // nullopt removes the test override, so no later test inherits a forced value.
  void TearDown() override { CSystemTray::SetTrayAvailableForTest(std::nullopt); }

  // Writes the host's name (127.0.0.N) and interval in minutes, and sets Host Number to number
  // itself. Hosts must therefore be added in order 1, 2, 3, and the last call sets the count the
  // frame loads.
  void AddHost(int number, int interval) {
    profile.WriteInt("Options", "Host Number", number);
    const std::string host = "Host " + std::to_string(number);
    profile.WriteString("Options", host + " Name", "127.0.0." + std::to_string(number));
    profile.WriteInt("Options", host + " Interval", interval);
  }
  std::string LogText() { return Read(dir.File("Kestrelon.dat")); }
  // The text of the one archive in the folder; empty when there is not exactly one.
  std::string ArchiveText() {
    std::vector<std::string> archives;
    // Only .log files count; the live Kestrelon.dat and the Kestrelon.conf profile have other
    // extensions.
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
      if (e.path().extension() == ".log") archives.push_back(e.path().string());
    return archives.size() == 1 ? Read(archives[0]) : std::string();
  }
  // Copies the whole file through its stream buffer into one string.
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Declared before profile because members initialise in declaration order, and the profile's
  // path is built from this folder.
  test::TempDir dir;
  QtProfile profile{QString::fromStdString(dir.File("Kestrelon.conf"))};
  ScopedMessageBoxAnswers boxes;
};

// With no Program Status stored, the frame starts monitoring. With no hosts it runs no timer, and
// the log must begin with the start banner (rfind at 0 tests for a prefix).
TEST_F(MainFrameTest, FirstRunStartsMonitoringWithNoHosts) {
  CMainFrame frame(profile, dir.File("Kestrelon.dat"));
  ASSERT_TRUE(frame.OnCreate());
  EXPECT_TRUE(frame.Monitoring());
  EXPECT_EQ(frame.Tray().IconId(), IDI_MONITOR_RUNNING);
  EXPECT_EQ(frame.Tray().TipText(), "Kestrelon is started");
  EXPECT_TRUE(frame.RunningTimers().empty());
  EXPECT_EQ(LogText().rfind("Kestrelon started at ", 0), 0u);
}

// Program Status 0 starts the frame stopped even with a host configured, so that host's timer
// never starts.
TEST_F(MainFrameTest, StoppedProgramStatusStartsStopped) {
  AddHost(1, 5);
  profile.WriteInt("Options", "Program Status", 0);
  CMainFrame frame(profile, dir.File("Kestrelon.dat"));
  ASSERT_TRUE(frame.OnCreate());
  EXPECT_FALSE(frame.Monitoring());
  EXPECT_EQ(frame.Tray().IconId(), IDI_MONITOR_STOPPED);
  EXPECT_EQ(frame.Tray().TipText(), "Kestrelon is stoped");
  EXPECT_TRUE(frame.RunningTimers().empty());
}

TEST_F(MainFrameTest, OnlyProgramStatusOneIsMonitoringEverywhere) {
  // Both 2 and -1 count as stopped, and a Start command then writes 1 and starts the one host's
  // timer. Each round rebuilds the frame over the same profile, after resetting the Program Status
  // that the previous round set to 1.
  for (int stored : {2, -1}) {
    AddHost(1, 5);
    profile.WriteInt("Options", "Program Status", stored);
    CMainFrame frame(profile, dir.File("Kestrelon.dat"));
    ASSERT_TRUE(frame.OnCreate());
    EXPECT_FALSE(frame.Monitoring()) << stored;
    EXPECT_EQ(frame.Tray().IconId(), IDI_MONITOR_STOPPED) << stored;
    EXPECT_TRUE(frame.RunningTimers().empty()) << stored;
    frame.OnCommand(ID_START_STOP);
    EXPECT_TRUE(frame.Monitoring()) << stored;
    EXPECT_EQ(profile.GetInt("Options", "Program Status", 0), 1) << stored;
    EXPECT_EQ(frame.RunningTimers().size(), 1u) << stored;
  }
}

TEST_F(MainFrameTest, TrayPausesAndResumesEveryHostAndTheTipCountsThem) {
  // A fixed clock makes pause deadlines exact: now + 600 = 1,800,000,600 for the stored pause, and
  // now + 3600 = 1,800,003,600 after the one-hour command.
  const std::int64_t now = 1'800'000'000;
  AddHost(1, 5);
  AddHost(2, 5);
  // Host 2 is already paused from an earlier run, so the tip counts one paused host straight after
  // OnCreate.
  profile.WriteString(kOptionsSection, "Host 2 Paused Until", std::to_string(now + 600));
  CMainFrame frame(profile, dir.File("Kestrelon.dat"));
  frame.SetClock([&] { return now; });
  ASSERT_TRUE(frame.OnCreate());
  EXPECT_EQ(frame.Tray().TipText(), "Kestrelon is started\n1 host paused") << "kept over a restart";

  // The pause applies to every host, replaces host 2's earlier deadline, and is written back to
  // the profile.
  frame.OnCommand(32791);  // 1 hour
  EXPECT_EQ(frame.Hosts().Get(0).pausedUntil, now + 3600);
  EXPECT_EQ(frame.Hosts().Get(1).pausedUntil, now + 3600);
  EXPECT_EQ(profile.GetString(kOptionsSection, "Host 1 Paused Until"), std::to_string(now + 3600));
  EXPECT_EQ(frame.Tray().TipText(), "Kestrelon is started\n2 hosts paused");
  // Stopping changes only the first line of the tip; the paused count stays.
  frame.OnCommand(ID_START_STOP);
  EXPECT_EQ(frame.Tray().TipText(), "Kestrelon is stoped\n2 hosts paused");

  // A pause until resumed is stored as -1.
  frame.OnCommand(32793);  // until resumed
  EXPECT_EQ(profile.GetString(kOptionsSection, "Host 2 Paused Until"), "-1");
  // The test expects this command to clear both pauses and store 0, after which the tip loses its
  // paused line.
  frame.OnCommand(32794);
  EXPECT_EQ(frame.Hosts().Get(1).pausedUntil, 0);
  EXPECT_EQ(profile.GetString(kOptionsSection, "Host 2 Paused Until"), "0");
  EXPECT_EQ(frame.Tray().TipText(), "Kestrelon is stoped");
}

// A notification names its host by position and name, and its action applies only while the host
// at that position still has that name.
TEST_F(MainFrameTest, NotificationActionsPauseTheirHostAndOpenTheDetailsWindow) {
  const std::int64_t now = 1'800'000'000;
  AddHost(1, 5);
  AddHost(2, 5);
  CMainFrame frame(profile, dir.File("Kestrelon.dat"));
  frame.SetClock([&] { return now; });
  ASSERT_TRUE(frame.OnCreate());
  // Names the second host (position 1) by its address.
  const NotificationRequest second{1, "127.0.0.2", "127.0.0.2 - No answer from host", "", true};
  frame.OnNotificationAction(second, "pause-1h");
  EXPECT_EQ(frame.Hosts().Get(1).pausedUntil, now + 3600);
  EXPECT_EQ(frame.Hosts().Get(0).pausedUntil, 0);
  EXPECT_EQ(profile.GetString(kOptionsSection, "Host 2 Paused Until"), std::to_string(now + 3600));
  frame.OnNotificationAction({0, "gone.example", "", "", true}, "pause-1h");
  EXPECT_EQ(frame.Hosts().Get(0).pausedUntil, 0) << "the position holds another host now";

  QString opened;
  // The details action opens a modal window and returns only when it closes, so this timer runs
  // inside that window's event loop, reads its title and rejects it.
  QTimer::singleShot(0, [&] {
    if (auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      opened = window->windowTitle();
      window->reject();
    }
  });
  frame.OnNotificationAction(second, "details");
  EXPECT_EQ(opened, "Kestrelon - Details");
}

TEST_F(MainFrameTest, DetailsOnANotificationBringsTheOpenDetailsWindowForward) {
  CMainFrame frame(profile, dir.File("Kestrelon.dat"));
  ASSERT_TRUE(frame.OnCreate());
  // This window takes the focus away, so that bringing Details forward can be seen.
  QWidget other;
  other.setWindowTitle("Another window");
  QString forward;
  // Runs inside the Details window's modal loop. It activates the other window and waits up to 5 s
  // for that, then asks for Details again through a notification and waits up to 5 s for the
  // existing window to become active.
  QTimer::singleShot(0, [&] {
    QWidget* details = QApplication::activeModalWidget();
    if (!details) return;
    other.show();
    other.activateWindow();
    if (QTest::qWaitFor([&] { return QApplication::activeWindow() == &other; }, 5000)) {
      frame.OnNotificationAction({0, "", "", "", true}, "details");
      if (QTest::qWaitFor([&] { return QApplication::activeWindow() == details; }, 5000))
        forward = details->windowTitle();
    }
    // Closing ends the modal call below; if either wait ran out, forward stays empty and the check
    // fails.
    details->close();
  });
  frame.OnCommand(ID_DETAILS);
  EXPECT_EQ(forward, "Kestrelon - Details");
  EXPECT_TRUE(frame.DetailsEnabled()) << "one Details window, closed again";
}

// Intervals are in minutes and timers in milliseconds, keyed by host number: 1 gives 60,000, 5
// gives 300,000, and 360 gives 360 × 60,000 = 21,600,000.
TEST_F(MainFrameTest, EveryHostGetsItsTimer) {
  AddHost(1, 1);
  AddHost(2, 5);
  AddHost(3, 360);
  CMainFrame frame(profile, dir.File("Kestrelon.dat"));
  ASSERT_TRUE(frame.OnCreate());
  EXPECT_EQ(frame.RunningTimers(),
            (std::map<int, long long>{{1, 60000}, {2, 300000}, {3, 21600000}}));
}

TEST_F(MainFrameTest, StartStopSwitchesIconTipMenuAndProgramStatus) {
  AddHost(1, 10);
  CMainFrame frame(profile, dir.File("Kestrelon.dat"));
  ASSERT_TRUE(frame.OnCreate());
  QMenu& menu = frame.Tray().Menu();
  // The menu text is refreshed only when the menu is about to show, so the signal is emitted by
  // hand before each look at the Start/Stop item.
  emit menu.aboutToShow();
  EXPECT_EQ(frame.Tray().Action(ID_START_STOP)->text(), "&Stop");

  frame.OnCommand(ID_START_STOP);
  EXPECT_FALSE(frame.Monitoring());
  EXPECT_EQ(frame.Tray().IconId(), IDI_MONITOR_STOPPED);
  EXPECT_EQ(frame.Tray().TipText(), "Kestrelon is stoped");
  // A fallback of -1 makes a missing key fail the check instead of passing as 0.
  EXPECT_EQ(profile.GetInt("Options", "Program Status", -1), 0);
  EXPECT_TRUE(frame.RunningTimers().empty());
  emit menu.aboutToShow();
  EXPECT_EQ(frame.Tray().Action(ID_START_STOP)->text(), "&Start");

  frame.OnCommand(ID_START_STOP);
  EXPECT_TRUE(frame.Monitoring());
  EXPECT_EQ(frame.Tray().IconId(), IDI_MONITOR_RUNNING);
  EXPECT_EQ(frame.Tray().TipText(), "Kestrelon is started");
  EXPECT_EQ(profile.GetInt("Options", "Program Status", -1), 1);
  EXPECT_EQ(frame.RunningTimers().size(), 1u);
  // Neither switch may raise a message box.
  EXPECT_TRUE(MessageBoxes::TakeShown().empty());
}

TEST_F(MainFrameTest, ProgramStatusNotificationReachesOnlyAnOpenDetailsWindow) {
  CMainFrame frame(profile, dir.File("Kestrelon.dat"));
  ASSERT_TRUE(frame.OnCreate());
  std::vector<int> received;
  // Before any sink is set, this toggle has no listener, and processEvents runs whatever it
  // queued, so none of it reaches the sink set afterwards.
  frame.OnCommand(ID_START_STOP);  // nobody listens
  QCoreApplication::processEvents();
  frame.SetDetailsSink([&](int message, int, int) { received.push_back(message); });
  frame.OnCommand(ID_START_STOP);
  EXPECT_TRUE(received.empty()) << "posted, not sent";
  QCoreApplication::processEvents();
  // Exactly one message arrives, for the second toggle, once the queue runs.
  EXPECT_EQ(received, std::vector<int>{WM_PROGRAM_STATUS});
}

TEST_F(MainFrameTest, ReloadFollowsTheStoreWithTimersAndTheDetailsList) {
  AddHost(1, 1);
  AddHost(2, 5);
  CMainFrame frame(profile, dir.File("Kestrelon.dat"));
  ASSERT_TRUE(frame.OnCreate());
  std::vector<int> received;
  frame.SetDetailsSink([&](int message, int, int) { received.push_back(message); });

  // AddHost(3, ...) raises Host Number to 3, which ReloadHosts reads back; the details sink hears
  // of the reload once events run.
  AddHost(3, 360);
  frame.ReloadHosts();
  EXPECT_EQ(frame.Hosts().Count(), 3);
  EXPECT_EQ(frame.RunningTimers(),
            (std::map<int, long long>{{1, 60000}, {2, 300000}, {3, 21600000}}));
  QCoreApplication::processEvents();
  EXPECT_NE(std::find(received.begin(), received.end(), WM_HOSTS_RELOADED), received.end());

  // Lowering Host Number to 1 leaves the keys of hosts 2 and 3 in the profile, but the reload
  // loads only the first host and stops the other timers.
  profile.WriteInt("Options", "Host Number", 1);
  frame.ReloadHosts();
  EXPECT_EQ(frame.RunningTimers(), (std::map<int, long long>{{1, 60000}}))
      << "the timers of hosts that went are gone";
  EXPECT_TRUE(MessageBoxes::TakeShown().empty());
}

// Formats the fields the reload test compares, so that a failure prints them readably.
std::string Describe(const HostRecord& h) {
  return h.name + " status " + std::to_string(h.status) + " since " + h.since + " failures " +
         std::to_string(h.counters.failures) + " audible alerts " +
         std::to_string(h.counters.audibleAlertsGiven) + " down since " + h.outage.downSince +
         " echo checks " + std::to_string(h.echo.window.size());
}

// Runs the event loop until done() holds, 20 s at most.
template <class F>
bool ProcessEventsUntil(F done) {
  // Each pass runs pending events for up to 20 ms, so a condition is seen within about 20 ms of
  // becoming true; the final done() reports the state at the deadline.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done() && std::chrono::steady_clock::now() < end)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  // Each search restarts one past the last match, so overlapping occurrences count too: "aaa"
  // holds "aa" twice.
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Another program adds a host while two hosts answer and a refused service
// has failed twice, beeping at its first failure and then at every third: the
// reload checks the new host only, and the others keep their status, Since,
// echo figures, failures, outage and the phase of their timers.
TEST_F(MainFrameTest, AReloadAfterRecordedChecksKeepsWhatUnchangedHostsHad) {
  AddHost(1, 1);
  AddHost(2, 1);
  AddHost(3, 1);
  // Host 3 verifies a service on a port nobody listens on, with a timeout of 1 and no retries, so
  // each of its checks fails quickly.
  for (auto [key, value] : std::vector<std::pair<const char*, int>>{
           {"Verify", 1}, {"Port", test::ClosedPort()}, {"Timeout", 1}, {"Retries", 0},
           {"Audible Alert", 1}, {"Audible First After Failures", 1},
           {"Audible Every Failures", 3}, {"Audible Alerts", 100}})
    profile.WriteInt("Options", std::string("Host 3 ") + key, value);
  CMainFrame frame(profile, dir.File("Kestrelon.dat"));
  ASSERT_TRUE(frame.OnCreate());
  const auto failures = [&] { return frame.Hosts().Get(2).counters.failures; };
  // Waits for the first round to settle: hosts 1 and 2 alive, host 3 failed once, and no check in
  // flight.
  ASSERT_TRUE(ProcessEventsUntil([&] {
    return frame.Hosts().Get(0).status == Alive && frame.Hosts().Get(1).status == Alive &&
           failures() == 1 && frame.ChecksRunning() == 0;
  })) << LogText();
  // Fires host 3's timer by hand, for a second failure without waiting out its one-minute
  // interval.
  frame.FireTimer(3);
  ASSERT_TRUE(ProcessEventsUntil([&] { return failures() == 2 && frame.ChecksRunning() == 0; }));
  const std::string logBefore = LogText();
  std::vector<HostRecord> before;
  std::vector<long long> dueBefore;
  for (int i = 0; i < 3; ++i) {
    before.push_back(frame.Hosts().Get(i));
    dueBefore.push_back(frame.NextCheckIn(i + 1).value_or(-1));
  }
  ASSERT_EQ(before[2].outage.downSince.empty(), false);
  // After two failures, only the sound of the first failure has been given.
  ASSERT_EQ(before[2].counters.audibleAlertsGiven, 1u);
  // Time for the timers to move on, so that one started again would show.
  ASSERT_TRUE(ProcessEventsUntil([&] { return frame.NextCheckIn(1) < dueBefore[0] - 300; }));

  // Host 4 is the only new entry; the reload must leave hosts 1 to 3 as they were.
  AddHost(4, 1);
  frame.ReloadHosts();
  ASSERT_TRUE(ProcessEventsUntil([&] {
    return frame.Hosts().Get(3).status == Alive && frame.ChecksRunning() == 0;
  })) << LogText();
  for (int i = 0; i < 3; ++i) {
    const HostRecord& was = before[static_cast<std::size_t>(i)];
    EXPECT_TRUE(frame.Hosts().Get(i) == was)
        << Describe(frame.Hosts().Get(i)) << "\nwas " << Describe(was);
    // The timers kept counting down during the earlier wait, which took them past dueBefore - 300.
    // A timer restarted by the reload would be back near its full interval, above dueBefore - 250.
    EXPECT_LE(frame.NextCheckIn(i + 1).value_or(-1), dueBefore[static_cast<std::size_t>(i)] - 250)
        << "host " << i + 1 << "'s timer started again";
  }
  const std::string log = LogText();
  // The lines written before the reload must stay untouched at the start of the log.
  ASSERT_EQ(log.substr(0, logBefore.size()), logBefore);
  const std::string added = log.substr(logBefore.size());
  EXPECT_EQ(Count(added, "\n"), 1u) << "one line, for the new host: " << added;
  EXPECT_NE(added.find(" Host: 127.0.0.4 "), std::string::npos) << added;
  // Hosts 1, 2 and 4 log one alive line each. Host 3's second failure left its status unchanged
  // and added no second failed line.
  EXPECT_EQ(Count(log, "Status: Host is alive\n"), 3u) << log;
  EXPECT_EQ(Count(log, "Status: Service failed\n"), 1u) << log;
  EXPECT_EQ(frame.RunningTimers(),
            (std::map<int, long long>{{1, 60000}, {2, 60000}, {3, 60000}, {4, 60000}}));
}

// The frame gets no log path here and is built with the working folder set to dir, where the test
// then looks for its log. Leaving the block destroys the frame, which writes the terminated banner
// and leaves a .log archive in place of Kestrelon.dat.
TEST_F(MainFrameTest, ExitWritesTerminateBannerAndArchives) {
  {
    test::ScopedCwd cwd(dir.Path());
    CMainFrame frame(profile);
    ASSERT_TRUE(frame.OnCreate());
  }
  EXPECT_NE(ArchiveText().find("Kestrelon terminated at "), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.File("Kestrelon.dat")));
}

TEST_F(MainFrameTest, StartUpWithoutATrayLeavesAnArchivedLogWithBothBanners) {
  CSystemTray::SetTrayAvailableForTest(false);
  // A wait of 0 makes start-up give up on the tray at once; the variable is removed right after
  // the call.
  qputenv("KESTRELON_TRAY_WAIT_MS", "0");
  bool wired = false;
  // No frame comes back, yet the wiring callback has run and exactly one box was shown.
  EXPECT_EQ(StartMainFrame(profile, dir.File("Kestrelon.dat"), "", [&](CMainFrame&) { wired = true; }),
            nullptr);
  qunsetenv("KESTRELON_TRAY_WAIT_MS");
  EXPECT_TRUE(wired);
  ASSERT_EQ(MessageBoxes::TakeShown().size(), 1u);
  const std::string archive = ArchiveText();
  EXPECT_EQ(archive.rfind("Kestrelon started at ", 0), 0u);
  EXPECT_NE(archive.find("\nKestrelon terminated at "), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.File("Kestrelon.dat")));
}

// A signal to quit while start-up waits for a tray ends it as Exit does, at
// once and without the box about the missing tray.
TEST_F(MainFrameTest, QuitWhileWaitingForATrayArchivesTheLogWithoutABox) {
  CSystemTray::SetTrayAvailableForTest(false);
  // A wait of 600,000 would outlast the test, so start-up can end only through the quit callback,
  // which returns true on its third call.
  qputenv("KESTRELON_TRAY_WAIT_MS", "600000");
  int asked = 0;
  EXPECT_EQ(StartMainFrame(profile, dir.File("Kestrelon.dat"), "", [](CMainFrame&) {},
                           [&] { return ++asked >= 3; }),
            nullptr);
  qunsetenv("KESTRELON_TRAY_WAIT_MS");
  // Three calls show that the wait keeps polling the quit callback and stops at its first true.
  EXPECT_EQ(asked, 3);
  EXPECT_TRUE(MessageBoxes::TakeShown().empty());
  const std::string archive = ArchiveText();
  EXPECT_EQ(archive.rfind("Kestrelon started at ", 0), 0u);
  EXPECT_NE(archive.find("\nKestrelon terminated at "), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.File("Kestrelon.dat")));
}

TEST_F(MainFrameTest, NoTrayFailsStartUpSilently) {
  // OnCreate alone fails without showing a box; the box in the start-up test comes from
  // StartMainFrame.
  CSystemTray::SetTrayAvailableForTest(false);
  CMainFrame frame(profile, dir.File("Kestrelon.dat"));
  EXPECT_FALSE(frame.OnCreate());
  EXPECT_TRUE(MessageBoxes::TakeShown().empty());
}

}  // namespace
}  // namespace kestrelon
