// The metrics endpoint over real loopback connections, as scrapers and
// strangers reach it.
#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <thread>
#include <vector>

#include "app/web/MetricsEndpoint.h"
#include "app/web/Metrics.h"
#include "tests/support/LoopbackHttp.h"

namespace kestrelon {
namespace {

using test::HttpAsk;

std::size_t OpenDescriptors() {
  std::size_t count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir)) ++count;
    closedir(dir);
  }
  return count;
}

std::string HeaderBlock(const std::string& answer) { return answer.substr(0, answer.find("\r\n\r\n") + 4); }

class MetricsEndpointTest : public ::testing::Test {
 protected:
  HostTable table;
  std::atomic<int> monitoring{1};
  std::shared_ptr<MetricsCollector> collector = std::make_shared<MetricsCollector>(table, monitoring);
};

TEST_F(MetricsEndpointTest, AnswersEachMethodAndEncodingAsHttpSays) {
  MetricsEndpoint endpoint("127.0.0.1:0", collector);
  struct Case {
    const char* method;
    const char* path;
    const char* headers;
    const char* status;
    bool gzip;
    bool body;
  };
  const Case cases[] = {
      {"GET", "/metrics", "", "HTTP/1.1 200 OK\r\n", false, true},
      {"HEAD", "/metrics", "", "HTTP/1.1 200 OK\r\n", false, false},
      {"GET", "/metrics", "Accept-Encoding: gzip\r\n", "HTTP/1.1 200 OK\r\n", true, true},
      {"GET", "/metrics", "Accept-Encoding: deflate, GZIP;q=0.5\r\n", "HTTP/1.1 200 OK\r\n", true, true},
      {"GET", "/metrics", "Accept-Encoding: *\r\n", "HTTP/1.1 200 OK\r\n", true, true},
      {"GET", "/metrics", "Accept-Encoding: gzip;q=0\r\n", "HTTP/1.1 200 OK\r\n", false, true},
      {"GET", "/metrics", "Accept-Encoding: gzip ; q=0.000, *\r\n", "HTTP/1.1 200 OK\r\n", false, true},
      {"GET", "/metrics", "Accept-Encoding: *;q=0\r\n", "HTTP/1.1 200 OK\r\n", false, true},
      {"GET", "/metrics", "Accept-Encoding: identity, gzipped\r\n", "HTTP/1.1 200 OK\r\n", false, true},
      {"POST", "/metrics", "Content-Length: 3\r\n", "HTTP/1.1 405 Method Not Allowed\r\n", false, false},
      {"DELETE", "/metrics", "", "HTTP/1.1 405 Method Not Allowed\r\n", false, false},
      {"GET", "/other", "", "HTTP/1.1 404 Not Found\r\n", false, false},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.method) + " " + c.path + " " + c.headers;
    const std::string answer = HttpAsk(c.method, endpoint.Port(), c.path, c.headers);
    const std::string head = HeaderBlock(answer);
    EXPECT_EQ(answer.rfind(c.status, 0), 0u) << what << answer.substr(0, 200);
    EXPECT_EQ(head.find("\r\nContent-Encoding: gzip\r\n") != std::string::npos, c.gzip) << what << head;
    const std::string body = answer.substr(head.size());
    if (!c.body) {
      EXPECT_EQ(body, "") << what;
      continue;
    }
    EXPECT_EQ(body.rfind(c.gzip ? "\x1f\x8b" : "# HELP exposer_transferred_bytes_total", 0), 0u) << what;
    EXPECT_NE(head.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos)
        << what << head;
  }
  const std::string head = HttpAsk("HEAD", endpoint.Port());
  EXPECT_NE(head.find("\r\nContent-Type: text/plain; charset=utf-8\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nContent-Length: "), std::string::npos) << "HEAD tells the length " << head;
  EXPECT_NE(HttpAsk("DELETE", endpoint.Port()).find("\r\nAllow: GET, HEAD\r\n"), std::string::npos);
}

// Connections that send nothing, or half a request, hold no scrape up.
TEST_F(MetricsEndpointTest, ServesAScrapeWhileDozensOfConnectionsIdle) {
  MetricsEndpoint endpoint("127.0.0.1:0", collector);
  std::vector<int> idle;
  for (int i = 0; i < 40; ++i) {
    const int fd = test::ConnectLoopback(endpoint.Port());
    ASSERT_GE(fd, 0);
    if (i % 2) {
      const std::string half = "GET /metrics HTTP/1.1\r\nHost: loc";
      ASSERT_EQ(write(fd, half.data(), half.size()), static_cast<ssize_t>(half.size()));
    }
    idle.push_back(fd);
  }
  const std::string answer = test::HttpGet(endpoint.Port());
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer.substr(0, 200);
  EXPECT_NE(answer.find("\nkestrelon_monitoring 1\n"), std::string::npos);
  for (const int fd : idle) close(fd);
}

TEST_F(MetricsEndpointTest, ServesAnIpv6Address) {
  MetricsEndpoint endpoint("[::1]:0", collector);
  ASSERT_NE(endpoint.Port(), 0);
  const std::string answer = HttpAsk("GET", endpoint.Port(), "/metrics", {}, true);
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer.substr(0, 200);
  EXPECT_NE(answer.find("\nkestrelon_monitoring 1\n"), std::string::npos);
  EXPECT_EQ(test::HttpGet(endpoint.Port()), "") << "IPv4 is not served at an IPv6 address";
}

// A stop while a request is read, one is answered slowly and new ones keep
// arriving lets go of every connection and the port.
TEST_F(MetricsEndpointTest, StopsWithRequestsInFlightAndKeepsNoConnection) {
  const std::size_t before = OpenDescriptors();
  auto endpoint = std::make_unique<MetricsEndpoint>("127.0.0.1:0", collector);
  const int port = endpoint->Port();
  const int half = test::ConnectLoopback(port);
  ASSERT_GE(half, 0);
  ASSERT_EQ(write(half, "GET /metr", 9), 9);
  const int unread = test::ConnectLoopback(port);
  const std::string request = "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n";
  ASSERT_EQ(write(unread, request.data(), request.size()), static_cast<ssize_t>(request.size()));
  std::atomic<bool> stopping = false;
  std::atomic<int> arrived = 0;
  std::thread arriving([&] {
    while (!stopping || arrived < 20) {
      const int fd = test::ConnectLoopback(port);
      if (fd >= 0) (void)!write(fd, request.data(), request.size());
      if (fd >= 0) close(fd);
      ++arrived;
    }
  });
  while (arrived < 5) std::this_thread::yield();
  stopping = true;
  endpoint.reset();
  arriving.join();
  char byte;
  // The server's end is closed: what is left to read ends, nothing hangs.
  while (read(unread, &byte, 1) > 0) {}
  EXPECT_EQ(read(half, &byte, 1), 0) << "the half-read request's connection is closed";
  close(half);
  close(unread);
  EXPECT_EQ(OpenDescriptors(), before) << "every connection and the listening socket let go";
  EXPECT_EQ(test::HttpGet(port), "") << "nothing listens any more";
}

}  // namespace
}  // namespace kestrelon
