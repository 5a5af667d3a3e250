#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/core/MetricsServer.h"
#include "tests/support/LoopbackHttp.h"

namespace kestrelon {
namespace {

using test::HttpGet;

// The old endpoint stops in the background, within a few seconds.
bool Stops(int port) {
  for (int i = 0; i < 100 && !HttpGet(port).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return HttpGet(port).empty();
}

bool Serves(int port) {
  return HttpGet(port).find("\nkestrelon_monitoring 1\n") != std::string::npos;
}

class MetricsServerTest : public ::testing::Test {
 protected:
  std::string Listen() { return store.GetString("Metrics", "Listen", "(missing)"); }

  HostTable table;
  std::atomic<int> monitoring{1};
  MemoryProfile store;
  MetricsServer server{store, std::make_shared<MetricsCollector>(table, monitoring)};
  std::string error;
};

TEST_F(MetricsServerTest, MovesWhileRunningAndKeepsTheOldEndpointWhenRefused) {
  ASSERT_TRUE(server.Start({}, error)) << error;
  EXPECT_EQ(server.Port(), 0) << "off by default";
  EXPECT_EQ(server.Url(), "");

  ASSERT_TRUE(server.Move("0", error)) << error;
  const int first = server.Port();
  ASSERT_NE(first, 0);
  EXPECT_EQ(server.Url(), "http://127.0.0.1:" + std::to_string(first) + "/metrics");
  EXPECT_TRUE(Serves(first));
  EXPECT_EQ(Listen(), "0");

  ASSERT_TRUE(server.Move(":0", error)) << error;
  const int second = server.Port();
  EXPECT_TRUE(Serves(second));
  EXPECT_TRUE(Stops(first)) << "the old port is let go";

  // Another address on the same port: the old endpoint lets go first.
  const std::string samePort = "127.0.0.1:" + std::to_string(second);
  ASSERT_TRUE(server.Move(samePort, error)) << error;
  EXPECT_TRUE(Serves(second));
  EXPECT_EQ(Listen(), samePort);

  test::HeldPort held;
  const std::string taken = std::to_string(held.Port());
  EXPECT_FALSE(server.Move(taken, error));
  EXPECT_EQ(error, "Unable to serve metrics at 127.0.0.1:" + taken + ": Address already in use.");
  EXPECT_TRUE(Serves(second)) << "refused: the endpoint stays";
  EXPECT_EQ(Listen(), samePort);

  EXPECT_FALSE(server.Move("localhost:9917", error));
  EXPECT_NE(error.find("\"localhost:9917\" is no address to listen at"), std::string::npos) << error;

  ASSERT_TRUE(server.Move("", error)) << error;
  EXPECT_EQ(server.Port(), 0);
  EXPECT_TRUE(Stops(second));
  EXPECT_EQ(Listen(), "");
}

TEST_F(MetricsServerTest, TheCommandLineGoesBeforeTheStore) {
  test::HeldPort held;
  store.WriteString("Metrics", "Listen", std::to_string(held.Port()));
  MetricsServer other{store, std::make_shared<MetricsCollector>(table, monitoring)};
  EXPECT_FALSE(other.Start({}, error)) << "the store's port is taken";
  EXPECT_NE(error.find(std::to_string(held.Port())), std::string::npos) << error;

  ASSERT_TRUE(server.Start({"0", ""}, error)) << error;
  EXPECT_TRUE(Serves(server.Port()));
  EXPECT_FALSE(server.Start({"9917s", ""}, error)) << "a suffix the server would read as TLS";
}

TEST(MetricsEndpoint, AnswersOnlyItsUserWithItsPasswordAndGzipsWhenAsked) {
  HostTable table;
  std::atomic<int> monitoring{1};
  MetricsEndpoint endpoint("127.0.0.1:0", std::make_shared<MetricsCollector>(table, monitoring),
                           "kestrelon", "pa:ss");
  const std::pair<const char*, const char*> cases[] = {
      {"", "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"Kestrelon\"\r\n"},
      {"a2VzdHJlbG9uOnBhOnNz", "HTTP/1.1 200 OK\r\n"},              // kestrelon:pa:ss
      {"b3RoZXI6cGE6c3M=", "HTTP/1.1 401 Unauthorized\r\n"},        // other:pa:ss
      {"a2VzdHJlbG9uOnBhOnM=", "HTTP/1.1 401 Unauthorized\r\n"},    // kestrelon:pa:s
      {"a2VzdHJlbG9uOnBhOnNzeA==", "HTTP/1.1 401 Unauthorized\r\n"},// kestrelon:pa:ssx
      {"!!!", "HTTP/1.1 401 Unauthorized\r\n"},
  };
  for (const auto& [credentials, answer] : cases) {
    const std::string header =
        *credentials ? std::string("Authorization: Basic ") + credentials + "\r\n" : "";
    EXPECT_EQ(HttpGet(endpoint.Port(), "/metrics", header).rfind(answer, 0), 0u) << credentials;
  }
  const std::string plain = HttpGet(endpoint.Port(), "/metrics",
                                    "Authorization: Basic a2VzdHJlbG9uOnBhOnNz\r\n");
  EXPECT_NE(plain.find("\r\n\r\n# HELP exposer_transferred_bytes_total "), std::string::npos)
      << "the endpoint's own series come first, as the exposer's did";
  const std::string gzipped =
      HttpGet(endpoint.Port(), "/metrics",
              "Authorization: Basic a2VzdHJlbG9uOnBhOnNz\r\nAccept-Encoding: gzip\r\n");
  EXPECT_NE(gzipped.find("\r\nContent-Encoding: gzip\r\n"), std::string::npos) << gzipped;
  EXPECT_NE(gzipped.find("\r\n\r\n\x1f\x8b"), std::string::npos) << "a gzip stream";
}

}  // namespace
}  // namespace kestrelon
