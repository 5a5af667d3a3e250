/*
 * Exercises SendHttp against local push servers over TLS and plain HTTP, asserting on what the
 * user reads from a reply and on what the server recorded. Send runs one request to completion on
 * its own io_context. SendAll runs many on one loop, either spawned together or awaited one after
 * the other. Each coroutine writes its reply through a pointer that outlives the loop. The
 * fixture's members are built in declaration order, so the folder exists before certificates are
 * made in it, and both before the server that uses them starts.
 */
#include "engine/HttpClient.h"

#include <gtest/gtest.h>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <set>
#include <vector>

#include "tests/engine/PushTestServer.h"
#include "tests/engine/SmtpTestServers.h"
#include "tests/engine/TestCertificates.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

using namespace std::chrono_literals;

// reply must stay valid until the coroutine ends; each caller keeps it alive past io.run().
asio::awaitable<void> SendInto(HttpRequest request, HttpReply* reply) {
  *reply = co_await SendHttp(std::move(request));
}

HttpReply Send(HttpRequest request) {
  asio::io_context io;
  HttpReply reply;
  // An exception from SendHttp is rethrown in the handler, so io.run() passes it on to the test
  // instead of it being lost.
  asio::co_spawn(io, SendInto(std::move(request), &reply), [](std::exception_ptr e) {
    if (e) std::rethrow_exception(e);
  });
  io.run();
  return reply;
}

// All at once on one loop, or one after the other.
std::vector<HttpReply> SendAll(const std::vector<HttpRequest>& requests, bool together) {
  asio::io_context io;
  // Sized before anything is spawned, so the addresses handed to SendInto never move.
  std::vector<HttpReply> replies(requests.size());
  const auto rethrow = [](std::exception_ptr e) {
    if (e) std::rethrow_exception(e);
  };
  const auto inTurn = [&]() -> asio::awaitable<void> {
    for (std::size_t i = 0; i < requests.size(); ++i) {
      HttpRequest request = requests[i];
      co_await SendInto(std::move(request), &replies[i]);
    }
  };
  // Together, every coroutine is spawned before run and they interleave on the one thread;
  // otherwise a request starts only after the previous reply is in.
  if (together) {
    for (std::size_t i = 0; i < requests.size(); ++i)
      asio::co_spawn(io, SendInto(requests[i], &replies[i]), rethrow);
  } else {
    asio::co_spawn(io, inTurn(), rethrow);
  }
  io.run();
  return replies;
}

HttpRequest Post(const std::string& url, std::string body = "hello") {
  HttpRequest request;
  request.url = url;
  request.body = std::move(body);
  request.headers = {"Content-Type: text/plain"};
  // Both limits are 2 s, which is why the silent case's summary names 2 s.
  request.limits.connect = 2s;
  request.limits.total = 2s;
  return request;
}

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(certificates_.Made());
    ASSERT_TRUE(server_.Started()) << "no /usr/bin/python3 for push_server.py";
  }
  test::TempDir dir_;
  test::Certificates certificates_{dir_.Path()};
  test::PushServer server_{dir_.Path(), certificates_.Path("server.pem"),
                           certificates_.Path("server.key")};
};

TEST_F(HttpClientTest, PostsOverVerifiedTlsAndReadsTheReply) {
  // UTF-8 bytes, a newline and quotes check that the body reaches the server unchanged.
  HttpRequest request = Post(server_.Https("/hook"), "caf\xc3\xa9\n\"quoted\"");
  request.method = "PUT";
  request.headers.push_back("X-Extra: 1");
  const HttpReply reply = Send(request);
  EXPECT_TRUE(reply.Succeeded()) << reply.Summary();
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "ok\nsecond line");
  EXPECT_EQ(reply.Summary(), "HTTP 200: ok");
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"], "PUT");
  EXPECT_EQ(requests[0]["body"], "caf\xc3\xa9\n\"quoted\"");
  // The server records header names in lower case, so X-Extra is looked up as x-extra.
  EXPECT_EQ(requests[0]["headers"]["x-extra"], "1");
  EXPECT_TRUE(requests[0]["tls"].get<bool>());
}

// Each misbehaving server ends within its bound with a clear failure.
TEST_F(HttpClientTest, MisbehavingServersEndWithinTheirBounds) {
  struct Case {
    std::string url;
    std::string summary;  // what the user reads, from its start
    long status;
  };
  // Each case: the URL, the start of the summary expected, and the status the reply keeps (0 when
  // no HTTP answer came).
  const Case cases[] = {
      {server_.Https("/silent"), "No answer from the server within 2 s", 0},
      {server_.Https("/fail"), "HTTP 500: Internal trouble", 500},
      {server_.Https("/to-http"), "The server redirected from HTTPS to plain HTTP", 301},
      {server_.Https("/loop"), "More than 3 redirects", 302},
      {"https://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/", "Could not connect", 0},
      {"ftp://localhost/file", "The address is not an http:// or https:// URL", 0},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    const HttpReply reply = Send(Post(c.url));
    EXPECT_FALSE(reply.Succeeded()) << c.url;
    // Only the start is compared, since a summary may go on with detail.
    EXPECT_EQ(reply.Summary().substr(0, c.summary.size()), c.summary) << reply.Summary();
    EXPECT_EQ(reply.status, c.status) << c.url;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << c.url;
  }
  // None of these cases may end up at /hook, so the HTTPS-to-HTTP redirect was not followed.
  for (const auto& request : server_.Requests()) EXPECT_NE(request["path"], "/hook");
}

TEST_F(HttpClientTest, AnEndlessReplyIsReadUpToItsBound) {
  HttpRequest request = Post(server_.Https("/endless"));
  request.limits.replyBytes = 1000;
  const HttpReply reply = Send(request);
  EXPECT_TRUE(reply.Succeeded()) << reply.Summary();
  EXPECT_TRUE(reply.truncated);
  EXPECT_EQ(reply.body.size(), 1000u);
}

TEST_F(HttpClientTest, RedirectsWithinHttpsAreFollowed) {
  const HttpReply reply = Send(Post(server_.Https("/moved")));
  EXPECT_EQ(reply.Summary(), "HTTP 200: ok");
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1]["path"], "/hook");
  EXPECT_EQ(requests[1]["body"], "hello");
}

// A secret goes over plain HTTP only to this machine; 0.0.0.0 reaches this
// machine's server too, so a refusal that failed would show as a request.
TEST_F(HttpClientTest, NoSecretOverPlainHttpToAnotherMachine) {
  HttpRequest request = Post("http://0.0.0.0:" + std::to_string(server_.HttpPort()) + "/hook");
  request.carriesSecret = true;
  EXPECT_EQ(Send(request).Summary(),
            "A token or password is sent over plain HTTP only to this machine: use https://");
  request.carriesSecret = false;
  EXPECT_EQ(Send(request).Summary(), "HTTP 200: ok");
  request.url = server_.Http("/hook");
  request.carriesSecret = true;
  EXPECT_EQ(Send(request).Summary(), "HTTP 200: ok");
  EXPECT_EQ(server_.Requests().size(), 2u);

  for (const char* host : {"localhost", "127.0.0.1", "127.8.9.10", "[::1]"})
    EXPECT_TRUE(IsLoopbackHost(host)) << host;
  // The empty host is not taken as loopback either.
  for (const char* host : {"0.0.0.0", "128.0.0.1", "localhost.example", "[::2]", ""})
    EXPECT_FALSE(IsLoopbackHost(host)) << host;
}

TEST_F(HttpClientTest, CertificatesAreVerifiedOrPinned) {
  test::TempDir otherDir;
  test::PushServer self(otherDir.Path(), certificates_.Path("self.pem"),
                        certificates_.Path("self.key"));
  ASSERT_TRUE(self.Started());
  const std::string selfFingerprint = certificates_.Fingerprint("self");
  struct Case {
    std::string url;
    std::string pin;
    std::string summary;
  };
  // Self-signed without a pin fails; its own fingerprint as pin, even with a sha256 Fingerprint=
  // prefix, succeeds; another certificate's fingerprint is refused; the main server is trusted
  // without a pin.
  const Case cases[] = {
      {self.Https("/hook"), "", "The certificate of the server is not trusted"},
      {self.Https("/hook"), "sha256 Fingerprint=" + selfFingerprint, "HTTP 200: ok"},
      {self.Https("/hook"), certificates_.Fingerprint("server"),
       "The certificate of the server is not the one trusted for it!"},
      {server_.Https("/hook"), "", "HTTP 200: ok"},
  };
  for (const Case& c : cases) {
    HttpRequest request = Post(c.url);
    request.pinnedFingerprint = c.pin;
    const HttpReply reply = Send(request);
    EXPECT_EQ(reply.Summary().substr(0, c.summary.size()), c.summary) << reply.Summary();
    // The self server's fingerprint is reported on the reply whether or not it was accepted.
    if (c.url == self.Https("/hook")) {
      EXPECT_EQ(reply.fingerprint, selfFingerprint);
    }
  }
  // The untrusted summary carries the fingerprint, so the user can pin it.
  EXPECT_NE(Send(Post(self.Https("/hook"))).Summary().find(selfFingerprint), std::string::npos);
}

// A round of alerts to one server opens a few connections and sends the
// rest over them as they come free.
TEST_F(HttpClientTest, ManyRequestsToOneServerShareAFewConnections) {
  const std::vector<HttpRequest> requests(40, Post(server_.Https("/hook")));
  for (const HttpReply& reply : SendAll(requests, true))
    EXPECT_EQ(reply.Summary(), "HTTP 200: ok");
  std::set<int> ports;
  // Each distinct client port is one connection, so the count of ports bounds how many were opened
  // for the 40 requests.
  for (const auto& request : server_.Requests()) ports.insert(request["peer_port"].get<int>());
  EXPECT_EQ(server_.Requests().size(), 40u);
  EXPECT_GE(ports.size(), 1u);
  EXPECT_LE(ports.size(), 4u);
}

// A request queued behind others for a connection still ends within its
// own time from when it was sent, not after theirs.
TEST_F(HttpClientTest, QueuedRequestsKeepTheirTimeLimit) {
  HttpRequest silent = Post(server_.Https("/silent"));
  silent.limits.total = 1s;
  const auto start = std::chrono::steady_clock::now();
  // All 40 are spawned at once, so most wait behind others for a connection.
  for (const HttpReply& reply : SendAll(std::vector<HttpRequest>(40, silent), true))
    EXPECT_EQ(reply.Summary(), "No answer from the server within 1 s");
  // Ten turns of four connections would take 10 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

// A connection opened under a pin is trusted by nothing but that pin: the
// next request, pinned otherwise or not at all, shakes hands afresh.
TEST_F(HttpClientTest, APinnedConnectionIsNotReusedByAnotherRequest) {
  test::TempDir otherDir;
  test::PushServer self(otherDir.Path(), certificates_.Path("self.pem"),
                        certificates_.Path("self.key"));
  ASSERT_TRUE(self.Started());
  HttpRequest pinned = Post(self.Https("/hook"));
  pinned.pinnedFingerprint = certificates_.Fingerprint("self");
  HttpRequest unpinned = pinned;
  unpinned.pinnedFingerprint.clear();
  HttpRequest otherPin = pinned;
  otherPin.pinnedFingerprint = certificates_.Fingerprint("server");
  // Sent in turn, so each later request finds the connection the pinned one left open.
  const auto replies = SendAll({pinned, unpinned, pinned, otherPin}, false);
  EXPECT_EQ(replies[0].Summary(), "HTTP 200: ok");
  // Had it reused the pinned connection it would have succeeded; failing verification shows a
  // fresh handshake.
  EXPECT_TRUE(replies[1].Summary().starts_with("The certificate of the server is not trusted"))
      << replies[1].Summary();
  // A second request with the same pin still succeeds.
  EXPECT_EQ(replies[2].Summary(), "HTTP 200: ok");
  EXPECT_TRUE(replies[3].Summary().starts_with(
      "The certificate of the server is not the one trusted for it!"))
      << replies[3].Summary();
}

// The loop goes on while a request waits, and a cancelled wait ends the
// transfer at once.
TEST_F(HttpClientTest, WaitsWithoutBlockingAndEndsWhenCancelled) {
  asio::io_context io;
  HttpRequest request = Post(server_.Https("/silent"));
  request.limits.total = 20s;
  asio::cancellation_signal cancel;
  std::exception_ptr ended;
  bool finished = false;
  HttpReply reply;
  asio::co_spawn(io, SendInto(request, &reply),
                 asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr e) {
                   ended = e;
                   finished = true;
                 }));
  int ticks = 0;
  asio::steady_timer tick(io);
  // Rearms itself every 20 ms while the request waits; reaching 25 ticks, about half a second,
  // shows the loop was not blocked, and that tick sends the terminal cancellation.
  std::function<void()> next = [&] {
    tick.expires_after(20ms);
    tick.async_wait([&](const asio::error_code&) {
      if (++ticks == 25) cancel.emit(asio::cancellation_type::terminal);
      else if (!finished) next();
    });
  };
  next();
  const auto start = std::chrono::steady_clock::now();
  io.run();
  EXPECT_TRUE(finished);
  EXPECT_EQ(ticks, 25);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  ASSERT_TRUE(ended);
  // Cancellation must surface as operation_aborted, not as an ordinary failed reply.
  try {
    std::rethrow_exception(ended);
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), asio::error::operation_aborted);
  }
  // The server did get the request, so the cancel ended a transfer under way.
  EXPECT_EQ(server_.WaitForRequests(1).size(), 1u);
}

}  // namespace
}  // namespace kestrelon
