// Figures for the metrics endpoint, printed, never asserted: the time of one
// scrape of 500 hosts on the server's side, with and without gzip, and what
// scrapes running all the time do to the recording of a round of 500
// results. Build without sanitizers for figures worth comparing; the
// programs' memory is measured by program_memory.sh.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/web/Metrics.h"
#include "app/web/MetricsEndpoint.h"
#include "bench/CheckedCollector.h"
#include "bench/Median.h"
#include "tests/support/LoopbackHttp.h"

namespace kestrelon {
namespace {

using Clock = BenchClock;

HostRecord LabHost(int i) {
  HostRecord h;
  h.name = "host-" + std::to_string(i) + ".site.example.org";
  h.verify = i % 2;
  h.port = 443;
  h.description = "rack " + std::to_string(i / 20) + ", \"row\" " + std::to_string(i % 20);
  return h;
}

// Milliseconds to record one round of results, with or without scrapes beside it.
double RoundMs(MetricsCollector& collector, const std::vector<HostRecord>& hosts, bool scraping) {
  std::atomic<bool> stop{false};
  std::thread scraper([&] {
    while (scraping && !stop) collector.Exposition();
  });
  const auto start = Clock::now();
  for (int round = 0; round < 20; ++round)
    for (const HostRecord& h : hosts)
    {
      const SeriesKey series = IdentityOf(h.name, h.verify, h.port, h.protocol);
      collector.RecordEchoes(series, {1200, 1100, std::nullopt, 1300, 1250});
      collector.Record(series, round % 2 ? Alive : NoAnswer, 1200);
    }
  const double ms = MsSince(start) / 20;
  stop = true;
  scraper.join();
  return ms;
}

// 200 scrapes through the endpoint on loopback; the server's own median
// (its summary exposer_request_latencies, in microseconds) and the
// client's, in milliseconds, and the bytes of the last answer.
void Scrapes(const std::shared_ptr<MetricsCollector>& collector, const char* what,
             const std::string& headers) {
  MetricsEndpoint endpoint("127.0.0.1:0", collector);
  std::vector<double> client;
  std::size_t bytes = 0;
  for (int i = 0; i < 200; ++i) {
    const auto start = Clock::now();
    bytes = test::HttpGet(endpoint.Port(), "/metrics", headers).size();
    client.push_back(MsSince(start));
  }
  const std::string own = test::HttpGet(endpoint.Port());
  const std::string median = "exposer_request_latencies{quantile=\"0.5\"} ";
  const auto at = own.find(median);
  const double serverUs = at == std::string::npos ? -1 : std::stod(own.substr(at + median.size()));
  std::printf("scrape of 500 hosts through the endpoint, %s: server median %.2f ms, "
              "client median %.2f ms, %zu bytes\n",
              what, serverUs / 1000, Median(client), bytes);
}

// A scrape while 40 connections idle, and the endpoint's stop with those
// and a scrape's request in flight: what Exit waits for.
void IdleAndStop(const std::shared_ptr<MetricsCollector>& collector) {
  auto endpoint = std::make_unique<MetricsEndpoint>("127.0.0.1:0", collector);
  std::vector<int> idle;
  for (int i = 0; i < 40; ++i) idle.push_back(test::ConnectLoopback(endpoint->Port()));
  auto start = Clock::now();
  const bool served = !test::HttpGet(endpoint->Port()).empty();
  const double scrapeMs = MsSince(start);
  const int asking = test::ConnectLoopback(endpoint->Port());
  const std::string request = "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n";
  (void)!write(asking, request.data(), request.size());
  start = Clock::now();
  endpoint.reset();
  const double stopMs = MsSince(start);
  for (const int fd : idle) close(fd);
  close(asking);
  std::printf("scrape of 500 hosts beside 40 idle connections: %s in %.2f ms; "
              "stop with them and a request in flight: %.2f ms\n",
              served ? "served" : "NOT served", scrapeMs, stopMs);
}

}  // namespace
}  // namespace kestrelon

int main() {
  using namespace kestrelon;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::vector<HostRecord> hosts;
  for (int i = 0; i < kMaxHosts; ++i) hosts.push_back(LabHost(i));
  // Every host with a check of five echoes, one lost: each has its histogram.
  CheckedCollector checked(hosts);
  const std::shared_ptr<MetricsCollector>& collector = checked.collector;

  std::vector<double> expositions;
  std::size_t bytes = 0;
  for (int i = 0; i < 200; ++i) {
    const auto start = Clock::now();
    bytes = collector->Exposition().size();
    expositions.push_back(MsSince(start));
  }
  std::printf("exposition of 500 hosts: median %.2f ms, p99 %.2f ms, %zu bytes\n",
              Median(expositions), Percentile(expositions, 0.99), bytes);
  Scrapes(collector, "plain", "");
  Scrapes(collector, "gzip", "Accept-Encoding: gzip\r\n");
  IdleAndStop(collector);
  std::printf("recording a round of 500 results: %.3f ms alone, %.3f ms while scraped nonstop\n",
              RoundMs(*collector, hosts, false), RoundMs(*collector, hosts, true));
}
