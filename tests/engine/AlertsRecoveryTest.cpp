// What a host does once it is back, while it is paused, and its desktop
// notifications: recovery notices, counting in a row, pauses.
#include <gtest/gtest.h>

#include "tests/engine/AlertsFixture.h"
#include "tests/engine/SmtpTestServers.h"

namespace kestrelon {
namespace {

using namespace std::chrono_literals;

// A sequence of results ("F" a failure, "G" a good result) and what each
// step raised: "mail" an alert mail, "back" a recovery mail, "box" a
// message box, "-" nothing.
struct RecoveryCase {
  RecoverySettings recovery;
  AlertSchedule email;
  int messageAlert;
  std::string results;
  std::vector<std::string> raised;
};

TEST_F(AlertsTest, RecoveryNoticesAndCountingInARowFollowTheResults) {
  const RecoveryCase cases[] = {
      // A store without the new keys: the counters grow, nothing on recovery.
      {{0, 0}, {1, 1, 100}, 0, "FFGFF", {"mail", "mail", "-", "mail", "mail"}},
      {{0, 0}, {2, 1, 1}, 0, "FFGFF", {"-", "mail", "-", "-", "-"}},
      {{1, 0}, {1, 1, 100}, 0, "FGFG", {"mail", "back", "mail", "back"}},
      {{1, 0}, {2, 1, 100}, 0, "FGFFG", {"-", "-", "mail", "mail", "back"}},
      {{0, 1}, {2, 1, 1}, 0, "FFGFFG", {"-", "mail", "-", "-", "mail", "-"}},
      {{1, 1}, {2, 1, 1}, 0, "FGFGFFG", {"-", "-", "-", "-", "-", "mail", "back"}},
      {{1, 0}, {1, 1, 100}, 1, "FGG", {"mail box", "back", "-"}},
  };
  for (const RecoveryCase& c : cases) {
    test::TempDir mails;
    test::RealSmtpServer server(mails.Path());
    ASSERT_NE(server.Port(), 0) << server.Problem();
    smtp_.port = server.Port();
    Configure([&](HostRecord& h) {
      h = Host();
      h.recovery = c.recovery;
      h.emailAlert = 1;
      h.email = {"127.0.0.1", "monitor@example.com", "ops@example.com", "", "", c.email};
      h.messageAlert = c.messageAlert;
      h.messageBox.messageSchedule = {1, 1, 100};
    });
    std::vector<std::string> raised;
    int mailsSeen = 0;
    for (char step : c.results) {
      step == 'F' ? Fail() : Good();
      std::string what;
      for (; std::filesystem::exists(mails.File(std::to_string(mailsSeen + 1) + ".data"));
           ++mailsSeen) {
        const std::string data = server.WaitForMail(mailsSeen + 1).data;
        what += data.find("Subject:Kestrelon - server1 - Recovered\r\n") != std::string::npos
                    ? "back"
                    : "mail";
      }
      for (const std::string& event : frame_.Take())
        if (event.rfind("box ", 0) == 0) what += what.empty() ? "box" : " box";
      raised.push_back(what.empty() ? "-" : what);
    }
    EXPECT_EQ(raised, c.raised) << c.results << " recovery " << c.recovery.notifyRecovery
                                << " in a row " << c.recovery.countInARow;
  }
}

TEST_F(AlertsTest, RecoveryMailTellsWhenTheHostWentDownCameBackAndHowLong) {
  test::RealSmtpServer server(dir_.Path());
  ASSERT_NE(server.Port(), 0) << server.Problem();
  smtp_.port = server.Port();
  std::int64_t now = 1'800'000'000;
  context_.utcNow = [&] { return now; };
  Configure([](HostRecord& h) {
    h.verify = 1;
    h.port = 443;
    h.recovery = {1, 0};
    h.emailAlert = 1;
    h.email = {"127.0.0.1", "monitor@example.com", "ops@example.com", "Own subject",
               "Own body", {1, 1, 100}};
  });
  Fail(ServiceFailed);
  now += 600;
  Fail(ServiceFailed);  // the outage started with the first failure
  now += 3303;
  Good(ServiceOk);
  const std::string alert = server.WaitForMail(1).data;
  EXPECT_NE(alert.find("Subject:Own subject\r\n"), std::string::npos);
  const std::string back = server.WaitForMail(3).data;
  EXPECT_NE(back.find("Subject:Kestrelon - server1 - Recovered\r\n"), std::string::npos) << back;
  EXPECT_NE(back.find("\r\n\r\nThis is an e-mail sent automatically by Kestrelon while "
                      "verifying the network connectivity.\r\n\r\n"
                      "Host: server1\r\nPort: 443\r\n"
                      "Down since: 12/12/26 21:00:00\r\nRecovered: 12/12/26 22:05:03\r\n"
                      "Down for: 1 h 5 min 3 s\r\nStatus: Service OK\r\n"),
            std::string::npos)
      << back;
  EXPECT_EQ(hosts_.Get(0).outage, Outage{}) << "the outage is over";
  EXPECT_EQ(Counters().emailAlertsGiven, 2u) << "a notice is no alert";
}

TEST_F(AlertsTest, APausedHostCountsItsFailuresAndRaisesNothingUntilThePauseEnds) {
  // 'F' a failure, 'G' a good result, 'P' pause for an hour, 'U' pause until
  // resumed, 'R' resume, 'T' an hour and a second pass. Each result shows
  // what it raised: 'x' alerts, '-' nothing.
  struct Case {
    std::string steps;
    std::string raised;
  };
  const Case cases[] = {
      {"FPFFTF", "x--x"},
      {"PFRF", "-x"},
      {"UFTTTFRF", "--x"},
      {"FPGF", "x--"},  // a good result does not end the pause
  };
  for (const Case& c : cases) {
    std::int64_t now = 1'800'000'000;
    context_.utcNow = [&] { return now; };
    Configure([](HostRecord& h) {
      h = Host();
      h.audibleAlert = 1;
      h.audible.audibleSchedule = {1, 1, 100};
      h.messageAlert = 1;
      h.messageBox.messageSchedule = {1, 1, 100};
      h.recovery = {1, 0};
    });
    std::string raised;
    int failures = 0;
    for (char step : c.steps) {
      switch (step) {
        case 'P': Configure([&](HostRecord& h) { h.pausedUntil = now + 3600; }); continue;
        case 'U': Configure([](HostRecord& h) { h.pausedUntil = kPausedUntilResumed; }); continue;
        case 'R': Configure([](HostRecord& h) { h.pausedUntil = 0; }); continue;
        case 'T': now += 3601; continue;
        case 'F': Fail(); ++failures; break;
        default: Good(); break;
      }
      raised += frame_.Take().empty() ? '-' : 'x';
    }
    EXPECT_EQ(raised, c.raised) << c.steps;
    EXPECT_EQ(Counters().failures, static_cast<std::uint32_t>(failures)) << c.steps;
  }
}

TEST_F(AlertsTest, NotificationComesAfterTheMessageWithTheMessageText) {
  Configure([](HostRecord& h) {
    h.port = 80;
    h.messageAlert = 1;
    h.messageBox.messageSchedule = {1, 1, 100};
    h.notificationAlert = 1;
    h.notification.notificationSchedule = {1, 1, 1};
  });
  Fail(ServiceFailed);
  EXPECT_EQ(frame_.Take(),
            (std::vector<std::string>{
                "box " + frame_.boxes.back().text,
                "notify server1 [port 80] - Service failed (critical)"}));
  ASSERT_EQ(frame_.notifications.size(), 1u);
  const NotificationRequest& shown = frame_.notifications[0];
  EXPECT_EQ(shown.body,
            "This is a message sent automatically by Kestrelon while verifying the network "
            "connectivity.\n\nTime: 12/12/26 21:00:00\nHost: server1\nPort: 80\n"
            "Status: Service failed");
  EXPECT_EQ(shown.position, 0);
  EXPECT_EQ(shown.hostName, "server1");
  EXPECT_EQ(Counters().notificationAlertsGiven, 1u);
  Fail(ServiceFailed);
  EXPECT_EQ(frame_.Take().size(), 1u) << "the message box only: one notification at most";
}

TEST_F(AlertsTest, ANotifiedHostThatIsBackSendsARecoveryNotification) {
  std::int64_t now = 1'800'000'000;
  context_.utcNow = [&] { return now; };
  Configure([](HostRecord& h) {
    h.notificationAlert = 1;
    h.notification.notificationSchedule = {1, 1, 100};
    h.recovery = {1, 0};
  });
  Fail();
  now += 75;
  Good();
  EXPECT_EQ(frame_.Take(), (std::vector<std::string>{"notify server1 - No answer from host (critical)",
                                                      "notify Kestrelon - server1 - Recovered"}));
  EXPECT_EQ(frame_.notifications.back().body,
            "This is a message sent automatically by Kestrelon while verifying the network "
            "connectivity.\n\nHost: server1\nDown since: 12/12/26 21:00:00\n"
            "Recovered: 12/12/26 22:05:03\nDown for: 1 min 15 s\nStatus: Host is alive");
  Good();
  EXPECT_TRUE(frame_.Take().empty()) << "one notice per outage";
}

TEST(Alerts, DurationTexts) {
  const std::pair<std::int64_t, std::string> cases[] = {
      {0, "0 s"}, {59, "59 s"}, {60, "1 min"}, {3605, "1 h 5 s"}, {90061, "1 d 1 h 1 min 1 s"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(DurationText(seconds), text) << seconds;
}

}  // namespace
}  // namespace kestrelon
