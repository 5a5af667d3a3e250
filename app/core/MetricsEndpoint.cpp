/*
 * Serves GET /metrics through CivetWeb, with optional HTTP basic authentication. Scrapes keeps a
 * registry of its own holding the scrape counter, byte counter and latency summary. It serializes
 * that registry, appends the collector's Exposition text and sends the result through Respond,
 * gzipped when the client accepts it, then updates its own figures. Authorization checks the Basic
 * credentials before CivetWeb passes the request on.
 */
#include "app/core/MetricsEndpoint.h"

#include <CivetServer.h>
#include <prometheus/counter.h>
#include <prometheus/registry.h>
#include <prometheus/summary.h>
#include <prometheus/text_serializer.h>
#include <libdeflate.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "app/core/Metrics.h"

namespace kestrelon {
namespace {

// Compared in constant time, so the answer's delay tells nothing of the password.
bool SameSecret(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

// Up to the first character that is not base64, padding included.
std::string Base64Decoded(const char* text) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string decoded;
  unsigned bits = 0;
  int count = 0;
  // Each character adds six bits, and once eight or more are held the top byte is taken off. Four
  // characters give 24 bits and three bytes; fewer than eight bits left at the end are dropped.
  for (; *text; ++text) {
    const auto value = kAlphabet.find(*text);
    if (value == std::string_view::npos) break;
    bits = (bits << 6) | static_cast<unsigned>(value);
    if ((count += 6) >= 8) decoded += static_cast<char>((bits >> (count -= 8)) & 0xFF);
  }
  return decoded;
}

// libdeflate at its fastest level: zlib took longer to pack a scrape of 500
// hosts (over a megabyte of text) than to make it, and this still packs it
// more than twenty times smaller.
std::string Gzipped(const std::string& text) {
  const std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> packer(
      libdeflate_alloc_compressor(1), &libdeflate_free_compressor);
  // An empty result makes Respond send the body unpacked. A failed compression, which returns size
  // 0, ends the same way.
  if (!packer) return {};
  std::string out(libdeflate_gzip_compress_bound(packer.get(), text.size()), '\0');
  out.resize(libdeflate_gzip_compress(packer.get(), text.data(), text.size(), out.data(), out.size()));
  return out;
}

bool TakesGzip(mg_connection* conn) {
  const char* accepted = mg_get_header(conn, "Accept-Encoding");
  // Any occurrence of "gzip" in the header counts, whatever its quality value.
  return accepted && std::strstr(accepted, "gzip");
}

// The bytes sent.
std::size_t Respond(mg_connection* conn, const std::string& body) {
  mg_printf(conn, "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\n");
  const std::string gzipped = TakesGzip(conn) ? Gzipped(body) : std::string();
  const std::string& sent = gzipped.empty() ? body : gzipped;
  if (!gzipped.empty()) mg_printf(conn, "Content-Encoding: gzip\r\n");
  // The length is of what is actually sent, the packed bytes when gzipped, and that count is
  // returned for the transferred-bytes counter.
  mg_printf(conn, "Content-Length: %lu\r\n\r\n", static_cast<unsigned long>(sent.size()));
  mg_write(conn, sent.data(), sent.size());
  return sent.size();
}

}  // namespace

// GET /metrics, and the endpoint's own figures of it.
class MetricsEndpoint::Scrapes final : public CivetHandler {
 public:
  // registry_ is declared before the three references and has its own initializer, so it exists
  // when their builders register on it; the counters and summary live in that registry.
  explicit Scrapes(std::shared_ptr<MetricsCollector> collector)
      : collector_(std::move(collector)),
        bytes_(prometheus::BuildCounter()
                   .Name("exposer_transferred_bytes_total")
                   .Help("Transferred bytes to metrics services")
                   .Register(*registry_)
                   .Add({})),
        scrapes_(prometheus::BuildCounter()
                     .Name("exposer_scrapes_total")
                     .Help("Number of times metrics were scraped")
                     .Register(*registry_)
                     .Add({})),
        latencies_(prometheus::BuildSummary()
                       .Name("exposer_request_latencies")
                       .Help("Latencies of serving scrape requests, in microseconds")
                       .Register(*registry_)
                       .Add({}, prometheus::Summary::Quantiles{
                                    {0.5, 0.05}, {0.9, 0.01}, {0.99, 0.001}})) {}

  bool handleGet(CivetServer*, mg_connection* conn) override {
    const auto start = std::chrono::steady_clock::now();
    // The endpoint's own series come first, then the collector's text. The latency covers
    // collecting, packing and writing.
    const std::size_t sent = Respond(
        conn, prometheus::TextSerializer().Serialize(registry_->Collect()) + collector_->Exposition());
    latencies_.Observe(static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(
                                               std::chrono::steady_clock::now() - start)
                                               .count()));
    bytes_.Increment(static_cast<double>(sent));
    scrapes_.Increment();
    return true;
  }

 private:
  std::shared_ptr<MetricsCollector> collector_;
  std::shared_ptr<prometheus::Registry> registry_ = std::make_shared<prometheus::Registry>();
  prometheus::Counter& bytes_;
  prometheus::Counter& scrapes_;
  prometheus::Summary& latencies_;
};

// HTTP basic authentication for one user.
class MetricsEndpoint::Authorization final : public CivetAuthHandler {
 public:
  Authorization(std::string user, std::string password)
      : user_(std::move(user)), password_(std::move(password)) {}

  bool authorize(CivetServer*, mg_connection* conn) override {
    if (Allowed(mg_get_header(conn, "Authorization"))) return true;
    // The refusal is written here with a challenge, and returning false ends the request without
    // the scrape handler.
    mg_printf(conn,
              "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"Kestrelon\"\r\n"
              "Connection: close\r\nContent-Length: 0\r\n\r\n");
    return false;
  }

 private:
  // "Basic BASE64" of "USER:PASSWORD"; the password ends at a line end.
  bool Allowed(const char* header) const {
    // "Basic " may stand anywhere in the header; decoding starts just after its six characters.
    const char* basic = header ? std::strstr(header, "Basic ") : nullptr;
    if (!basic) return false;
    const std::string pair = Base64Decoded(basic + 6);
    const auto colon = pair.find(':');
    if (colon == std::string::npos) return false;
    // Without a newline, find returns npos and the count wraps to a huge value, so substr takes
    // the rest: "u:p" gives "p".
    const std::string password = pair.substr(colon + 1, pair.find('\n', colon) - colon - 1);
    // The user is everything before the first colon and must match exactly.
    return pair.compare(0, colon, user_) == 0 && SameSecret(password, password_);
  }

  std::string user_;
  std::string password_;
};

MetricsEndpoint::MetricsEndpoint(const std::string& bind,
                                 std::shared_ptr<MetricsCollector> collector,
                                 const std::string& user, const std::string& password)
    : bind_(bind), scrapes_(std::make_unique<Scrapes>(std::move(collector))) {
  // Authorization exists only with a non-empty password; otherwise every request is served.
  if (!password.empty()) authorization_ = std::make_unique<Authorization>(user, password);
  // CivetException, a std::runtime_error, when it cannot listen.
  server_ = std::make_unique<CivetServer>(
      std::vector<std::string>{"listening_ports", bind_, "num_threads", "2"});
  // The lock before the door: no scrape is ever served without the password.
  if (authorization_) server_->addAuthHandler("/metrics", authorization_.get());
  server_->addHandler("/metrics", scrapes_.get());
}

MetricsEndpoint::~MetricsEndpoint() = default;

int MetricsEndpoint::Port() const {
  const auto ports = server_->getListeningPorts();
  // 0 when no port is listening.
  return ports.empty() ? 0 : ports.front();
}

}  // namespace kestrelon
