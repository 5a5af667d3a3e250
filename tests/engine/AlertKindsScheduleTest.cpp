/*
 * Runs each alert kind alone through ten failed checks of one host under the shared AlertsTest
 * fixture, with the same schedule for every kind. Each row of kKindCases says how to switch its
 * kind on in a host record, which text starts the frame's first event when that kind fires, and
 * which AlertCounters member counts its alerts. For each row the test rebuilds the host, drains
 * the RecordingFrame after every failure to learn which failures fired, and checks that only that
 * row's counter moved.
 */
#include <gtest/gtest.h>

#include "tests/engine/AlertsFixture.h"
#include "tests/engine/SmtpTestServers.h"

namespace kestrelon {
namespace {

using namespace std::chrono_literals;

// Each kind alone, switched on the way users' stores do it, and what the
// frame sees of one of its alerts.
struct KindCase {
  const char* name;
  // Switches on one kind in a freshly reset host and hands it the schedule under test; no other
  // kind's flag is touched.
  void (*configure)(HostRecord& h, const AlertSchedule& schedule);
  const char* firstEvent;  // the start of the frame's first event for an alert
  // Member pointer read as counters.*given, so one loop can check whichever counter belongs to the
  // row.
  std::uint32_t AlertCounters::*given;
};

const KindCase kKindCases[] = {
    {"audible",
     [](HostRecord& h, const AlertSchedule& s) {
       h.audibleAlert = 1;
       h.audible.audibleSchedule = s;
     },
     "beep", &AlertCounters::audibleAlertsGiven},
    {"message",
     [](HostRecord& h, const AlertSchedule& s) {
       h.messageAlert = 1;
       h.messageBox.messageSchedule = s;
     },
     "box This is a message", &AlertCounters::messageAlertsGiven},
    {"email",
     [](HostRecord& h, const AlertSchedule& s) {
       h.emailAlert = 1;
       // The mail server's port comes from smtp_, which the test closes, so a firing email alert
       // shows up as the connect error box.
       h.email = {"127.0.0.1", "a@x.test", "b@y.test", "", "", s};
     },
     "box Error occurred during connect to the SMTP server!", &AlertCounters::emailAlertsGiven},
    {"file",
     [](HostRecord& h, const AlertSchedule& s) {
       h.fileAlert = 1;
       h.file = {"/bin/true", "", "", 0, s};
     },
     "file /bin/true", &AlertCounters::fileAlertsGiven},
    {"notification",
     [](HostRecord& h, const AlertSchedule& s) {
       h.notificationAlert = 1;
       h.notification.notificationSchedule = s;
     },
     "notify Kestrelon - server1 - No answer from host", &AlertCounters::notificationAlertsGiven},
    {"push",
     [](HostRecord& h, const AlertSchedule& s) {
       h.pushAlert = 1;
       // A URL on a closed port: the push cannot be delivered, so its firing shows as the failure
       // box below.
       h.push.url = "http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/alerts";
       h.push.pushSchedule = s;
     },
     "box The push alert about server1 did not reach its service!",
     &AlertCounters::pushAlertsGiven},
};

// Every kind follows its own schedule and no other kind's: first after 2,
// every 3, at most 3 alerts fires at failures 2, 5 and 8 only.
TEST_F(AlertsTest, EveryKindFollowsItsOwnSchedule) {
  // A closed port with 300 ms limits makes the email row fail fast instead of waiting out the
  // fixture's 2 s limits.
  smtp_.port = test::ClosedPort();
  smtp_.timeouts = {300ms, 300ms, 300ms, 300ms, 300ms, 300ms};
  for (const KindCase& c : kKindCases) {
    Configure([&](HostRecord& h) {
      // Counters live in the host record, so resetting it also zeroes the previous row's counts
      // and switches its kind off.
      h = Host();
      // {2, 3, 3} fires at failure 2, then every 3 (5, 8); the limit of 3 stops failure 11, which
      // the ten-failure loop never reaches anyway.
      c.configure(h, {2, 3, 3});
    });
    std::vector<std::uint32_t> firing;
    for (std::uint32_t n = 1; n <= 10; ++n) {
      Fail();
      const std::vector<std::string> events = frame_.Take();
      if (events.empty()) continue;
      firing.push_back(n);
      // rfind with position 0 is a starts-with test on the first event.
      EXPECT_EQ(events.front().rfind(c.firstEvent, 0), 0u) << c.name << ": " << events.front();
    }
    EXPECT_EQ(firing, (std::vector<std::uint32_t>{2, 5, 8})) << c.name;
    const AlertCounters counters = Counters();
    EXPECT_EQ(counters.*c.given, 3u) << c.name;
    // Failures are counted on every check, fired or not, so all ten show.
    EXPECT_EQ(counters.failures, 10u) << c.name;
    const std::uint32_t allGiven = counters.audibleAlertsGiven + counters.messageAlertsGiven +
                                   counters.emailAlertsGiven + counters.fileAlertsGiven +
                                   counters.notificationAlertsGiven + counters.pushAlertsGiven;
    EXPECT_EQ(allGiven, 3u) << c.name << ": only its own counter moves";
  }
}

}  // namespace
}  // namespace kestrelon
