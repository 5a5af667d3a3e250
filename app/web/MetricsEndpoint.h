#pragma once

#include <memory>
#include <string>

struct MHD_Daemon;

namespace kestrelon {

class MetricsCollector;

// The HTTP endpoint /metrics (GET and HEAD), and the status page beside it
// (StatusPage.h), with HTTP basic authentication when a password is given:
// then only that user with that password is served. It answers as prometheus-cpp's exposer did: its own series first
// (exposer_scrapes_total, exposer_transferred_bytes_total,
// exposer_request_latencies), then the collector's; gzip for a scraper that
// takes it. One event-driven thread serves every connection, so connections
// that idle or trickle hold no scrape up; each is bounded in memory and
// dropped after a few seconds without a byte.
class MetricsEndpoint {
 public:
  // bind as ListenBindAddress gives it ("127.0.0.1:9917", "[::1]:9917").
  // Throws std::runtime_error with the reason when it cannot listen there.
  MetricsEndpoint(const std::string& bind, std::shared_ptr<MetricsCollector> collector,
                  const std::string& user = {}, const std::string& password = {});
  // Stops at once: open connections are closed, a scrape being made ends first.
  ~MetricsEndpoint();
  const std::string& Bind() const { return bind_; }
  int Port() const { return port_; }

  // An idle connection is dropped after this many seconds.
  static constexpr unsigned kIdleSeconds = 5;

 private:
  class Scrapes;

  std::string bind_;
  int port_ = 0;
  std::unique_ptr<Scrapes> scrapes_;
  MHD_Daemon* server_ = nullptr;  // stopped first, while its handler is still there
};

}  // namespace kestrelon
