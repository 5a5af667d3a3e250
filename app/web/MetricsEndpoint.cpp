/*
 * Serves /metrics and the status page through libmicrohttpd on a socket opened beforehand. The
 * constructor opens the listening socket and builds a Scrapes object that holds the collector, the
 * status page, the credentials and a prometheus-cpp registry of its own. It then starts the daemon
 * with Scrapes::Handle as its access handler. Each request passes through Answer, which filters by
 * path, then by basic authentication, then by method. Serve then sends the registry's series
 * followed by the collector's exposition, or ServePage answers from the status page, both through
 * AnswerText, which hands the body's ownership to libmicrohttpd.
 */
#include "app/web/MetricsEndpoint.h"

#include <microhttpd.h>
#include <prometheus/counter.h>
#include <prometheus/registry.h>
#include <prometheus/summary.h>
#include <prometheus/text_serializer.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

#include "app/web/Metrics.h"
#include "app/web/MetricsHttp.h"
#include "app/web/StatusPage.h"
#include "platform/ListenAddress.h"

namespace kestrelon {
namespace {

// Enough for dozens of scrapers and idle connections; one address cannot
// take them all.
constexpr unsigned kConnections = 256;
// The per-address cap is a quarter of the 256 connections, so one address can never fill the whole
// table.
constexpr unsigned kConnectionsPerAddress = 64;
// A request's line and headers must fit; a scrape's Authorization does.
constexpr std::size_t kConnectionMemory = 16 * 1024;

// An absent header comes back as an empty view, so callers parse it without a null check.
std::string_view Header(MHD_Connection* connection, const char* name) {
  const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
  return value ? value : "";
}

// An empty answer with a status and header lines (name, value, ...).
MHD_Result Answer(MHD_Connection* connection, unsigned status,
                  std::initializer_list<std::pair<const char*, const char*>> headers) {
  // A zero-length persistent buffer needs neither a copy nor a free; the answer carries only its
  // status and headers.
  MHD_Response* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
  if (!response) return MHD_NO;
  for (const auto& [name, value] : headers) MHD_add_response_header(response, name, value);
  const MHD_Result queued = MHD_queue_response(connection, status, response);
  // Destroying the response here drops only this function's reference, because the queued response
  // stays with the connection until it is sent. MHD_NO from queueing is passed up to the daemon.
  MHD_destroy_response(response);
  return queued;
}

// The body's bytes are the response's; they go with it.
MHD_Result AnswerText(MHD_Connection* connection, std::string body, bool gzipped,
                      const char* type = "text/plain; charset=utf-8",
                      std::initializer_list<std::pair<const char*, const char*>> headers = {}) {
  // The body moves to the heap so the response can point at its bytes without copying them; the
  // free callback deletes the string once libmicrohttpd is done with it.
  auto* owned = new std::string(std::move(body));
  MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
      owned->size(), owned->data(), [](void* text) { delete static_cast<std::string*>(text); },
      owned);
  // When the response was not made, the callback will never run, so the string is freed here.
  if (!response) {
    delete owned;
    return MHD_NO;
  }
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type);
  // The flag only labels the body; the caller must already have compressed it.
  if (gzipped) MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_ENCODING, "gzip");
  for (const auto& [name, value] : headers) MHD_add_response_header(response, name, value);
  const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, response);
  MHD_destroy_response(response);
  return queued;
}

}  // namespace

// Answers /metrics, and keeps the endpoint's own figures of it.
class MetricsEndpoint::Scrapes final {
 public:
  // Member order matters here. collector_ is declared before page_, which is built from it, and
  // registry_ is declared before the three series registered into it. The summary keeps the
  // quantiles 0.5, 0.9 and 0.99 with allowed errors of 0.05, 0.01 and 0.001.
  Scrapes(std::shared_ptr<MetricsCollector> collector, std::string user, std::string password)
      : collector_(std::move(collector)),
        page_(*collector_),
        user_(std::move(user)),
        password_(std::move(password)),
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

  // This is libmicrohttpd's access-handler signature: self is the Scrapes given to the daemon, and
  // the version, upload data, its size and the per-connection pointer go unused.
  static MHD_Result Handle(void* self, MHD_Connection* connection, const char* url,
                           const char* method, const char*, const char*, std::size_t*, void**) {
    return static_cast<Scrapes*>(self)->Answer(connection, url, method);
  }

 private:
  // The lock before the door: nothing about /metrics or the status page is
  // told without the password.
  MHD_Result Answer(MHD_Connection* connection, std::string_view url, std::string_view method) {
    // Unknown paths get 404 before any credentials are looked at.
    const bool metrics = url == "/metrics";
    if (!metrics && !StatusPage::Serves(url))
      return kestrelon::Answer(connection, MHD_HTTP_NOT_FOUND, {});
    // An empty password turns authentication off. Otherwise a missing or wrong Authorization
    // header gets 401 with a Basic challenge, and the connection is closed rather than kept alive.
    if (!password_.empty() && !BasicAuthorizes(Header(connection, MHD_HTTP_HEADER_AUTHORIZATION),
                                               user_, password_))
      return kestrelon::Answer(connection, MHD_HTTP_UNAUTHORIZED,
                               {{MHD_HTTP_HEADER_WWW_AUTHENTICATE, "Basic realm=\"Kestrelon\""},
                                {MHD_HTTP_HEADER_CONNECTION, "close"}});
    // The method is checked only after authorization, so an unauthorized POST gets 401, while an
    // authorized one gets 405 with an Allow header.
    const bool get = method == MHD_HTTP_METHOD_GET;
    if (get || method == MHD_HTTP_METHOD_HEAD)
      return metrics ? Serve(connection, get) : ServePage(connection, url);
    return kestrelon::Answer(connection, MHD_HTTP_METHOD_NOT_ALLOWED,
                             {{MHD_HTTP_HEADER_ALLOW, "GET, HEAD"}});
  }

  // A HEAD gets the same header lines as a GET; only a GET counts as a scrape.
  MHD_Result Serve(MHD_Connection* connection, bool counted) {
    // The measured latency covers serializing, compressing and queueing the answer, not sending
    // it.
    const auto start = std::chrono::steady_clock::now();
    // The endpoint's own series come first, then the collector's, both made anew at every scrape;
    // the counters read here do not yet include this scrape.
    std::string body =
        prometheus::TextSerializer().Serialize(registry_->Collect()) + collector_->Exposition();
    // When compression fails, Gzipped returns an empty string and the plain body goes out without
    // Content-Encoding.
    std::string gzipped = AcceptsGzip(Header(connection, MHD_HTTP_HEADER_ACCEPT_ENCODING))
                              ? Gzipped(body)
                              : std::string();
    const bool packed = !gzipped.empty();
    // The size is taken before the move below empties the strings. When packed it is the
    // compressed size: a 1 MB body sent as 50 kB adds 50 kB.
    const std::size_t sent = packed ? gzipped.size() : body.size();
    const MHD_Result queued = AnswerText(connection, packed ? std::move(gzipped) : std::move(body), packed);
    // A HEAD answer is built in full so its header lines match a GET's, but it leaves the counters
    // and the summary unchanged.
    if (!counted) return queued;
    latencies_.Observe(static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(
                                               std::chrono::steady_clock::now() - start)
                                               .count()));
    bytes_.Increment(static_cast<double>(sent));
    scrapes_.Increment();
    return queued;
  }

  // The page's answers are no scrapes: they leave the endpoint's own series alone.
  MHD_Result ServePage(MHD_Connection* connection, std::string_view url) {
    // The page picks its own content type and compression, given only whether the client takes
    // gzip.
    WebFile file =
        page_.Answer(url, AcceptsGzip(Header(connection, MHD_HTTP_HEADER_ACCEPT_ENCODING)));
    // Only the page's answers carry these security headers and no-cache; scrapes do not.
    return AnswerText(connection, std::move(file.body), file.gzipped, file.type,
                      {{"Content-Security-Policy", StatusPage::kContentSecurityPolicy},
                       {"X-Content-Type-Options", "nosniff"},
                       {"Referrer-Policy", "no-referrer"},
                       {MHD_HTTP_HEADER_CACHE_CONTROL, "no-cache"}});
  }

  std::shared_ptr<MetricsCollector> collector_;
  StatusPage page_;
  std::string user_;
  std::string password_;
  // A registry of its own, holding just the three exposer_ series.
  std::shared_ptr<prometheus::Registry> registry_ = std::make_shared<prometheus::Registry>();
  prometheus::Counter& bytes_;
  prometheus::Counter& scrapes_;
  prometheus::Summary& latencies_;
};

MetricsEndpoint::MetricsEndpoint(const std::string& bind,
                                 std::shared_ptr<MetricsCollector> collector,
                                 const std::string& user, const std::string& password)
    : bind_(bind), scrapes_(std::make_unique<Scrapes>(std::move(collector), user, password)) {
  // Our own socket: the system's reason when it cannot be had, IPv6 alike.
  const Result<int> opened = OpenListenSocket(bind_);
  // Nothing is open yet when this throws, and the socket's own reason becomes the message.
  if (!opened) throw std::runtime_error(opened.Error());
  const int listening = *opened;
  // The port is read back from the bound socket rather than parsed from bind.
  port_ = BoundPort(listening);
  // The port argument is 0 because the daemon takes the given socket. MHD_USE_ITC lets
  // MHD_stop_daemon wake the internal thread at once, and kIdleSeconds drops a connection after
  // five silent seconds.
  server_ = MHD_start_daemon(
      MHD_USE_AUTO_INTERNAL_THREAD | MHD_USE_ITC, 0, nullptr, nullptr, &Scrapes::Handle,
      scrapes_.get(), MHD_OPTION_LISTEN_SOCKET, listening, MHD_OPTION_CONNECTION_LIMIT,
      kConnections, MHD_OPTION_PER_IP_CONNECTION_LIMIT, kConnectionsPerAddress,
      MHD_OPTION_CONNECTION_TIMEOUT, kIdleSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
      kConnectionMemory, MHD_OPTION_END);
  // The server owns the socket from here on, and closes it when it fails too.
  if (!server_) throw std::runtime_error("the HTTP server did not start");
}

// This body runs before the members are destroyed, so the daemon's thread stops while scrapes_,
// its handler's object, still exists.
MetricsEndpoint::~MetricsEndpoint() { MHD_stop_daemon(server_); }

}  // namespace kestrelon
