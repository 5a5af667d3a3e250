// What a finished check writes into its host, the log and nothing else.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "engine/CheckRecording.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

// Opaque times: comparing since with them shows whether a check moved it.
constexpr const char* kStart = "start time";
constexpr const char* kEnd = "end time";
constexpr const char* kEarlier = "earlier";

class CheckRecordingTest : public ::testing::Test {
 protected:
  // One host "alpha" whose status was previous before the check began.
  CheckStart Begin(int previous) {
    // Makes alpha the only host in use, with since at kEarlier so any move of since shows.
    hosts_.Edit([&](HostTable::Records& records, int& count) {
      count = 1;
      records[0] = HostRecord{};
      records[0].name = "alpha";
      records[0].description = "the first";
      records[0].status = previous;
      records[0].since = kEarlier;
    });
    // BeginCheck marks the host and returns how it was; an empty result fails the test here.
    auto start = BeginCheck(hosts_, 0, kStart);
    EXPECT_TRUE(start);
    return *start;
  }
  std::string LogText() const { return test::FileText(log_.Path()); }

  test::TempDir dir_;
  HostTable hosts_;
  // The event log file in the temporary directory, read back whole by LogText.
  EventLog log_{dir_.File("Kestrelon.dat")};
};

TEST_F(CheckRecordingTest, BeginMarksTheHostVerifyingAndKeepsWhatItWas) {
  const CheckStart start = Begin(Alive);
  // previous is the status before Verifying replaced it.
  EXPECT_EQ(start.previous, Alive);
  EXPECT_EQ(start.snapshot.name, "alpha");
  EXPECT_EQ(hosts_.Get(0).status, Verifying);
  EXPECT_EQ(hosts_.Get(0).checkStarted, kStart);
  EXPECT_FALSE(BeginCheck(hosts_, 1, kStart)) << "beyond the hosts in use";
}

struct ResultCase {
  int previous, result;
  bool changes;  // since moves and one line is written
  const char* logged = "";  // the status text of the line
};

TEST_F(CheckRecordingTest, ResultChangesMoveSinceAndWriteOneLine) {
  // A change is any differing result, except that a previous Verifying never counts; without a
  // change since stays kEarlier and the log stays empty.
  const ResultCase cases[] = {
      {NotChecked, Alive, true, "Host is alive"},
      {NotChecked, NoAnswer, true, "No answer from host"},
      {Alive, Alive, false},
      {Alive, NoAnswer, true, "No answer from host"},
      {NoAnswer, NoAnswer, false},
      {HostUnknown, Alive, true, "Host is alive"},
      {ServiceOk, ServiceFailed, true, "Service failed"},
      {ServiceFailed, ServiceOk, true, "Service OK"},
      {Verifying, NoAnswer, false},
      {Verifying, Alive, false},
  };
  for (const ResultCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.previous) + " -> " + std::to_string(c.result));
    // Each case starts from an empty log so it sees only its own line.
    std::remove(log_.Path().c_str());
    const CheckStart start = Begin(c.previous);
    ASSERT_TRUE(RecordResult(hosts_, log_, 0, start, c.result, kEnd));
    const HostRecord host = hosts_.Get(0);
    EXPECT_EQ(host.status, c.result);
    EXPECT_EQ(host.since, c.changes ? kEnd : kEarlier);
    // With verify 0 the port and protocol are written as N/A.
    const std::string line = std::string("Time: ") + kEnd +
                             " Host: alpha Port: N/A Protocol: N/A Description: the first Status: " +
                             c.logged + "\n";
    EXPECT_EQ(LogText(), c.changes ? line : "");
  }
}

TEST_F(CheckRecordingTest, UnknownHostMovesSinceOnlyOnAChangeAndNeverLogs) {
  // Since moves for every previous status except HostUnknown and Verifying.
  const ResultCase cases[] = {
      {NotChecked, HostUnknown, true}, {Alive, HostUnknown, true},
      {HostUnknown, HostUnknown, false}, {Verifying, HostUnknown, false},
  };
  for (const ResultCase& c : cases) {
    SCOPED_TRACE(c.previous);
    const CheckStart start = Begin(c.previous);
    ASSERT_TRUE(RecordUnknownHost(hosts_, 0, start, kEnd));
    EXPECT_EQ(hosts_.Get(0).status, HostUnknown);
    EXPECT_EQ(hosts_.Get(0).since, c.changes ? kEnd : kEarlier);
  }
  // The log is not cleared between cases, so all four together wrote nothing.
  EXPECT_EQ(LogText(), "");
}

TEST_F(CheckRecordingTest, ResultIsDroppedWhenTheHostChangedMeanwhile) {
  struct Change {
    const char* label;
    void (*apply)(HostRecord&);
  };
  // The name must match exactly, letter case included, and the host must still be Verifying; an
  // edit back to NotChecked or another recorded status drops the result.
  const Change changes[] = {
      {"renamed", [](HostRecord& h) { h.name = "beta"; }},
      {"letter case", [](HostRecord& h) { h.name = "Alpha"; }},
      {"edited (not checked)", [](HostRecord& h) { h.status = NotChecked; }},
      {"another check recorded", [](HostRecord& h) { h.status = Alive; }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.label);
    const CheckStart start = Begin(NotChecked);
    hosts_.Edit([&](HostTable::Records& records, int) { change.apply(records[0]); });
    const HostRecord before = hosts_.Get(0);
    // Echo figures are passed so the comparison below shows they were dropped too.
    EXPECT_FALSE(RecordResult(hosts_, log_, 0, start, NoAnswer, kEnd,
                              {"198.18.1.2", {std::nullopt, std::chrono::microseconds(900)}}));
    EXPECT_FALSE(RecordUnknownHost(hosts_, 0, start, kEnd));
    EXPECT_EQ(hosts_.Get(0), before) << "echo figures included";
  }
  const CheckStart start = Begin(NotChecked);
  // A count of 0 removes the host; the result is dropped and nothing is logged.
  hosts_.Edit([](HostTable::Records&, int& count) { count = 0; });  // removed
  EXPECT_FALSE(RecordResult(hosts_, log_, 0, start, NoAnswer, kEnd));
  EXPECT_EQ(LogText(), "");
}

TEST_F(CheckRecordingTest, EchoFiguresAddUpOverTheWindowAndTheAddressIsTheLastUsed) {
  using std::chrono::microseconds;
  // First check: one echo lost and one answered in 1500 µs; the second check: one answered in 500
  // µs.
  ASSERT_TRUE(RecordResult(hosts_, log_, 0, Begin(NotChecked), Alive, kEnd,
                           {"2001:db8::7", {std::nullopt, microseconds(1500)}}));
  ASSERT_TRUE(RecordResult(hosts_, log_, 0, BeginCheck(hosts_, 0, kStart).value(), Alive, kEnd,
                           {"2001:db8::8", {microseconds(500)}}));
  EchoStats echo = hosts_.Get(0).echo;
  EXPECT_EQ(echo.address, "2001:db8::8");
  EXPECT_EQ(echo.last, microseconds(500));
  // sent counts only the latest check's echoes.
  EXPECT_EQ(echo.lastCheck.sent, 1u);
  // The average is over answered echoes, (1500 + 500) / 2 = 1000 µs, and loss is 1 of 3 echoes.
  EXPECT_EQ(echo.Average(), microseconds(1000));
  EXPECT_NEAR(echo.LossPercent().value(), 100.0 / 3, 1e-9);

  ASSERT_TRUE(RecordResult(hosts_, log_, 0, BeginCheck(hosts_, 0, kStart).value(), NoAnswer,
                           kEnd, {"2001:db8::8", {std::nullopt}}));
  echo = hosts_.Get(0).echo;
  EXPECT_FALSE(echo.last) << "the last echo went unanswered";
  EXPECT_EQ(echo.Average(), microseconds(1000));
  // A lost echo adds no time, so the average stays; loss is now 2 of 4, 50%.
  EXPECT_EQ(echo.LossPercent(), 50.0);

  ASSERT_TRUE(RecordUnknownHost(hosts_, 0, BeginCheck(hosts_, 0, kStart).value(), kEnd));
  EXPECT_EQ(hosts_.Get(0).echo.address, "") << "the last check used no address";
  // The window holds one entry per check that sent echoes, three here.
  EXPECT_EQ(hosts_.Get(0).echo.window.size(), 3u) << "an unknown host sent no echo";
}

TEST_F(CheckRecordingTest, DescriptionIsTheOneAtRecordingTimeAndServiceTextsFollowVerify) {
  const CheckStart first = Begin(NotChecked);
  hosts_.Edit([](HostTable::Records& records, int) {
    records[0].description = "renamed meanwhile";
    records[0].verify = 1;  // the snapshot's verify decides the texts
  });
  ASSERT_TRUE(RecordResult(hosts_, log_, 0, first, Alive, kEnd));
  // The description is read at recording time, but port and protocol stay N/A because the snapshot
  // had verify 0.
  EXPECT_NE(LogText().find("Port: N/A Protocol: N/A Description: renamed meanwhile Status:"),
            std::string::npos);

  std::remove(log_.Path().c_str());
  hosts_.Edit([](HostTable::Records& records, int) {
    records[0].status = NotChecked;
    records[0].verify = 1;
    records[0].port = 53;
    records[0].protocol = Udp;
    records[0].description = "";
  });
  const CheckStart second = *BeginCheck(hosts_, 0, kStart);
  ASSERT_TRUE(RecordResult(hosts_, log_, 0, second, ServiceOk, kEnd));
  // verify 1 writes port 53 and UDP; the empty description leaves two spaces.
  EXPECT_EQ(LogText(), std::string("Time: ") + kEnd +
                           " Host: alpha Port: 53 Protocol: UDP Description:  Status: Service OK\n");
}

// A reload while a host is checked may move it (another host removed in front
// of it): its result follows it, and a host of the same name that took its old
// place, checked by a check of its own, is left alone.
TEST_F(CheckRecordingTest, AResultFollowsItsHostWhereAReloadMovedIt) {
  const CheckStart start = Begin(Alive);
  // The checked host moves to index 1, and a new alpha with verify and port 22 takes index 0.
  hosts_.Edit([](HostTable::Records& records, int& count) {
    records[1] = records[0];
    records[0] = HostRecord{};
    records[0].name = "alpha";
    records[0].verify = 1;
    records[0].port = 22;
    count = 2;
  });
  // The new host at index 0 gets a check of its own, so it is Verifying too.
  const CheckStart other = *BeginCheck(hosts_, 0, kStart);
  // Although both are named alpha, the result lands at index 1, which RecordResult returns.
  EXPECT_EQ(RecordResult(hosts_, log_, 0, start, NoAnswer, kEnd), std::optional<int>(1));
  EXPECT_EQ(hosts_.Get(1).status, NoAnswer);
  EXPECT_EQ(hosts_.Get(1).since, kEnd);
  EXPECT_EQ(hosts_.Get(0).status, Verifying) << "not the other check's host";
  EXPECT_EQ(LogText(), std::string("Time: ") + kEnd +
                           " Host: alpha Port: N/A Protocol: N/A Description: the first "
                           "Status: No answer from host\n");
  // The other check still finds its host at 0.
  EXPECT_EQ(RecordUnknownHost(hosts_, 0, other, kEnd), std::optional<int>(0));

  const CheckStart moved = *BeginCheck(hosts_, 1, kStart);
  // Moving the checked host back to 0 and dropping the rest: its result follows it to index 0.
  hosts_.Edit([](HostTable::Records& records, int& count) {
    records[0] = records[1];
    count = 1;
  });
  EXPECT_EQ(RecordUnknownHost(hosts_, 1, moved, kEnd), std::optional<int>(0));
}

TEST(AllHostsGood, OnlyAliveAndServiceOkCount) {
  struct Case {
    std::vector<int> statuses;
    bool good;
  };
  const Case cases[] = {
      {{}, true},
      {{Alive, ServiceOk}, true},
      {{Alive, Verifying}, false},
      {{Alive, NotChecked}, false},
      {{ServiceOk, HostUnknown}, false},
      {{NoAnswer}, false},
  };
  for (const Case& c : cases) {
    HostTable hosts;
    hosts.Edit([&](HostTable::Records& records, int& count) {
      count = static_cast<int>(c.statuses.size());
      for (int i = 0; i < count; ++i) records[i].status = c.statuses[i];
      records[count].status = NoAnswer;  // beyond the count: not looked at
    });
    EXPECT_EQ(AllHostsGood(hosts), c.good);
  }
}

}  // namespace
}  // namespace kestrelon
