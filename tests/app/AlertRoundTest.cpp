// A host in a test network stops answering: the real main window, engine and
// alert actions raise the sound, the mail (to a real mail server), the
// program and the message box, in that order, with their counts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <filesystem>
#include <fstream>

#include "app/CMainFrame.h"
#include "model/HostStore.h"
#include "model/SettingsKeys.h"
#include "desktop/MessageBoxes.h"
#include "desktop/QtProfile.h"
#include "desktop/Sound.h"
#include "tests/engine/NetnsLab.h"
#include "tests/engine/SmtpTestServers.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

// Pumps the event loop in 20 ms slices until done() holds; returns false once ms milliseconds have
// passed.
template <class Pred>
bool WaitFor(Pred done, int ms = 20000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// One host at the lab address with every alert kind switched on, each using the once schedule, so
// a single failure should fire all four exactly once.
HostRecord Host(const std::string& script) {
  HostRecord h;
  h.name = test::kLabHost;
  h.description = "Lab host";
  h.interval = 10;
  h.timeout = 1;
  h.packetSize = 32;
  h.retries = 0;
  const AlertSchedule once{1, 1, 1};
  h.audibleAlert = 1;
  h.audible = {1, "/usr/share/sounds/alarm.wav", 0, once};
  h.emailAlert = 1;
  h.email = {"127.0.0.1", "kestrelon@lab.test", "ops@lab.test", "", "", once};
  h.fileAlert = 1;
  h.file = {script, "down 'lab host'", "", 0, once};
  h.messageAlert = 1;
  h.messageBox = {2, "", 1, 0, 30, once};
  return h;
}

std::filesystem::file_time_type Mtime(const std::filesystem::path& p) {
  return std::filesystem::last_write_time(p);
}

TEST(AlertRound, FailingHostRaisesEveryAlertInOrder) {
  test::NetnsLab& lab = test::SharedLab();
  if (!lab.Ready()) GTEST_SKIP() << lab.Why();
  // Probes go out from the lab's client namespace for the rest of the test.
  test::InNamespace client(lab.Name("c"));
  ASSERT_TRUE(client.Entered());

  test::TempDir dir;
  test::RealSmtpServer mail(dir.Path(), 25);
  // The test needs this server on port 25 and skips when it could not get that port.
  if (mail.Port() != 25) GTEST_SKIP() << mail.Problem();

  const std::string script = dir.File("alert.sh");
  const std::string marker = dir.File("ran");
  // The script writes each argument followed by '|' to the marker file, so the expected "down|lab
  // host|" shows that the quoted words arrived as one argument.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s|' \"$@\" > " << marker << "\n";
  // owner_all gives the owner execute permission, which running the script needs.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);

  QtProfile profile(QString::fromStdString(dir.File("Kestrelon.conf")));
  profile.WriteInt("Options", "Host Number", 1);
  WriteHostKeys(profile, 1, Host(script));

  CSystemTray::SetTrayAvailableForTest(true);
  Sound::SetRecording(true);
  ScopedMessageBoxAnswers boxes;
  struct AtMessage {
    bool seen = false, soundRequested = false, mailStored = false;
    MessageBoxRequest request;
  } atMessage;
  // Runs at the moment the message box would show and records what had already happened: whether a
  // WAV sound was requested and whether the server had stored the first mail. This is how the
  // order of the alerts is checked.
  MessageBoxes::SetAnswerer([&](const MessageBoxRequest& r) {
    atMessage.seen = true;
    atMessage.request = r;
    for (const auto& s : Sound::TakeRequests())
      atMessage.soundRequested |= s.kind == Sound::Request::Wav;
    atMessage.mailStored = std::filesystem::exists(dir.Path() / "1.data");
    return MessageBoxResult{IDOK, false};
  });

  {
    CMainFrame frame(profile, dir.File("Kestrelon.dat"));
    ASSERT_TRUE(frame.OnCreate());
    // The host must be seen alive first, so that taking the link down is what makes it fail.
    ASSERT_TRUE(WaitFor([&] { return frame.Hosts().Get(0).status == Alive; }))
        << "status " << frame.Hosts().Get(0).status;

    ASSERT_TRUE(lab.Exec("h", "ip link set h0 down"));  // the host goes away
    // Runs the check now instead of waiting for the host's interval.
    frame.FireTimer(1);
    ASSERT_TRUE(WaitFor([&] { return atMessage.seen; }));
    EXPECT_EQ(frame.Tray().IconId(), IDI_HOST_FAILED);

    EXPECT_TRUE(atMessage.soundRequested) << "the sound comes first";
    EXPECT_TRUE(atMessage.mailStored) << "then the mail";
    // The program was started before the box; it runs on its own time.
    ASSERT_TRUE(WaitFor([&] {
      std::error_code e;
      return std::filesystem::file_size(marker, e) > 0 && !e;
    }));
    // The mail file is written no later than the script's marker, so the mail came first.
    EXPECT_LE(Mtime(dir.Path() / "1.data"), Mtime(marker)) << "the mail before the program";
    EXPECT_EQ(atMessage.request.caption, "Kestrelon - 198.18.1.2 - Alert Notification #1");
    EXPECT_EQ(atMessage.request.style, MB_ICONWARNING | MB_TOPMOST);
    EXPECT_EQ(atMessage.request.timeoutMs, 30000u);
    EXPECT_NE(atMessage.request.text.find("Status: No answer from host"), std::string::npos);

    const test::RealSmtpServer::Mail sent = mail.WaitForMail(1);
    EXPECT_EQ(sent.from, "kestrelon@lab.test");
    EXPECT_EQ(sent.to, std::vector<std::string>{"ops@lab.test"});
    EXPECT_NE(sent.data.find("Subject:Kestrelon Alert Notification"), std::string::npos)
        << sent.data;
    EXPECT_NE(sent.data.find("Host: 198.18.1.2\r\nStatus: No answer from host"),
              std::string::npos);
    std::ifstream ran(marker);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(ran), {}), "down|lab host|");

    const AlertCounters c = frame.Hosts().Get(0).counters;
    EXPECT_EQ((std::vector<std::uint32_t>{c.failures, c.audibleAlertsGiven, c.messageAlertsGiven,
                                          c.emailAlertsGiven, c.fileAlertsGiven}),
              (std::vector<std::uint32_t>{1, 1, 1, 1, 1}));

    // A second failure is counted; every kind has given its one alert.
    atMessage = {};
    frame.FireTimer(1);
    ASSERT_TRUE(WaitFor([&] { return frame.Hosts().Get(0).counters.failures == 2; }));
    // A predicate that never holds turns this into a plain 300 ms pump, giving any stray alert
    // time to appear.
    WaitFor([] { return false; }, 300);
    EXPECT_FALSE(atMessage.seen);
    EXPECT_TRUE(Sound::TakeRequests().empty());
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "2.data"));
  }
  // Put back after the frame is gone: the link for later tests, then the global hooks.
  lab.Exec("h", "ip link set h0 up");
  Sound::SetRecording(false);
  CSystemTray::SetTrayAvailableForTest(std::nullopt);
}

}  // namespace
}  // namespace kestrelon
