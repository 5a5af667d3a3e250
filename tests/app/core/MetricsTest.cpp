#include <gtest/gtest.h>
#include <prometheus/text_serializer.h>

#include <cstdio>
#include <fstream>

#include "app/core/Metrics.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

HostRecord Host(const std::string& name, int port, const std::string& description) {
  HostRecord h;
  h.name = name;
  h.verify = port != 0;
  h.port = port;
  h.description = description;
  return h;
}

SeriesKey Series(const HostRecord& h) { return IdentityOf(h.name, h.verify, h.port, h.protocol); }

class MetricsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table.Edit([&](HostTable::Records& r, int& count) {
      r[0] = gate;
      r[1] = web;
      count = 2;
    });
  }
  std::string Exposition() const {
    return prometheus::TextSerializer().Serialize(collector.Collect());
  }
  bool Has(const std::string& line) const {
    return Exposition().find("\n" + line + "\n") != std::string::npos;
  }

  HostRecord gate = Host("gate", 0, "");
  HostRecord web = Host("web", 443, R"(front "door" \ east)");
  HostTable table;
  std::atomic<int> monitoring{1};
  system_clock::time_point now{seconds(1'700'000'000)};
  MetricsCollector collector{table, monitoring, [this] { return now; }};
};

constexpr const char* kWeb =
    R"(host="web",port="443",protocol="TCP",description="front \"door\" \\ east")";
constexpr const char* kGate = R"(host="gate",port="N/A",protocol="N/A",description="")";

TEST_F(MetricsTest, HostSeriesFollowTheirChecks) {
  EXPECT_EQ(Exposition().find("kestrelon_host_up{"), std::string::npos)
      << "no up series before the first check";
  EXPECT_TRUE(Has(std::string("kestrelon_host_alerts_total{") + kGate + R"(,kind="email"} 0)"));
  collector.Record(Series(gate), Alive, 1500);
  collector.Record(Series(web), ServiceOk, std::nullopt);
  now += seconds(60);
  collector.Record(Series(web), ServiceFailed, std::nullopt);
  now += seconds(60);
  collector.Record(Series(web), ServiceFailed, std::nullopt);

  EXPECT_TRUE(Has(std::string("kestrelon_host_up{") + kGate + "} 1")) << Exposition();
  EXPECT_TRUE(Has(std::string("kestrelon_host_rtt_seconds{") + kGate + "} 0.0015"));
  EXPECT_EQ(Exposition().find(std::string("kestrelon_host_rtt_seconds{") + kWeb), std::string::npos)
      << "no round trip, no series";
  EXPECT_TRUE(Has(std::string("kestrelon_host_up{") + kWeb + "} 0"));
  EXPECT_TRUE(Has(std::string("kestrelon_host_status{") + kWeb + R"(,status="service_failed"} 1)"));
  EXPECT_TRUE(Has(std::string("kestrelon_host_status{") + kWeb + R"(,status="service_ok"} 0)"));
  EXPECT_TRUE(Has(std::string("kestrelon_host_checks_total{") + kWeb + R"(,result="service_failed"} 2)"));
  EXPECT_TRUE(Has(std::string("kestrelon_host_checks_total{") + kWeb + R"(,result="service_ok"} 1)"));
  EXPECT_TRUE(Has(std::string("kestrelon_host_last_change_timestamp_seconds{") + kWeb + "} 1700000060"));
  EXPECT_TRUE(Has(std::string("kestrelon_host_last_check_timestamp_seconds{") + kWeb + "} 1700000120"));
  EXPECT_TRUE(Has("kestrelon_monitoring 1"));
  monitoring = 0;
  EXPECT_TRUE(Has("kestrelon_monitoring 0"));

  // What promtool accepts, Prometheus scrapes.
  test::TempDir dir;
  std::ofstream(dir.File("exposition")) << Exposition();
  const std::string check = "promtool check metrics < '" + dir.File("exposition") + "' 2>&1";
  EXPECT_EQ(std::system(check.c_str()), 0) << Exposition();

  table.Edit([](HostTable::Records&, int& count) { count = 1; });
  EXPECT_EQ(Exposition().find(R"(host="web")"), std::string::npos) << "a removed host's series go";
}

}  // namespace
}  // namespace kestrelon
