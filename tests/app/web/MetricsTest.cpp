#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "app/web/Metrics.h"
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
  std::string Exposition() const { return collector.Exposition(); }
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
  collector.RecordEchoes(Series(gate), {1500, std::nullopt});
  collector.Record(Series(gate), Alive, 1500);
  collector.Record(Series(web), ServiceOk, std::nullopt);
  now += seconds(60);
  collector.Record(Series(web), ServiceFailed, std::nullopt);
  now += seconds(60);
  collector.Record(Series(web), ServiceFailed, std::nullopt);

  EXPECT_TRUE(Has(std::string("kestrelon_host_up{") + kGate + "} 1")) << Exposition();
  EXPECT_TRUE(Has(std::string("kestrelon_host_rtt_seconds_sum{") + kGate + "} 0.0015"));
  EXPECT_TRUE(Has(std::string("kestrelon_host_echo_requests_total{") + kGate + "} 2"));
  EXPECT_EQ(Exposition().find(std::string("kestrelon_host_rtt_seconds_count{") + kWeb), std::string::npos)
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

// Every echo request counts, every answered one's round trip goes into the
// histogram: a bound holds what equals it, beyond 5 s only "+Inf".
TEST_F(MetricsTest, EchoRoundTripsAsAHistogramAndRequestsAndRepliesAsCounters) {
  EXPECT_EQ(Exposition().find("kestrelon_host_rtt_seconds"), std::string::npos)
      << "no histogram before the first echo";
  collector.RecordEchoes(Series(gate), {100, std::nullopt, 600'000});
  collector.RecordEchoes(Series(gate), {std::nullopt, 7'000'000});
  const auto bucket = [](const char* le) {
    return std::string("kestrelon_host_rtt_seconds_bucket{") + kGate + ",le=\"" + le + "\"}";
  };
  const std::pair<const char*, int> buckets[] = {
      {"0.0001", 1}, {"0.00025", 1}, {"0.5", 1}, {"1", 2}, {"2.5", 2}, {"5", 2}, {"+Inf", 3}};
  for (const auto& [le, count] : buckets)
    EXPECT_TRUE(Has(bucket(le) + " " + std::to_string(count))) << le << "\n" << Exposition();
  EXPECT_TRUE(Has(std::string("kestrelon_host_rtt_seconds_sum{") + kGate + "} 7.6001"));
  EXPECT_TRUE(Has(std::string("kestrelon_host_rtt_seconds_count{") + kGate + "} 3"));
  EXPECT_TRUE(Has(std::string("kestrelon_host_echo_requests_total{") + kGate + "} 5"));
  EXPECT_TRUE(Has(std::string("kestrelon_host_echo_replies_total{") + kGate + "} 3"));
  EXPECT_NE(Exposition().find("# TYPE kestrelon_host_rtt_seconds histogram\n"), std::string::npos);
  EXPECT_EQ(Exposition().find(R"(kestrelon_host_rtt_seconds_count{host="web")"), std::string::npos);
}

// Where a program skips sound and message boxes, none of theirs was raised,
// whatever the schedule counted.
TEST_F(MetricsTest, KindsTheProgramDoesNotRaiseCountNone) {
  table.Edit([](HostTable::Records& r, int&) {
    r[0].counters.audibleAlertsGiven = 3;
    r[0].counters.messageAlertsGiven = 3;
    r[0].counters.fileAlertsGiven = 3;
  });
  const auto alerts = [&](const char* kind) {
    return std::string("kestrelon_host_alerts_total{") + kGate + ",kind=\"" + kind + "\"}";
  };
  EXPECT_TRUE(Has(alerts("audible") + " 3")) << "the tray program raises every kind";
  collector.SetWithoutDesktop();
  EXPECT_TRUE(Has(alerts("audible") + " 0")) << Exposition();
  EXPECT_TRUE(Has(alerts("message") + " 0"));
  EXPECT_TRUE(Has(alerts("file") + " 3"));
}

TEST_F(MetricsTest, TheOwnLinkIsOneWhileUpZeroWhileDownAbsentWhileUnknown) {
  std::optional<bool> up;
  collector.SetLinkUp([&] { return up; });
  EXPECT_EQ(Exposition().find("kestrelon_link_up"), std::string::npos);
  up = true;
  EXPECT_TRUE(Has("# TYPE kestrelon_link_up gauge\nkestrelon_link_up 1"));
  up = false;
  EXPECT_TRUE(Has("kestrelon_link_up 0"));
}

TEST_F(MetricsTest, BuildInfoCarriesTheProjectVersion) {
  EXPECT_TRUE(Has(std::string("kestrelon_build_info{version=\"") + KESTRELON_VERSION + "\"} 1"))
      << Exposition();
}

// One description Prometheus cannot read would drop every host's series.
TEST_F(MetricsTest, DescriptionsWithLineBreaksQuotesAndBackslashesStayReadable) {
  table.Edit([](HostTable::Records& r, int& count) {
    r[0].description = "a\nb";
    r[1].description = "say \"hi\" \\ \\n\r\ttab";
    count = 2;
  });
  collector.Record(Series(gate), Alive, 1000);
  const std::string text = Exposition();
  EXPECT_TRUE(Has(R"(kestrelon_host_up{host="gate",port="N/A",protocol="N/A",description="a\nb"} 1)"))
      << text;
  EXPECT_NE(text.find(R"(description="say \"hi\" \\ \\n)" "\r\ttab\""), std::string::npos) << text;
  test::TempDir dir;
  std::ofstream(dir.File("exposition")) << text;
  const std::string check = "promtool check metrics < '" + dir.File("exposition") + "' 2>&1";
  EXPECT_EQ(std::system(check.c_str()), 0) << text;
}

// Line for line what prometheus-cpp's text serializer wrote: families in the
// order of their first line, label values escaped, values as "%.16g".
TEST_F(MetricsTest, TheExpositionIsTheTextFormatPrometheusReads) {
  table.Edit([](HostTable::Records& r, int&) {
    r[1].counters.emailAlertsGiven = 2;
    r[1].pausedUntil = 1'700'000'121;  // runs out a second after the last check
    r[1].dependsOn = "gate";
    r[1].episode.slow = true;
    r[0].lastResult = NoAnswer;
  });
  collector.Record(Series(web), ServiceOk, std::nullopt);
  now += seconds(60);
  collector.Record(Series(web), ServiceFailed, 1500);
  now += std::chrono::milliseconds(60250);
  collector.Record(Series(web), ServiceFailed, std::nullopt);
  EXPECT_EQ(Exposition(), R"exposition(# HELP kestrelon_monitoring 1 while monitoring is started, 0 while it is stopped.
# TYPE kestrelon_monitoring gauge
kestrelon_monitoring 1
# HELP kestrelon_build_info The Kestrelon version that serves these metrics.
# TYPE kestrelon_build_info gauge
kestrelon_build_info{version="1.0.0"} 1
# HELP kestrelon_host_alerts_total Alerts the host raised by kind, since it was loaded, added or edited.
# TYPE kestrelon_host_alerts_total counter
kestrelon_host_alerts_total{host="gate",port="N/A",protocol="N/A",description="",kind="audible"} 0
kestrelon_host_alerts_total{host="gate",port="N/A",protocol="N/A",description="",kind="email"} 0
kestrelon_host_alerts_total{host="gate",port="N/A",protocol="N/A",description="",kind="file"} 0
kestrelon_host_alerts_total{host="gate",port="N/A",protocol="N/A",description="",kind="message"} 0
kestrelon_host_alerts_total{host="gate",port="N/A",protocol="N/A",description="",kind="notification"} 0
kestrelon_host_alerts_total{host="gate",port="N/A",protocol="N/A",description="",kind="push"} 0
kestrelon_host_alerts_total{host="web",port="443",protocol="TCP",description="front \"door\" \\ east",kind="audible"} 0
kestrelon_host_alerts_total{host="web",port="443",protocol="TCP",description="front \"door\" \\ east",kind="email"} 2
kestrelon_host_alerts_total{host="web",port="443",protocol="TCP",description="front \"door\" \\ east",kind="file"} 0
kestrelon_host_alerts_total{host="web",port="443",protocol="TCP",description="front \"door\" \\ east",kind="message"} 0
kestrelon_host_alerts_total{host="web",port="443",protocol="TCP",description="front \"door\" \\ east",kind="notification"} 0
kestrelon_host_alerts_total{host="web",port="443",protocol="TCP",description="front \"door\" \\ east",kind="push"} 0
# HELP kestrelon_host_paused 1 while the host's alerts are paused, 0 otherwise.
# TYPE kestrelon_host_paused gauge
kestrelon_host_paused{host="gate",port="N/A",protocol="N/A",description=""} 0
kestrelon_host_paused{host="web",port="443",protocol="TCP",description="front \"door\" \\ east"} 1
# HELP kestrelon_host_held_back 1 while the host's new alerts are held back for the reason, 0 otherwise.
# TYPE kestrelon_host_held_back gauge
kestrelon_host_held_back{host="gate",port="N/A",protocol="N/A",description="",reason="parent"} 0
kestrelon_host_held_back{host="web",port="443",protocol="TCP",description="front \"door\" \\ east",reason="parent"} 1
# HELP kestrelon_host_slow 1 while the host is in a slow or lossy episode by its own thresholds, 0 otherwise.
# TYPE kestrelon_host_slow gauge
kestrelon_host_slow{host="gate",port="N/A",protocol="N/A",description=""} 0
kestrelon_host_slow{host="web",port="443",protocol="TCP",description="front \"door\" \\ east"} 1
# HELP kestrelon_host_up 1 when the last check succeeded, 0 when it failed.
# TYPE kestrelon_host_up gauge
kestrelon_host_up{host="web",port="443",protocol="TCP",description="front \"door\" \\ east"} 0
# HELP kestrelon_host_status The result of the last check, one-hot.
# TYPE kestrelon_host_status gauge
kestrelon_host_status{host="web",port="443",protocol="TCP",description="front \"door\" \\ east",status="alive"} 0
kestrelon_host_status{host="web",port="443",protocol="TCP",description="front \"door\" \\ east",status="unknown"} 0
kestrelon_host_status{host="web",port="443",protocol="TCP",description="front \"door\" \\ east",status="no_answer"} 0
kestrelon_host_status{host="web",port="443",protocol="TCP",description="front \"door\" \\ east",status="service_ok"} 0
kestrelon_host_status{host="web",port="443",protocol="TCP",description="front \"door\" \\ east",status="service_failed"} 1
# HELP kestrelon_host_last_check_timestamp_seconds When the last check of the host ended.
# TYPE kestrelon_host_last_check_timestamp_seconds gauge
kestrelon_host_last_check_timestamp_seconds{host="web",port="443",protocol="TCP",description="front \"door\" \\ east"} 1700000120.25
# HELP kestrelon_host_last_change_timestamp_seconds When the result of the host's checks last changed.
# TYPE kestrelon_host_last_change_timestamp_seconds gauge
kestrelon_host_last_change_timestamp_seconds{host="web",port="443",protocol="TCP",description="front \"door\" \\ east"} 1700000060
# HELP kestrelon_host_checks_total Checks of the host by result.
# TYPE kestrelon_host_checks_total counter
kestrelon_host_checks_total{host="web",port="443",protocol="TCP",description="front \"door\" \\ east",result="alive"} 0
kestrelon_host_checks_total{host="web",port="443",protocol="TCP",description="front \"door\" \\ east",result="unknown"} 0
kestrelon_host_checks_total{host="web",port="443",protocol="TCP",description="front \"door\" \\ east",result="no_answer"} 0
kestrelon_host_checks_total{host="web",port="443",protocol="TCP",description="front \"door\" \\ east",result="service_ok"} 1
kestrelon_host_checks_total{host="web",port="443",protocol="TCP",description="front \"door\" \\ east",result="service_failed"} 2
)exposition");
}

}  // namespace
}  // namespace kestrelon

namespace kestrelon {
namespace {

// A host of the hosts file carries its labels on every series, after the
// host's own, escaped as they are.
TEST_F(MetricsTest, LabelsOfTheHostsFileFollowTheHostsOwn) {
  table.Edit([](HostTable::Records& r, int) {
    r[0].fromFile = true;
    r[0].labels = {{"site", "branch-3"}, {"role", "core \"1\""}};
  });
  collector.Record(Series(gate), Alive, 1500);
  const std::string labels = std::string(kGate) + R"(,site="branch-3",role="core \"1\"")";
  EXPECT_TRUE(Has("kestrelon_host_up{" + labels + "} 1")) << Exposition();
  EXPECT_TRUE(Has("kestrelon_host_paused{" + labels + "} 0")) << Exposition();
  EXPECT_TRUE(Has(std::string("kestrelon_host_paused{") + kWeb + "} 0")) << "others as they were";
}

}  // namespace
}  // namespace kestrelon
