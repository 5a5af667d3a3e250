#include <gtest/gtest.h>

#include "app/client/ControlProtocol.h"
#include "app/control/WatchFeed.h"

namespace kestrelon {
namespace {

using json = nlohmann::json;
constexpr std::int64_t kNow = 1797152400;

class WatchFeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Edit([](HostTable::Records& r, int& count) {
      count = 2;
      r[0].name = "gateway";
      r[0].status = Alive;
      r[1].name = "www";
      r[1].verify = 1;
      r[1].port = 443;
      r[1].status = ServiceOk;
    });
    EXPECT_TRUE(feed.Look(hosts, kNow).empty()) << "the first look only takes note";
  }
  template <class F>
  void Edit(F f) {
    hosts.Edit([&](HostTable::Records& r, int& count) { f(r, count); });
  }
  // Each line as "event name [kind]".
  std::vector<std::string> Events(std::int64_t now = kNow) {
    std::vector<std::string> events;
    for (const std::string& line : feed.Look(hosts, now)) {
      EXPECT_EQ(line.back(), '\n');
      const json event = json::parse(line);
      EXPECT_EQ(event["version"], 1);
      std::string text = event["event"].get<std::string>() + " " + event["host"]["name"].get<std::string>();
      if (event.contains("kind")) text += " " + event["kind"].get<std::string>();
      events.push_back(text);
    }
    return events;
  }
  HostTable hosts;
  WatchFeed feed;
};

TEST_F(WatchFeedTest, AFinishedCheckThatChangedTheStatusIsOneEvent) {
  Edit([](HostTable::Records& r, int&) { r[1].status = Verifying; });
  EXPECT_TRUE(Events().empty()) << "a running check is no change";
  Edit([](HostTable::Records& r, int&) { r[1].status = ServiceOk; });
  EXPECT_TRUE(Events().empty()) << "the same result again";
  Edit([](HostTable::Records& r, int&) { r[1].status = ServiceFailed; });
  EXPECT_EQ(Events(), std::vector<std::string>{"status www"});
}

TEST_F(WatchFeedTest, PausesBeginMoveAndEndAlsoByRunningOut) {
  Edit([](HostTable::Records& r, int&) { r[0].pausedUntil = kNow + 60; });
  EXPECT_EQ(Events(), std::vector<std::string>{"pause gateway"});
  Edit([](HostTable::Records& r, int&) { r[0].pausedUntil = kPausedUntilResumed; });
  EXPECT_EQ(Events(), std::vector<std::string>{"pause gateway"});
  Edit([](HostTable::Records& r, int&) { r[0].pausedUntil = kNow + 60; });
  Events();
  EXPECT_EQ(Events(kNow + 60), std::vector<std::string>{"resume gateway"});
}

TEST_F(WatchFeedTest, EveryAlertRaisedIsAnEventOfItsKind) {
  Edit([](HostTable::Records& r, int&) {
    r[1].status = ServiceFailed;
    r[1].counters.emailAlertsGiven = 2;
    r[1].counters.notificationAlertsGiven = 1;
    r[1].counters.pushAlertsGiven = 1;
  });
  EXPECT_EQ(Events(), (std::vector<std::string>{"status www", "alert www email",
                                                "alert www email", "alert www notification",
                                                "alert www push"}));
  Edit([](HostTable::Records& r, int&) { r[1].counters = {}; });
  EXPECT_TRUE(Events().empty()) << "counting again after a recovery raises nothing";
}

TEST_F(WatchFeedTest, HostsThatMoveInAReloadAreTheSameHosts) {
  Edit([](HostTable::Records& r, int& count) {
    std::swap(r[0], r[1]);
    r[2].name = "printer";
    r[2].status = NotChecked;
    count = 3;
  });
  EXPECT_TRUE(Events().empty());
}

}  // namespace
}  // namespace kestrelon
