#pragma once

#include <memory>
#include <string>

class CivetServer;

namespace kestrelon {

class MetricsCollector;

// The HTTP endpoint /metrics, with HTTP basic authentication when a password
// is given: then only that user with that password is served. It answers as
// prometheus-cpp's exposer did: its own series first (exposer_scrapes_total,
// exposer_transferred_bytes_total, exposer_request_latencies), then the
// collector's; gzip for a scraper that takes it.
class MetricsEndpoint {
 public:
  // bind as ListenBindAddress gives it ("127.0.0.1:9917"). Throws
  // std::runtime_error with the reason when it cannot listen there.
  MetricsEndpoint(const std::string& bind, std::shared_ptr<MetricsCollector> collector,
                  const std::string& user = {}, const std::string& password = {});
  ~MetricsEndpoint();
  const std::string& Bind() const { return bind_; }
  int Port() const;

 private:
  class Scrapes;
  class Authorization;

  std::string bind_;
  std::unique_ptr<Scrapes> scrapes_;
  std::unique_ptr<Authorization> authorization_;
  std::unique_ptr<CivetServer> server_;  // goes first, while its handlers are still there
};

}  // namespace kestrelon
