/*
 * Checks the control protocol's JSON lines. It covers requests written by RequestLine and read
 * back by ParseRequest, and the reason given for each refused request. It also covers how
 * TargetPositions and IsTarget turn host names and name:port targets into positions in a host
 * table, and the JSON that HostJson gives for one host. A refusal comes back as a false Result
 * whose Error() holds the text meant for the caller.
 */
#include <gtest/gtest.h>

#include "app/client/ControlProtocol.h"

namespace kestrelon {
namespace {

using json = nlohmann::json;

TEST(ControlProtocol, RequestsRoundTripThroughTheirLine) {
  ControlRequest pause;
  pause.kind = ControlRequest::Kind::Pause;
  pause.hosts = {"gateway", "www.example.org:443"};
  pause.until = 1797152400;
  // Keys come out in alphabetical order, as nlohmann::json's default object keeps them, and the
  // line ends in a newline.
  EXPECT_EQ(RequestLine(pause),
            "{\"hosts\":[\"gateway\",\"www.example.org:443\"],\"request\":\"pause\","
            "\"until\":1797152400,\"version\":1}\n");
  const auto back = ParseRequest(RequestLine(pause));
  ASSERT_TRUE(back) << back.Error();
  EXPECT_EQ(back->hosts, pause.hosts);
  EXPECT_EQ(back->until, pause.until);
  // A check with all set and no hosts list is accepted.
  const auto all = ParseRequest(R"({"version":1,"request":"check","all":true})");
  ASSERT_TRUE(all) << all.Error();
  EXPECT_TRUE(all->all);
  // A reload names the hosts that changed, or none for all of them.
  const auto named = ParseRequest(R"({"version":1,"request":"reload","hosts":["gone:80"]})");
  ASSERT_TRUE(named) << named.Error();
  EXPECT_EQ(named->hosts, (std::vector<std::string>{"gone:80"}));
  EXPECT_FALSE(named->all);
  const auto whole = ParseRequest(R"({"version":1,"request":"reload"})");
  ASSERT_TRUE(whole) << whole.Error();
  EXPECT_TRUE(whole->all);
  // Show and quit carry only their kind, so each line reads back and writes out byte for byte the
  // same.
  for (const auto& [line, kind] : {std::pair{"{\"request\":\"show\",\"version\":1}\n", ControlRequest::Kind::Show},
                                   {"{\"request\":\"quit\",\"version\":1}\n", ControlRequest::Kind::Quit}}) {
    const auto parsed = ParseRequest(line);
    ASSERT_TRUE(parsed) << line << parsed.Error();
    EXPECT_EQ(parsed->kind, kind);
    EXPECT_EQ(RequestLine(*parsed), line);
  }
}

TEST(ControlProtocol, WhatIsNoRequestIsRefusedWithWhy) {
  struct Case {
    const char* line;
    const char* why;
  };
  // A missing version is refused like a wrong one. Check and resume need exactly one of hosts or
  // all, and a hosts list must not be empty. Pause needs until as a non-negative second or -1, so
  // -5 and text are refused.
  const Case cases[] = {
      {"status", "The request is not a JSON object."},
      {"[1,2]", "The request is not a JSON object."},
      {R"({"request":"status"})", "This Kestrelon speaks version 1."},
      {R"({"version":2,"request":"status"})", "This Kestrelon speaks version 1."},
      {R"({"version":1,"request":"stop"})", "Ask for status, pause, resume, check, reload, watch, show or quit."},
      {R"({"version":1,"request":7})", "Ask for status, pause, resume, check, reload, watch, show or quit."},
      {R"({"version":1,"request":"check"})", "Give either \"hosts\" or \"all\"."},
      {R"({"version":1,"request":"check","all":true,"hosts":["a"]})", "Give either \"hosts\" or \"all\"."},
      {R"({"version":1,"request":"check","all":false})", "\"all\" must be true."},
      {R"({"version":1,"request":"resume","hosts":[]})", "\"hosts\" must be a list of host names."},
      {R"({"version":1,"request":"resume","hosts":"a"})", "\"hosts\" must be a list of host names."},
      {R"({"version":1,"request":"pause","all":true})", "\"until\" must be a UTC second or -1 (until resumed)."},
      {R"({"version":1,"request":"pause","all":true,"until":-5})", "\"until\" must be a UTC second or -1 (until resumed)."},
      {R"({"version":1,"request":"pause","all":true,"until":"1h"})", "\"until\" must be a UTC second or -1 (until resumed)."},
  };
  for (const Case& c : cases) {
    const auto request = ParseRequest(c.line);
    EXPECT_FALSE(request) << c.line;
    EXPECT_EQ(request.Error(), c.why) << c.line;
  }
}

class Targets : public ::testing::Test {
 protected:
  void SetUp() override {
    records[0].name = "gateway";
    records[1].name = "www.example.org";
    records[1].verify = 1;
    records[1].port = 443;
    records[2].name = "WWW.example.org";
    records[2].verify = 1;
    records[2].port = 80;
    records[3].name = "www.example.org";
  }
  // Runs TargetPositions for a check request over the four records, keeping the refusal text in
  // error when it fails.
  std::optional<std::vector<int>> Positions(std::vector<std::string> hosts, bool all = false) {
    ControlRequest request;
    request.kind = ControlRequest::Kind::Check;
    request.hosts = std::move(hosts);
    request.all = all;
    const Result<std::vector<int>> positions = TargetPositions(records, 4, request);
    error = positions.Error();
    if (!positions) return std::nullopt;
    return *positions;
  }
  HostTable::Records records{};
  std::string error;
};

TEST_F(Targets, ANameStandsForEveryEntryOfItAndAPortForOne) {
  // A bare name matches regardless of case or verification, while a port picks only the entry
  // verified on that port. gateway, named twice, appears once, and positions come back in table
  // order.
  EXPECT_EQ(Positions({"www.example.org"}), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Positions({"www.example.org:80"}), (std::vector<int>{2}));
  EXPECT_EQ(Positions({"gateway", "www.example.org:443", "gateway"}), (std::vector<int>{0, 1}));
  EXPECT_EQ(Positions({}, true), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(Targets, OneHostIsNamedByItsNameOrItsNameAndPort) {
  const struct {
    int position;
    const char* target;
    bool named;
  } cases[] = {{1, "WWW.example.org", true},  {1, "www.example.org:443", true},
               {1, "www.example.org:80", false}, {3, "www.example.org:0", false},
               {0, "gate way", true},            {0, "gateway:x", false}};
  // Case is ignored and spaces in the target are dropped, so "gate way" names gateway. A port
  // names only an entry verified on that port, so :0 misses the unverified record 3, and a port
  // that is not a number names nothing.
  for (const auto& c : cases)
    EXPECT_EQ(IsTarget(records[static_cast<std::size_t>(c.position)], c.target), c.named) << c.target;
}

TEST_F(Targets, AnUnknownHostOrPortNamesItself) {
  // One unknown name refuses the whole request, and the error names it. A known name with a port
  // it lacks counts as unknown, while a port that is not a number from 0 to 65535 gets the range
  // message.
  EXPECT_EQ(Positions({"gateway", "printer"}), std::nullopt);
  EXPECT_EQ(error, "printer is not in the list.");
  EXPECT_EQ(Positions({"gateway:443"}), std::nullopt);
  EXPECT_EQ(error, "gateway:443 is not in the list.");
  EXPECT_EQ(Positions({"gateway:http"}), std::nullopt);
  EXPECT_EQ(error, "gateway:http: the port must be a number from 0 to 65535.");
  EXPECT_EQ(Positions({"gateway:65536"}), std::nullopt);
}

TEST(ControlProtocol, AHostShowsItsStatusEchoesAndPause) {
  HostRecord host;
  host.name = "www.example.org";
  host.verify = 1;
  host.port = 443;
  host.description = "Web";
  host.status = ServiceFailed;
  host.since = "12/13/26 09:00:00";
  host.counters.failures = 3;
  host.echo.address = "192.0.2.7";
  // One echo answered in 1500 µs and one lost give an average of 1.5 ms and a loss of 1 in 2 =
  // 50%. last_rtt_ms is null because the latest echo was lost.
  host.echo.Add(SummariseEchoes({std::chrono::microseconds(1500)}));
  host.echo.Add(SummariseEchoes({std::nullopt}));
  host.pausedUntil = 1797156000;
  // The last argument is now; pausedUntil lies 3600 s after it, so the host counts as paused.
  const json j = HostJson(host, 2, 1797152400);
  EXPECT_EQ(j, json::parse(R"({"number":2,"name":"www.example.org","port":443,"protocol":"TCP",
      "description":"Web","status":"Service failed","good":false,"failing":true,
      "since":"12/13/26 09:00:00","failures":3,"address":"192.0.2.7","last_rtt_ms":null,
      "avg_rtt_ms":1.5,"loss_percent":50.0,"paused":true,"paused_until":1797156000})"));
  // A deadline equal to now no longer counts as paused, and without verification port and protocol
  // are null.
  host.pausedUntil = 1797152400;  // ran out
  host.verify = 0;
  const json out = HostJson(host, 2, 1797152400);
  EXPECT_EQ(out["paused"], false);
  EXPECT_EQ(out["paused_until"], nullptr);
  EXPECT_EQ(out["port"], nullptr);
  EXPECT_EQ(out["protocol"], nullptr);
}

}  // namespace
}  // namespace kestrelon
