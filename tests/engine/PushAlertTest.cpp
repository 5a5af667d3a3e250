/*
 * End-to-end tests of push alerts for one configured host. Each test sets the host's fields
 * through Configure, then drives failures and recoveries with Fail and Good. It then reads back
 * the requests that the local HTTPS push server wrote to its log. SetUp makes the certificates and
 * starts the server before any test body runs, so a missing certificate or Python interpreter
 * stops the test with a message instead of giving empty request lists.
 */
#include <gtest/gtest.h>

#include "tests/engine/AlertsFixture.h"
#include "tests/engine/PushTestServer.h"
#include "tests/engine/TestCertificates.h"

namespace kestrelon {
namespace {

// A push alert and its recovery notice reach a real service over HTTPS.
class PushAlertTest : public AlertsTest {
 protected:
  void SetUp() override {
    AlertsTest::SetUp();
    ASSERT_TRUE(certificates_.Made());
    // Started is true only once the server has printed both of its ports. A missing interpreter
    // therefore shows up here and not later as zero requests.
    ASSERT_TRUE(server_.Started()) << "no /usr/bin/python3 for push_server.py";
  }
  // Declared before server_ because server_'s initializer reads the certificate and key paths from
  // it. Members are built in declaration order.
  test::Certificates certificates_{dir_.Path()};
  test::PushServer server_{dir_.Path(), certificates_.Path("server.pem"),
                           certificates_.Path("server.key")};
};

TEST_F(PushAlertTest, AFailureAndTheRecoveryArePushed) {
  Configure([&](HostRecord& h) {
    h.verify = 1;
    h.port = 443;
    h.pushAlert = 1;
    h.push.url = server_.Https("/alerts");
    h.push.pushSchedule = {1, 1, 1};
    h.recovery.notifyRecovery = 1;
  });
  // The test expects two failures in a row with this schedule to give exactly one push. The
  // counter and the outage's pushed-kind bit are checked right after.
  Fail(ServiceFailed);
  Fail(ServiceFailed);
  EXPECT_EQ(Counters().pushAlertsGiven, 1u);
  EXPECT_EQ(hosts_.Get(0).outage.alertedKinds & kPushKind, kPushKind);
  // Because recovery notices are switched on, the recovery becomes the second logged request, at
  // default priority instead of high.
  Good(ServiceOk);
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["headers"]["title"], "Kestrelon - server1 [port 443] - Service failed");
  EXPECT_EQ(requests[0]["headers"]["priority"], "high");
  EXPECT_EQ(requests[0]["body"], "Time: " + kEndTime + "\nHost: server1\nPort: 443\nStatus: Service failed");
  EXPECT_EQ(requests[1]["headers"]["title"], "Kestrelon - server1 [port 443] - Recovered");
  EXPECT_EQ(requests[1]["headers"]["priority"], "default");
  EXPECT_NE(requests[1]["body"].get<std::string>().find("Recovered: " + kBackTime),
            std::string::npos);
  EXPECT_TRUE(frame_.boxes.empty());
}

// A webhook's template gets the event's values; its own recovery switch off
// leaves the recovery unsent.
TEST_F(PushAlertTest, AWebhookCarriesTheEventAndItsRecoverySwitchHolds) {
  Configure([&](HostRecord& h) {
    h.description = "Front \"door\"";
    h.pushAlert = 1;
    h.push.service = "webhook";
    h.push.url = server_.Https("/hook");
    h.push.body = R"({"host": "{host}", "event": "{event}", "about": "{description}", "since": "{since}"})";
    h.push.pushSchedule = {1, 1, 5};
    // The push's own notifyRecovery wins over the host-wide recovery switch that is set to 1
    // below. Good therefore adds no request, and the log holds only the failure.
    h.push.notifyRecovery = 0;
    h.recovery.notifyRecovery = 1;
  });
  Fail();
  Good();
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // Comparing parsed JSON, not raw text, proves that the quotes in the description were escaped
  // when {description} was filled in.
  EXPECT_EQ(nlohmann::json::parse(requests[0]["body"].get<std::string>()),
            (nlohmann::json{{"host", "server1"}, {"event", "down"}, {"about", "Front \"door\""},
                            {"since", kEndTime}}));
}

TEST_F(PushAlertTest, AServiceThatCannotBeReachedIsReportedAndCounted) {
  Configure([&](HostRecord& h) {
    h.pushAlert = 1;
    h.push.service = "gotify";
    h.push.url = server_.Https("");
    h.push.pushSchedule = {1, 1, 5};
  });
  // No keyring is reachable in this fixture, so the Gotify token cannot be read and nothing is
  // sent. The failure still produces a message box and counts as a given alert.
  Fail();
  ASSERT_EQ(frame_.boxes.size(), 1u);
  EXPECT_EQ(frame_.boxes[0].text,
            "The push alert about server1 did not reach its service!\n\nNo keyring is reachable, "
            "so the token or password of push://" + server_.Https("").substr(8) +
                " could not be read.");
  EXPECT_EQ(Counters().pushAlertsGiven, 1u);
  EXPECT_TRUE(server_.Requests().empty());
}

}  // namespace
}  // namespace kestrelon
