// Slow and lossy episodes: their alerts through the kinds that tell of them,
// on counters of their own, held back as failures are, and their end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>

#include "engine/AlertRun.h"
#include "engine/CheckRecording.h"
#include "tests/engine/AlertsFixture.h"
#include "tests/engine/KeptNotes.h"
#include "tests/engine/PushTestServer.h"
#include "tests/engine/SmtpTestServers.h"
#include "tests/engine/TestCertificates.h"

namespace kestrelon {
namespace {

// Above the slowAbove of 100 ms set in SetUp; the texts show it rounded to 182 ms.
constexpr double kSlowMs = 182.4;
// Below every slowAbove used here, so checks at this time end an episode when their loss is also
// below the threshold.
constexpr double kQuickMs = 12;

class SlowAlertsTest : public AlertsTest {
 protected:
  // Every test starts with an alive host whose episode begins after three checks slower than 100
  // ms, with only the notification kind on. Notes go to kept_ so they can be read back.
  void SetUp() override {
    AlertsTest::SetUp();
    context_.notes = &kept_;
    Configure([](HostRecord& h) {
      h.status = h.lastResult = Alive;
      h.slowAbove = 100;
      h.slowChecks = 3;
      h.notificationAlert = 1;
      h.notification.notificationSchedule = {1, 1, 100};
    });
  }
  // One answered check of 5 echoes, `lost` of them unanswered, the others
  // taking ms, recorded as the engine records it, then its alerts.
  void Answered(double ms, int lost = 0, HoldBack found = HoldBack::None) {
    // Worked example: echoes_ 5, lost 1 and ms 182.4 give four echoes of llround(182400) followed
    // by one empty entry, which is a loss of 1 in 5, or 20 %.
    std::vector<std::optional<EchoRtt>> rtts(
        static_cast<std::size_t>(echoes_ - lost), EchoRtt(std::llround(ms * 1000)));
    // resize appends the lost echoes at the end as empty optionals.
    rtts.resize(static_cast<std::size_t>(echoes_));
    // The check is begun and recorded before the alert steps run, and both steps read the snapshot
    // BeginCheck took.
    const std::optional<CheckStart> start = BeginCheck(hosts_, 0, kEndTime);
    ASSERT_TRUE(start);
    ASSERT_TRUE(RecordResult(hosts_, log_, 0, *start, Alive, kBackTime, {"127.0.0.1", rtts}));
    const HostRecord& snapshot = start->snapshot;
    // AfterRecovery runs before TellEpisode, with the same snapshot, result and time.
    RunToEnd([&](Resolver& resolver) {
      return AfterRecovery(context_, resolver, 0, snapshot, Alive, kBackTime, smtp_);
    });
    RunToEnd([&](Resolver& resolver) {
      return TellEpisode(context_, resolver, 0, snapshot, Alive, kBackTime, smtp_, found);
    });
  }
  void Answered(int checks, double ms, int lost = 0, HoldBack found = HoldBack::None) {
    for (int i = 0; i < checks; ++i) Answered(ms, lost, found);
  }
  std::vector<std::string> Summaries() {
    std::vector<std::string> summaries;
    for (const NotificationRequest& n : frame_.notifications) summaries.push_back(n.summary);
    return summaries;
  }
  test::KeptNotes kept_;
  // Echoes per check. A case may change it, and the new value holds for the rest of that test.
  int echoes_ = 5;
};

using Texts = std::vector<std::string>;

TEST_F(SlowAlertsTest, AnEpisodeAlertsOnceOnItsOwnCountersAndItsEndIsBackToNormal) {
  Answered(2, kSlowMs, 1);
  EXPECT_TRUE(Summaries().empty()) << "two slow checks are not yet three";
  Answered(kSlowMs, 1);
  // The third slow check in a row raises the alert, with the median rounded to 182 and a loss of
  // one echo in five.
  EXPECT_EQ(Summaries(), Texts{"Kestrelon - server1 - Slow (median 182 ms, loss 20 %)"});
  EXPECT_FALSE(frame_.notifications[0].critical);
  EXPECT_EQ(frame_.notifications[0].body,
            std::string(kMessageIntro) + "Time: " + kBackTime +
                "\nHost: server1\nStatus: Slow (median 182 ms, loss 20 %)");
  // Four more slow checks in the same episode raise nothing and leave the up/down counters at
  // zero; the episode records its one alert.
  Answered(4, kSlowMs);
  EXPECT_EQ(Summaries().size(), 1u) << "one alert an episode";
  EXPECT_EQ(Counters(), AlertCounters{}) << "the up/down alerts' counters are untouched";
  EXPECT_EQ(hosts_.Get(0).episode.alerts, 1u);

  // Two quick checks do not end the episode; the third quick one in a row does.
  Answered(2, kQuickMs);
  EXPECT_EQ(Summaries().size(), 1u);
  Answered(kQuickMs);
  EXPECT_EQ(Summaries(), (Texts{"Kestrelon - server1 - Slow (median 182 ms, loss 20 %)",
                                "Kestrelon - server1 - Back to normal"}));
  EXPECT_EQ(kept_.Messages(),
            (Texts{"server1: slow (median 182 ms, loss 20 %)", "server1: notification slow alert raised",
                   "server1: back to normal"}));
  EXPECT_EQ(kept_.notes[0].fields, (std::vector<std::pair<std::string, std::string>>{
                                       {"EPISODE", "slow"}}));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("Kestrelon.dat")) &&
               std::filesystem::file_size(dir_.File("Kestrelon.dat")) > 0)
      << "an episode writes nothing to the event log";
}

// Over thresholds and echoes per check: the alert comes with the check that
// makes Slow Checks in a row, or never.
TEST_F(SlowAlertsTest, TheAlertComesAfterSlowChecksChecksInARow) {
  struct Case {
    int echoes, lost;
    double ms;
    int slowAbove, lossAbove, checks;
    // Cases: 100 ms is not above 100, so no alert. One lost echo of five is 20 %, not above 20,
    // while two lost is 40 % and alerts at the second check. One lost of twenty is 5 %, which is
    // above 4 but not above 5. With both thresholds at 0, neither slow echoes nor loss alerts.
    int alertsAtCheck;  // 0: never within 6
  };
  const Case cases[] = {
      {1, 0, 150, 100, 0, 3, 3},  {5, 0, 150, 100, 0, 1, 1},  {20, 0, 150, 100, 0, 5, 5},
      {5, 0, 100, 100, 0, 3, 0},  {5, 1, 20, 0, 20, 3, 0},    {5, 2, 20, 0, 20, 2, 2},
      {20, 1, 20, 0, 4, 3, 3},    {20, 1, 20, 0, 5, 3, 0},    {5, 4, 20, 0, 0, 3, 0},
      {5, 0, 150, 0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.echoes) + " echoes, " + std::to_string(c.lost) + " lost, " +
                 std::to_string(c.ms) + " ms; above " + std::to_string(c.slowAbove) + " ms / " +
                 std::to_string(c.lossAbove) + " %, " + std::to_string(c.checks) + " checks");
    Configure([&](HostRecord& h) {
      h.slowAbove = c.slowAbove;
      h.lossAbove = c.lossAbove;
      h.slowChecks = c.checks;
      // The episode is cleared so each case starts fresh despite the checks of the case before.
      h.episode = {};
    });
    echoes_ = c.echoes;
    frame_.notifications.clear();
    int alertedAt = 0;
    // The loop stops at the first check that produced a notification.
    for (int check = 1; check <= 6 && alertedAt == 0; ++check) {
      Answered(c.ms, c.lost);
      if (!frame_.notifications.empty()) alertedAt = check;
    }
    EXPECT_EQ(alertedAt, c.alertsAtCheck);
  }
}

// Loss alone starts an episode; the kinds that do not tell of episodes, or
// are off, stay quiet.
TEST_F(SlowAlertsTest, LossAloneStartsAnEpisodeAndOnlyTheKindsThatTellOfThemRaiseIt) {
  Configure([](HostRecord& h) {
    h.slowAbove = 0;
    h.lossAbove = 10;
    h.audibleAlert = h.messageAlert = h.fileAlert = 1;
    h.audible.audibleSchedule = h.messageBox.messageSchedule = h.file.fileSchedule = {1, 1, 100};
  });
  // A 20 % loss is above 10, and slowAbove 0 leaves time out of it. Only the notification goes
  // out, although the audible, message and file kinds are on.
  Answered(3, kQuickMs, 1);
  EXPECT_EQ(Summaries(), Texts{"Kestrelon - server1 - Slow (median 12 ms, loss 20 %)"});
  EXPECT_EQ(frame_.Take(), Texts{"notify Kestrelon - server1 - Slow (median 12 ms, loss 20 %)"})
      << "no sound, box or program for an episode";

  Configure([](HostRecord& h) { h.notificationAlert = 0; });
  // Three quick lossless checks end the episode and send Back to normal. The three lossy checks
  // after them find the notification kind off, so Take holds just one event.
  Answered(3, kQuickMs);
  Answered(3, kQuickMs, 2);
  EXPECT_TRUE(frame_.Take().size() == 1u) << "the end goes, a later episode finds the kind off";
}

// A failure during an episode raises the down alert on its own schedule; the
// episode goes on and its end is still told.
TEST_F(SlowAlertsTest, FailuresAndEpisodesNeverShareACounter) {
  Answered(3, kSlowMs);
  // Fail records a failed check. Its down alert counts on notificationAlertsGiven, which stays at
  // 1 after the episode ends.
  Fail();
  EXPECT_EQ(Counters().notificationAlertsGiven, 1u);
  EXPECT_EQ(Summaries(), (Texts{"Kestrelon - server1 - Slow (median 182 ms, loss 0 %)",
                                "Kestrelon - server1 - No answer from host"}));
  EXPECT_TRUE(hosts_.Get(0).episode.slow);
  Answered(3, kQuickMs);
  EXPECT_EQ(Summaries().back(), "Kestrelon - server1 - Back to normal");
  EXPECT_EQ(Counters().notificationAlertsGiven, 1u);
}

// Held back, the episode's alert waits for a check that is not; its end is
// kept back by a pause, not by a parent's failure.
TEST_F(SlowAlertsTest, HoldBacksKeepTheAlertUntilTheyLiftAndAPauseKeepsTheEnd) {
  struct Case {
    const char* name;
    std::function<void(HostTable::Records&)> hold, lift;
    HoldBack found;
    bool endTold;
  };
  // kPausedUntilResumed pauses the host with no end time; 0 lifts the pause.
  const auto pause = [](HostTable::Records& r) { r[0].pausedUntil = kPausedUntilResumed; };
  const auto resume = [](HostTable::Records& r) { r[0].pausedUntil = 0; };
  const auto parentDown = [](HostTable::Records& r) { r[1].lastResult = NoAnswer; };
  const auto parentUp = [](HostTable::Records& r) { r[1].lastResult = Alive; };
  const auto none = [](HostTable::Records&) {};
  // A down parent and the host's own link hold back only the episode's alert. A pause also keeps
  // back the end, and the slow notification is then withdrawn.
  const Case cases[] = {{"pause", pause, resume, HoldBack::None, false},
                        {"parent", parentDown, parentUp, HoldBack::None, true},
                        {"own link", none, none, HoldBack::OwnLink, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frame_.notifications.clear();
    frame_.Take();
    // Host 0 depends on a second host named gate, which stays alive unless the case's hold marks
    // it down. count 2 makes the table hold both.
    hosts_.Edit([&](HostTable::Records& r, int& count) {
      r[0].episode = {};
      r[0].pausedUntil = 0;
      r[0].dependsOn = "gate";
      r[1] = Host("gate");
      r[1].lastResult = Alive;
      count = 2;
      c.hold(r);
    });
    Answered(3, kSlowMs, 0, c.found);
    EXPECT_TRUE(Summaries().empty());
    // While held back, the alert is kept due rather than dropped.
    EXPECT_TRUE(hosts_.Get(0).episode.alertDue);
    hosts_.Edit([&](HostTable::Records& r, int) { c.lift(r); });
    // The first check after the lift, no longer held back, raises the alert.
    Answered(kSlowMs);
    EXPECT_EQ(Summaries().size(), 1u) << "raised at the first check not held back";
    hosts_.Edit([&](HostTable::Records& r, int) { c.hold(r); });
    Answered(3, kQuickMs, 0, c.found);
    EXPECT_EQ(Summaries().size(), c.endTold ? 2u : 1u);
    const auto events = frame_.Take();
    EXPECT_EQ(std::count(events.begin(), events.end(), "withdraw 0 server1"), c.endTold ? 0 : 1)
        << "an end held back takes the slow notification away";
    EXPECT_FALSE(hosts_.Get(0).episode.normalDue) << "nothing is left due after the end";
  }
}

// The mail and the push say what the notification says; a webhook's
// {event} is slow, then normal.
TEST_F(SlowAlertsTest, MailAndPushTellOfTheEpisodeAndItsEnd) {
  test::RealSmtpServer mail(dir_.Path());
  ASSERT_NE(mail.Port(), 0) << mail.Problem();
  test::Certificates certificates{dir_.Path()};
  ASSERT_TRUE(certificates.Made());
  test::PushServer push{dir_.Path(), certificates.Path("server.pem"),
                        certificates.Path("server.key")};
  ASSERT_TRUE(push.Started());
  // The notification kind is off, so only the mail and the webhook report the episode, both to
  // local servers.
  Configure([&](HostRecord& h) {
    h.verify = 1;
    h.port = 443;
    h.notificationAlert = 0;
    h.emailAlert = 1;
    h.email = {"127.0.0.1", "monitor@example.com", "a@example.com", "", "", {1, 1, 1}};
    h.email.serverPort = mail.Port();
    h.pushAlert = 1;
    h.push.service = "webhook";
    h.push.url = push.Https("/hook");
    h.push.body = R"({"host": "{host}", "event": "{event}"})";
  });
  Answered(3, kSlowMs, 1);
  Answered(3, kQuickMs);
  const auto first = mail.WaitForMail(1);
  EXPECT_EQ(first.subject, "Kestrelon - server1 [port 443] - Slow (median 182 ms, loss 20 %)");
  EXPECT_NE(first.body.find("Status: Slow (median 182 ms, loss 20 %)"), std::string::npos);
  EXPECT_EQ(mail.WaitForMail(2).subject, "Kestrelon - server1 [port 443] - Back to normal");
  const auto requests = push.WaitForRequests(2);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(nlohmann::json::parse(requests[0]["body"].get<std::string>()),
            (nlohmann::json{{"host", "server1"}, {"event", "slow"}}));
  EXPECT_EQ(nlohmann::json::parse(requests[1]["body"].get<std::string>()),
            (nlohmann::json{{"host", "server1"}, {"event", "normal"}}));
  // Both counters stay at zero because episodes do not count on the up/down alerts' counters.
  EXPECT_EQ(Counters().emailAlertsGiven + Counters().pushAlertsGiven, 0u);
  EXPECT_TRUE(frame_.boxes.empty()) << "both went through";
}

}  // namespace
}  // namespace kestrelon
