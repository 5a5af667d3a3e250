// The status page beside /metrics over real loopback connections: what it
// lets strangers see, what a browser is told to allow, and the history
// figures it reads once a minute.
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>

#include "app/web/Metrics.h"
#include "app/web/MetricsEndpoint.h"
#include "app/web/RecentHistory.h"
#include "history/HistoryStore.h"
#include "tests/support/LoopbackHttp.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

using json = nlohmann::json;
using test::HttpAsk;

constexpr const char* kPagePaths[] = {"/", "/status.css", "/status.js", "/api/v1/status",
                                      "/api/v1/figures"};

std::string HeaderBlock(const std::string& answer) {
  return answer.substr(0, answer.find("\r\n\r\n") + 4);
}
std::string BodyOf(const std::string& answer) { return answer.substr(HeaderBlock(answer).size()); }
bool HasHeader(const std::string& answer, const std::string& line) {
  return HeaderBlock(answer).find("\r\n" + line + "\r\n") != std::string::npos;
}

HostRecord Host(std::string name, std::string description = {}) {
  HostRecord host;
  host.name = std::move(name);
  host.description = std::move(description);
  return host;
}

class StatusPageTest : public ::testing::Test {
 protected:
  void Fill(const std::vector<HostRecord>& hosts) {
    table.Edit([&](HostTable::Records& records, int& count) {
      std::ranges::copy(hosts, records.begin());
      count = static_cast<int>(hosts.size());
    });
  }
  test::TempDir dir;
  HostTable table;
  std::atomic<int> monitoring{1};
  std::shared_ptr<MetricsCollector> collector = std::make_shared<MetricsCollector>(table, monitoring);
};

// "kestrelon:pa:ss", the password holding a colon as a password may.
constexpr const char* kRightAuth = "Authorization: Basic a2VzdHJlbG9uOnBhOnNz\r\n";

TEST_F(StatusPageTest, RefusesThePageAndTheApiWithoutTheScrapersPassword) {
  MetricsEndpoint endpoint("127.0.0.1:0", collector, "kestrelon", "pa:ss");
  std::vector<std::string> paths(std::begin(kPagePaths), std::end(kPagePaths));
  paths.push_back("/metrics");
  struct Case {
    const char* headers;
    const char* status;
  };
  const Case cases[] = {
      {"", "HTTP/1.1 401 Unauthorized\r\n"},
      {"Authorization: Basic a2VzdHJlbG9uOnBhOnN0\r\n", "HTTP/1.1 401 Unauthorized\r\n"},  // pa:st
      {"Authorization: Basic cHJvbTpwYTpzcw==\r\n", "HTTP/1.1 401 Unauthorized\r\n"},     // prom
      {kRightAuth, "HTTP/1.1 200 OK\r\n"},
  };
  for (const std::string& path : paths)
    for (const Case& c : cases) {
      const std::string answer = HttpAsk("GET", endpoint.Port(), path, c.headers);
      EXPECT_EQ(answer.rfind(c.status, 0), 0u) << path << " " << c.headers << answer.substr(0, 200);
      if (answer.rfind("HTTP/1.1 401", 0) != 0) continue;
      EXPECT_TRUE(HasHeader(answer, "WWW-Authenticate: Basic realm=\"Kestrelon\"")) << path;
      EXPECT_EQ(BodyOf(answer), "") << path << ": nothing of it is told";
    }
}

TEST_F(StatusPageTest, TellsTheBrowserToRunNothingFromElsewhereAndNotToGuessTypes) {
  MetricsEndpoint endpoint("127.0.0.1:0", collector);
  const std::pair<const char*, const char*> types[] = {
      {"/", "text/html; charset=utf-8"},
      {"/status.css", "text/css; charset=utf-8"},
      {"/status.js", "text/javascript; charset=utf-8"},
      {"/api/v1/status", "application/json"},
      {"/api/v1/figures", "application/json"}};
  for (const auto& [path, type] : types) {
    const std::string answer = HttpAsk("GET", endpoint.Port(), path);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << path;
    EXPECT_TRUE(HasHeader(answer, std::string("Content-Type: ") + type)) << HeaderBlock(answer);
    EXPECT_TRUE(HasHeader(answer,
                          "Content-Security-Policy: default-src 'none'; script-src 'self'; "
                          "style-src 'self'; connect-src 'self'; img-src 'self' data:; "
                          "base-uri 'none'; form-action 'none'; frame-ancestors 'none'"))
        << HeaderBlock(answer);
    EXPECT_TRUE(HasHeader(answer, "X-Content-Type-Options: nosniff")) << path;
    EXPECT_FALSE(BodyOf(answer).empty()) << path;
    const std::string head = HttpAsk("HEAD", endpoint.Port(), path);
    EXPECT_EQ(head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << path;
    EXPECT_EQ(BodyOf(head), "") << path;
    const std::string post = HttpAsk("POST", endpoint.Port(), path, "Content-Length: 0\r\n");
    EXPECT_EQ(post.rfind("HTTP/1.1 405 Method Not Allowed\r\n", 0), 0u) << path;
    EXPECT_TRUE(HasHeader(post, "Allow: GET, HEAD")) << path;
  }
  // The page loads its style and script as files, and nothing from elsewhere.
  const std::string page = BodyOf(HttpAsk("GET", endpoint.Port(), "/"));
  EXPECT_NE(page.find("<script src=\"status.js\" defer></script>"), std::string::npos) << page;
  EXPECT_NE(page.find("<link rel=\"stylesheet\" href=\"status.css\">"), std::string::npos) << page;
  EXPECT_EQ(page.find("://"), std::string::npos) << page;
  EXPECT_EQ(page.find("style="), std::string::npos) << page;
  EXPECT_EQ(BodyOf(HttpAsk("GET", endpoint.Port(), "/status.css")).find("://"), std::string::npos);
  // A scrape counts, a look at the page does not.
  EXPECT_NE(BodyOf(HttpAsk("GET", endpoint.Port(), "/metrics")).find("exposer_scrapes_total 0\n"),
            std::string::npos);
  // Gzip for a browser that takes it, as for a scraper.
  const std::string packed = HttpAsk("GET", endpoint.Port(), "/status.js", "Accept-Encoding: gzip\r\n");
  EXPECT_TRUE(HasHeader(packed, "Content-Encoding: gzip")) << HeaderBlock(packed);
  EXPECT_EQ(BodyOf(packed).rfind("\x1f\x8b", 0), 0u);
}

// Labels from the table as it is now; uptimes and the last checks from history.
TEST_F(StatusPageTest, FiguresGiveEachHostItsLabelsUptimesAndLastChecks) {
  const std::int64_t now = collector->UtcNow();
  HostRecord web = Host("web.example.org");
  web.verify = 1;
  web.port = 443;
  web.labels = {{"site", "branch-3"}, {"role", "core"}};
  Fill({Host("gw.example.org"), web});
  const std::string path = dir.File("history.sqlite");
  {
    HistoryStore store(path, false);
    const SeriesKey gw = IdentityOf("gw.example.org", 0, 0, 0);
    store.Add({{now - 180, gw, Alive, 1500, 60},
               {now - 120, gw, NoAnswer, std::nullopt, 60},
               {now - 60, gw, Alive, 2500, 60},
               {now - 30 * kDay + 60, gw, Alive, 900, 60}});
  }
  collector->SetHistoryPath(path);
  MetricsEndpoint endpoint("127.0.0.1:0", collector);
  // History is read beside the endpoint's thread; till then the figures say so.
  json figures;
  EXPECT_TRUE(test::WaitFor([&] {
    figures = json::parse(BodyOf(HttpAsk("GET", endpoint.Port(), "/api/v1/figures")));
    return figures["history_pending"] == false;
  })) << figures;
  ASSERT_EQ(figures["hosts"].size(), 2u) << figures;
  const json& gw = figures["hosts"][0];
  EXPECT_EQ(gw["name"], "gw.example.org");
  EXPECT_EQ(gw["port"], nullptr);
  EXPECT_EQ(gw["labels"], json::object());
  EXPECT_EQ(gw["uptime_24h_percent"], 66.66);
  EXPECT_EQ(gw["uptime_30d_percent"], 75.0);
  EXPECT_EQ(gw["recent"], json::parse(R"([{"rtt_ms":1.5,"good":true},{"rtt_ms":null,"good":false},
                                          {"rtt_ms":2.5,"good":true}])"));
  const json& site = figures["hosts"][1];
  EXPECT_EQ(site["port"], 443);
  EXPECT_EQ(site["protocol"], "TCP");
  EXPECT_EQ(site["labels"], json::parse(R"({"role":"core","site":"branch-3"})"));
  EXPECT_EQ(site["uptime_24h_percent"], nullptr) << "no check kept, no uptime";
  EXPECT_EQ(site["recent"], json::array());
  // A label changed by a reload of the hosts file shows at the next ask, history or not.
  table.Edit([](HostTable::Records& records, int&) { records[1].labels = {{"site", "branch-7"}}; });
  const json again = json::parse(BodyOf(HttpAsk("GET", endpoint.Port(), "/api/v1/figures")));
  EXPECT_EQ(again["hosts"][1]["labels"], json::parse(R"({"site":"branch-7"})"));
  EXPECT_EQ(again["hosts"][0], gw) << "the rest as it was";
}

// A minute's figures serve every browser; a host new to them is read at once.
TEST(RecentHistoryTest, ReadsTheFileAgainOnlyAfterAMinuteOrForANewHost) {
  test::TempDir dir;
  const std::string path = dir.File("history.sqlite");
  auto now = std::chrono::steady_clock::time_point();
  RecentHistory history(path, [&] { return now; }, [](const std::function<void()>& read) { read(); });
  const SeriesKey a = IdentityOf("a", 0, 0, 0), b = IdentityOf("b", 0, 0, 0);
  const std::int64_t utc = 1'800'000'000;
  EXPECT_FALSE(history.Of({a}).known) << "nothing read yet";
  history.Refresh({a}, utc);
  EXPECT_TRUE(history.Of({a}).known);
  EXPECT_EQ(history.Of({a}).hosts[0].day, std::nullopt) << "no file yet";
  HistoryStore store(path, false);
  store.Add({{utc - 60, a, Alive, 1000, 60}, {utc - 60, b, NoAnswer, std::nullopt, 60}});
  now += std::chrono::seconds(59);
  history.Refresh({a}, utc);
  EXPECT_EQ(history.Of({a}).hosts[0].recent.size(), 0u) << "read less than a minute ago";
  now += std::chrono::seconds(1);
  history.Refresh({a}, utc);
  EXPECT_EQ(history.Of({a}).hosts[0].recent.size(), 1u);
  EXPECT_EQ(history.Reads(), 2u);
  store.Add({{utc - 30, a, Alive, 1000, 60}, {utc - 30, b, NoAnswer, std::nullopt, 60}});
  history.Refresh({a, b}, utc);
  const RecentHistory::Figures both = history.Of({a, b});
  EXPECT_EQ(both.hosts[1].day, 0.0) << "b is new to it: read at once";
  EXPECT_EQ(both.hosts[0].recent.size(), 2u) << "and a with it";
  for (int i = 0; i < 40; ++i) store.Add({{utc - 20 + i, a, Alive, 1000 + i, 60}});
  now += std::chrono::minutes(1);
  history.Refresh({a}, utc + 60);
  const HostHistory kept = history.Of({a}).hosts[0];
  ASSERT_EQ(kept.recent.size(), RecentHistory::kRecentChecks);
  EXPECT_EQ(kept.recent.back().rttMs, 1.039) << "the last ones, oldest first";
}

}  // namespace
}  // namespace kestrelon
