/*
 * Tests SendPush and DeliverPush against the local push server, one service format per test. Push
 * and Deliver each run one coroutine on a fresh io_context and block until it finishes, so each
 * call returns a completed HttpReply. Push passes the secret in directly, while Deliver asks an
 * SmtpPasswords keyring for it. Every check on the wire reads the server's request log afterwards,
 * so log indices follow call order, and a call that fails before sending adds no entry.
 */
#include "engine/PushSender.h"
#include "engine/PushDelivery.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <chrono>
#include <nlohmann/json.hpp>

#include "tests/engine/PushTestServer.h"
#include "tests/engine/TestCertificates.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// The parameters are taken by value so the coroutine frame owns them across its suspension points.
// Every test here uses the same HttpLimits.
asio::awaitable<void> PushInto(PushSettings push, PushContent content,
                               std::optional<std::string> secret, HttpReply* reply) {
  *reply = co_await SendPush(std::move(push), std::move(content), std::move(secret),
                             HttpLimits{2s, 3s, 3, 4096});
}

HttpReply Push(const PushSettings& push, const PushContent& content,
               std::optional<std::string> secret) {
  asio::io_context io;
  HttpReply reply;
  // The completion handler rethrows, so an exception inside the coroutine escapes io.run() and
  // fails the test instead of leaving reply default-constructed.
  asio::co_spawn(io, PushInto(push, content, std::move(secret), &reply),
                 [](std::exception_ptr e) {
                   if (e) std::rethrow_exception(e);
                 });
  // run() returns once the coroutine has completed, because nothing else has work on this context.
  io.run();
  return reply;
}

PushContent Down() {
  AlertEvent event{"web-1", "443", "TCP", "Front door", "Service failed", kEventDown,
                   "12/12/26 21:00:00", "12/12/26 21:05:00", ""};
  return {"Kestrelon - web-1 [port 443] - Service failed",
          "Time: 12/12/26 21:05:00\nHost: web-1\nPort: 443\nStatus: Service failed", event};
}

// Copies Down and changes only the event kind and the title, so the message still carries the down
// status text.
PushContent Recovered() {
  PushContent content = Down();
  content.event.event = kEventRecovered;
  content.title = "Kestrelon - web-1 [port 443] - Recovered";
  return content;
}

PushSettings Target(const std::string& service, const std::string& url) {
  PushSettings push;
  push.service = service;
  push.url = url;
  return push;
}

class PushSenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(certificates_.Made());
    ASSERT_TRUE(server_.Started()) << "no /usr/bin/python3 for push_server.py";
  }
  // "localhost:PORT", as the URLs name the server.
  std::string Authority() const {
    const std::string url = server_.Https("");
    return url.substr(std::string("https://").size());
  }
  test::TempDir dir_;
  test::Certificates certificates_{dir_.Path()};
  test::PushServer server_{dir_.Path(), certificates_.Path("server.pem"),
                           certificates_.Path("server.key")};
};

TEST_F(PushSenderTest, NtfyGetsTheTopicWithTitlePriorityAndTags) {
  // The first three calls cover the authorization forms. A bare secret becomes a Bearer token. A
  // user name in the URL turns it into Basic credentials. No secret sends no Authorization header
  // at all.
  EXPECT_TRUE(Push(Target("ntfy", server_.Https("/alerts")), Down(), "tk_token").Succeeded());
  EXPECT_TRUE(Push(Target("ntfy", "https://alice@" + Authority() + "/alerts-2"), Recovered(),
                   "s3cret")
                  .Succeeded());
  EXPECT_TRUE(Push(Target("ntfy", server_.Https("/alerts")), Down(), std::nullopt).Succeeded());
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0]["method"], "POST");
  EXPECT_EQ(requests[0]["path"], "/alerts");
  EXPECT_EQ(requests[0]["headers"]["title"], "Kestrelon - web-1 [port 443] - Service failed");
  // A down event maps to ntfy priority "high" with a warning tag; the recovered request below gets
  // "default".
  EXPECT_EQ(requests[0]["headers"]["priority"], "high");
  EXPECT_EQ(requests[0]["headers"]["tags"], "rotating_light");
  EXPECT_EQ(requests[0]["headers"]["authorization"], "Bearer tk_token");
  EXPECT_EQ(requests[0]["body"], Down().message);
  EXPECT_EQ(requests[1]["path"], "/alerts-2");
  EXPECT_EQ(requests[1]["headers"]["priority"], "default");
  EXPECT_EQ(requests[1]["headers"]["authorization"], "Basic YWxpY2U6czNjcmV0");
  EXPECT_FALSE(requests[2]["headers"].contains("authorization"));
}

TEST_F(PushSenderTest, GotifyGetsItsMessageWithTheAppToken) {
  // Both "/" and "" as the base URL must reach /message, so the path is joined without doubling
  // the slash.
  const HttpReply reply = Push(Target("gotify", server_.Https("/")), Down(), "gotify-app-token");
  EXPECT_TRUE(reply.Succeeded()) << reply.Summary();
  // A rejected token is reported as "HTTP <status>: <body>". The missing token below fails before
  // sending, which is why the log holds 2 requests, not 3.
  EXPECT_EQ(Push(Target("gotify", server_.Https("")), Recovered(), "wrong").Summary(),
            R"(HTTP 401: {"error":"Unauthorized","errorCode":401})");
  EXPECT_EQ(Push(Target("gotify", server_.Https("")), Down(), std::nullopt).Summary(),
            "No token is stored for push://" + Authority() + ".");
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["path"], "/message");
  EXPECT_EQ(Json::parse(requests[0]["body"].get<std::string>()),
            (Json{{"title", Down().title}, {"message", Down().message}, {"priority", 8}}));
  EXPECT_EQ(Json::parse(requests[1]["body"].get<std::string>())["priority"], 4);
}

TEST_F(PushSenderTest, MatrixSendsANoticeToARoomWithoutEncryption) {
  PushSettings push = Target("matrix", server_.Https(""));
  push.room = "!abc:example.org";
  const HttpReply reply = Push(push, Down(), "matrix-access-token");
  EXPECT_EQ(reply.Summary(), R"(HTTP 200: {"event_id":"$event1"})");
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // The room ID is percent-encoded in the path: '!' becomes %21 and ':' becomes %3A.
  const std::string room = "/_matrix/client/v3/rooms/%21abc%3Aexample.org";
  EXPECT_EQ(requests[0]["method"], "GET");
  // A GET of the room's encryption state comes before the PUT. A room that has encryption is
  // refused before any message is sent.
  EXPECT_EQ(requests[0]["path"], room + "/state/m.room.encryption/");
  EXPECT_EQ(requests[1]["method"], "PUT");
  const std::string path = requests[1]["path"];
  // Only the prefix is compared, because the rest of the path is a transaction ID that differs
  // between pushes.
  EXPECT_EQ(path.substr(0, (room + "/send/m.room.message/").size()),
            room + "/send/m.room.message/");
  EXPECT_EQ(requests[1]["headers"]["authorization"], "Bearer matrix-access-token");
  EXPECT_EQ(Json::parse(requests[1]["body"].get<std::string>()),
            (Json{{"msgtype", "m.notice"}, {"body", Down().title + "\n" + Down().message}}));

  // Each push is a transaction of its own, or Matrix would drop the second.
  Push(push, Down(), "matrix-access-token");
  // Each push costs a GET and a PUT, so index 3 is the second push's PUT. Its path must differ
  // from the first one.
  EXPECT_NE(server_.Requests().at(3)["path"], path);
}

TEST_F(PushSenderTest, MatrixRoomsItCannotWriteTo) {
  struct Case {
    std::string room;
    std::string token;
    std::string summary;
    std::size_t requests;
  };
  // An alias or a bare name is rejected before any request. An encrypted room costs only the state
  // GET. A stale token fails on that first GET, so its 401 body is what Summary shows.
  const Case cases[] = {
      {"#ops:example.org", "matrix-access-token",
       "A Matrix room alias (#ops:example.org) is not accepted: give the room's ID, "
       "\"!id:server\", from its settings.",
       0},
      {"ops", "matrix-access-token", "The Matrix room must be given by its ID, \"!id:server\".", 0},
      {"!encrypted:example.org", "matrix-access-token",
       "The Matrix room !encrypted:example.org is encrypted, which Kestrelon cannot write to: "
       "choose a room without encryption.",
       1},
      {"!abc:example.org", "stale-token",
       R"(HTTP 401: {"errcode":"M_UNKNOWN_TOKEN","error":"Unknown token"})", 1},
  };
  std::size_t seen = 0;
  for (const Case& c : cases) {
    PushSettings push = Target("matrix", server_.Https(""));
    push.room = c.room;
    EXPECT_EQ(Push(push, Down(), c.token).Summary(), c.summary);
    // seen is the running total of requests expected in the log, for example 0, 0, 1, 2 after each
    // case in turn.
    seen += c.requests;
    EXPECT_EQ(server_.Requests().size(), seen) << c.room;
  }
}

// Every value lands in the JSON as it was, however awkward.
TEST_F(PushSenderTest, WebhookFillsItsTemplateWithEscapedValues) {
  PushSettings push = Target("webhook", server_.Https("/hook"));
  push.method = "PUT";
  // A header block with \r\n separators and trailing blank lines is accepted, and {secret} is
  // substituted inside a header value.
  push.headers = "X-Token: {secret}\r\nX-Team: ops\n\n";
  push.body = R"({"text": "{host} is {event}: {status}", "about": "{description}",)"
              R"( "since": "{since}", "at": "{time}", "port": {port}, "rtt": "{rtt}", "kept": "{other}"})";
  PushContent content = Down();
  // The description mixes quotes, a backslash, a newline, a tab, multibyte UTF-8 and a control
  // byte. All of them must survive the JSON escaping unchanged.
  content.event.description = "say \"hi\"\\ \n\ttab \xc3\xa4 \xe2\x82\xac \x01";
  content.event.rtt = "12.345";
  EXPECT_TRUE(Push(push, content, "hook-secret").Succeeded());
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"], "PUT");
  EXPECT_EQ(requests[0]["headers"]["x-token"], "hook-secret");
  EXPECT_EQ(requests[0]["headers"]["x-team"], "ops");
  // The content type is application/json although the template set no such header.
  EXPECT_EQ(requests[0]["headers"]["content-type"], "application/json");
  EXPECT_EQ(Json::parse(requests[0]["body"].get<std::string>()),
            (Json{{"text", "web-1 is down: Service failed"},
                  {"about", content.event.description},
                  {"since", "12/12/26 21:00:00"},
                  {"at", "12/12/26 21:05:00"},
                  {"port", 443},
                  {"rtt", "12.345"},
                  {"kept", "{other}"}}));
}

TEST_F(PushSenderTest, WebhookHeadersThatCannotBeSent) {
  PushSettings push = Target("webhook", server_.Https("/hook"));
  push.body = "{}";
  // A line without a colon has no header name, so the push is refused before sending.
  push.headers = "no name here";
  EXPECT_EQ(Push(push, Down(), std::nullopt).Summary(),
            "This header line has no name: no name here");
  push.headers = "X-Token: {secret}";
  EXPECT_EQ(Push(push, Down(), std::nullopt).Summary(), "No secret for {secret} in the headers.");
  // A lone carriage return inside a value must not start a second header. The request succeeds,
  // but the server sees no "injected" header. It is the only one of the three calls that is sent,
  // hence one logged request.
  push.headers = "X-Evil: a\rInjected: yes";
  EXPECT_TRUE(Push(push, Down(), std::nullopt).Succeeded());
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(requests[0]["headers"].contains("injected"));
}

// A keyring with one entry, which records the accounts it was asked for.
class OneSecret : public SmtpPasswords {
 public:
  // Answers synchronously: done is called before Find returns, with the secret only when the
  // account matches exactly, and an empty second field.
  OneSecret(std::string account, std::string secret)
      : account_(std::move(account)), secret_(std::move(secret)) {}
  void Find(const std::string& account, std::function<void(PasswordAnswer)> done) override {
    asked.push_back(account);
    if (account == account_) done({secret_, ""});
    else done({std::nullopt, ""});
  }
  // Every account queried, in order, so tests can check which lookups DeliverPush made.
  std::vector<std::string> asked;

 private:
  std::string account_, secret_;
};

asio::awaitable<void> DeliverInto(SmtpPasswords* passwords, PushSettings push, HttpReply* reply) {
  *reply = co_await DeliverPush(passwords, std::move(push), Down(), 2s, HttpLimits{2s, 3s, 3, 4096});
}

// Same single-run pattern as Push, but the secret comes from the keyring passed in.
HttpReply Deliver(SmtpPasswords* passwords, const PushSettings& push) {
  asio::io_context io;
  HttpReply reply;
  asio::co_spawn(io, DeliverInto(passwords, push, &reply), [](std::exception_ptr e) {
    if (e) std::rethrow_exception(e);
  });
  io.run();
  return reply;
}

// The secret comes from the keyring's push:// entry; a service that can go
// without one goes without.
TEST_F(PushSenderTest, DeliveryTakesTheSecretFromTheKeyring) {
  OneSecret keyring("push://" + Authority(), "gotify-app-token");
  EXPECT_TRUE(Deliver(&keyring, Target("gotify", server_.Https(""))).Succeeded());
  // The ntfy account includes /alerts, so it finds no secret here. ntfy then sends without
  // authorization instead of failing, as requests[1] shows below.
  EXPECT_TRUE(Deliver(&keyring, Target("ntfy", server_.Https("/alerts"))).Succeeded());
  PushSettings hook = Target("webhook", server_.Https("/hook"));
  hook.headers = "X-Token: {secret}";
  // A webhook that uses {secret} needs the secret. The error names the missing account and the
  // command that would store it.
  EXPECT_EQ(Deliver(&keyring, hook).Summary(),
            "No token or password is stored for push://" + Authority() +
                "/hook: kestrelon --set-password push://" + Authority() + "/hook");
  hook.headers = "X-Plain: 1";
  EXPECT_TRUE(Deliver(&keyring, hook).Succeeded());
  // Only three lookups are recorded for four deliveries: the webhook without {secret} in its
  // headers never asks the keyring.
  EXPECT_EQ(keyring.asked, (std::vector<std::string>{"push://" + Authority(),
                                                      "push://" + Authority() + "/alerts",
                                                      "push://" + Authority() + "/hook"}));
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0]["headers"]["authorization"], "Bearer gotify-app-token");
  EXPECT_FALSE(requests[1]["headers"].contains("authorization"));
}

TEST(PushAccountTest, NamesTheTargetWithoutSchemeQueryOrTrailingSlash) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://ntfy.example/alerts", "push://ntfy.example/alerts"},
      {"https://alice@ntfy.example:8443/alerts/", "push://alice@ntfy.example:8443/alerts"},
      {"https://gotify.example/", "push://gotify.example"},
      {"https://hooks.example/T0/B1?x=1#f", "push://hooks.example/T0/B1"},
  };
  for (const auto& [url, account] : cases) {
    PushSettings push;
    push.url = url;
    EXPECT_EQ(PushAccount(push), account);
  }
}

}  // namespace
}  // namespace kestrelon
