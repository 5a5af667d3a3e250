// What a host does once it is back, while it is paused, and its desktop
// notifications: recovery notices, counting in a row, pauses.
#include <gtest/gtest.h>

#include <algorithm>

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

// Host 0 through a run of steps, from a clock at now_: 'F' a failure, 'G' a
// good result, 'P' pause for an hour, 'U' pause until resumed, 'R' resume,
// 'T' an hour and a second pass. Each result shows how many requests it made
// of the frame ('-' none).
class AlertsStepsTest : public AlertsTest {
 protected:
  void SetUp() override {
    AlertsTest::SetUp();
    context_.utcNow = [this] { return now_; };
  }
  std::string Run(const std::string& steps) {
    std::string raised;
    for (char step : steps) {
      switch (step) {
        case 'P': Configure([&](HostRecord& h) { h.pausedUntil = now_ + 3600; }); continue;
        case 'U': Configure([](HostRecord& h) { h.pausedUntil = kPausedUntilResumed; }); continue;
        case 'R': Configure([](HostRecord& h) { h.pausedUntil = 0; }); continue;
        case 'T': now_ += 3601; continue;
        case 'F': Fail(); break;
        default: Good(); break;
      }
      const std::size_t requests = frame_.Take().size();
      raised += requests == 0 ? '-' : static_cast<char>('0' + requests);
    }
    return raised;
  }
  std::int64_t now_ = 1'800'000'000;
};

TEST_F(AlertsStepsTest, APausedHostCountsItsFailuresAndRaisesNothingUntilThePauseEnds) {
  struct Case {
    std::string steps;
    std::string raised;
  };
  const Case cases[] = {
      {"FPFFTF", "2--2"},
      {"PFRF", "-2"},
      {"UFTTTFRF", "--2"},
      {"FPGF", "2--"},  // a good result does not end the pause
  };
  for (const Case& c : cases) {
    Configure([](HostRecord& h) {
      h = Host();
      h.audibleAlert = 1;
      h.audible.audibleSchedule = {1, 1, 100};
      h.messageAlert = 1;
      h.messageBox.messageSchedule = {1, 1, 100};
      h.recovery = {1, 0};
    });
    EXPECT_EQ(Run(c.steps), c.raised) << c.steps;
    EXPECT_EQ(Counters().failures,
              static_cast<std::uint32_t>(std::count(c.steps.begin(), c.steps.end(), 'F')))
        << c.steps;
  }
}

// Every kind that came due while the host was paused alerts at its first
// failure after the pause, and its schedule counts on from that failure.
TEST_F(AlertsStepsTest, AnAlertThatCameDueInAPauseComesAtTheFirstFailureAfterIt) {
  struct Case {
    AlertSchedule schedule;  // of all four kinds
    std::string steps;
    std::string raised;
  };
  const Case cases[] = {
      {{2, 100, 1}, "UFFFFFFRF", "------4"},  // down all through the pause
      {{2, 100, 1}, "FUFFRFF", "---4-"},
      {{2, 100, 1}, "FPFFTF", "---4"},  // a pause that runs out
      {{1, 3, 100}, "FUFFFFRFFFF", "4----4--4"},
      {{3, 2, 3}, "FFUFFFRFFFF", "-----4-4-"},
      {{1, 1, 2}, "UFFFFRFFF", "----44-"},     // the limit holds
      {{2, 0, 5}, "UFFFRFF", "---4-"},         // an "every" of 0: one alert
      {{1, 3, 100}, "FUFFRFFFF", "4--4--4"},   // nothing came due in the pause
      {{5, 10, 100}, "UFFRFFFF", "----4-"},    // nor before "first after"
      // Failures count since the host was loaded, good results between them too.
      {{2, 100, 1}, "FUFGFRF", "----4"},
  };
  for (const Case& c : cases) {
    Configure([&](HostRecord& h) {
      h = Host();
      h.audibleAlert = h.fileAlert = h.messageAlert = h.notificationAlert = 1;
      h.audible.audibleSchedule = h.file.fileSchedule = h.messageBox.messageSchedule =
          h.notification.notificationSchedule = c.schedule;
    });
    EXPECT_EQ(Run(c.steps), c.raised) << c.steps << " with " << c.schedule.firstAfter << "/"
                                      << c.schedule.every << "/" << c.schedule.alerts;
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
                "notify Kestrelon - server1 [port 80] - Service failed (critical)"}));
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
  EXPECT_EQ(frame_.Take(), (std::vector<std::string>{"notify Kestrelon - server1 - No answer from host (critical)",
                                                      "notify Kestrelon - server1 - Recovered"}));
  EXPECT_EQ(frame_.notifications.back().body,
            "This is a message sent automatically by Kestrelon while verifying the network "
            "connectivity.\n\nHost: server1\nDown since: 12/12/26 21:00:00\n"
            "Recovered: 12/12/26 22:05:03\nDown for: 1 min 15 s\nStatus: Host is alive");
  Good();
  EXPECT_TRUE(frame_.Take().empty()) << "one notice per outage";
}

// A host back while its alerts are paused sends no recovery notice of any
// kind; its failure notification, no longer true, goes without one, as it
// does where no notice is asked for.
TEST_F(AlertsStepsTest, ANoticeOnlyWhenAskedForAndNotPausedElseTheNotificationGoes) {
  struct Case {
    RecoverySettings recovery;
    std::string steps;  // before the host is back
    std::vector<std::string> atBack;
    bool mailBack;
  };
  const Case cases[] = {
      {{1, 0}, "F", {"notify Kestrelon - server1 - Recovered"}, true},
      {{1, 0}, "FU", {"withdraw 0 server1"}, false},
      {{1, 0}, "FPF", {"withdraw 0 server1"}, false},
      {{1, 0}, "FPT", {"notify Kestrelon - server1 - Recovered"}, true},  // the pause ran out
      {{0, 0}, "F", {"withdraw 0 server1"}, false},
  };
  for (const Case& c : cases) {
    test::TempDir mails;
    test::RealSmtpServer server(mails.Path());
    ASSERT_NE(server.Port(), 0) << server.Problem();
    smtp_.port = server.Port();
    Configure([&](HostRecord& h) {
      h = Host();
      h.recovery = c.recovery;
      h.emailAlert = h.notificationAlert = 1;
      h.email = {"127.0.0.1", "monitor@example.com", "ops@example.com", "", "", {1, 1, 100}};
      h.notification.notificationSchedule = {1, 1, 100};
    });
    Run(c.steps);
    ASSERT_TRUE(std::filesystem::exists(mails.File("1.data"))) << c.steps;
    Good();
    EXPECT_EQ(frame_.Take(), c.atBack) << c.steps;
    const bool mailed = std::filesystem::exists(mails.File("2.data"));
    EXPECT_EQ(mailed, c.mailBack) << c.steps;
    if (mailed) {
      EXPECT_NE(server.WaitForMail(2).data.find("Subject:Kestrelon - server1 - Recovered\r\n"),
                std::string::npos);
    }
  }
}

TEST(Alerts, DurationTexts) {
  const std::pair<std::int64_t, std::string> cases[] = {
      {0, "0 s"}, {59, "59 s"}, {60, "1 min"}, {3605, "1 h 5 s"}, {90061, "1 d 1 h 1 min 1 s"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(DurationText(seconds), text) << seconds;
}

}  // namespace
}  // namespace kestrelon
