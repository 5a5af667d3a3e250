#include "engine/HttpClient.h"

#include <arpa/inet.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <asio/error.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/redirect_error.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <memory>
#include <optional>
#include <mutex>
#include <system_error>

#include "engine/CurlTransfer.h"
#include "engine/HttpWorker.h"
#include "engine/SmtpTls.h"

namespace kestrelon {
namespace {

// What the handshake of one connection found. The connection, and with it
// OpenSSL's context, may outlive the transfer that opened it, so the
// context holds the note too.
struct CertificateNote {
  std::string pinned;  // normalised
  std::string fingerprint;
  bool refused = false;
};
using SharedNote = std::shared_ptr<CertificateNote>;

// What one transfer gathers while it runs; curl's callbacks write into it.
struct Exchange {
  HttpRequest request;
  HttpReply reply;
  SharedNote certificate = std::make_shared<CertificateNote>();
  char error[CURL_ERROR_SIZE] = {};
};

void FreeNote(void*, void* note, CRYPTO_EX_DATA*, int, long, void*) {
  delete static_cast<SharedNote*>(note);
}

int NoteIndex() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, &FreeNote);
  return index;
}

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  HttpReply& reply = exchange->reply;
  const std::size_t bytes = size * count;
  const std::size_t room = exchange->request.limits.replyBytes - reply.body.size();
  reply.body.append(data, std::min(bytes, room));
  if (bytes <= room) return bytes;
  reply.truncated = true;
  return 0;  // enough: curl stops reading
}

// The certificate's fingerprint is kept for Test to show; a pinned one
// decides alone, whatever its authority and name, as for mail.
int OnVerify(int preverified, X509_STORE_CTX* store) {
  SSL* ssl = static_cast<SSL*>(
      X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  auto* held = static_cast<SharedNote*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), NoteIndex()));
  X509* certificate = X509_STORE_CTX_get_current_cert(store);
  if (!held || !certificate) return preverified;
  CertificateNote& note = **held;
  const bool leaf = X509_STORE_CTX_get_error_depth(store) == 0;
  if (leaf) note.fingerprint = CertificateFingerprint(certificate);
  if (note.pinned.empty()) {
    if (!preverified) note.refused = true;
    return preverified;
  }
  if (!leaf) return 1;
  const bool holds = NormalFingerprint(note.fingerprint) == note.pinned;
  if (!holds) note.refused = true;
  return holds ? 1 : 0;
}

// The system's authorities as OpenSSL finds them, so SSL_CERT_FILE and
// SSL_CERT_DIR count as they do for mail; TLS 1.2 at least whatever the
// system's configuration allows.
CURLcode OnSslContext(CURL*, void* sslContext, void* exchange) {
  auto* context = static_cast<SSL_CTX*>(sslContext);
  SSL_CTX_set_default_verify_paths(context);
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  auto* note = new SharedNote(static_cast<Exchange*>(exchange)->certificate);
  SSL_CTX_set_ex_data(context, NoteIndex(), note);
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, &OnVerify);
  return CURLE_OK;
}

struct UrlParts {
  std::string scheme;
  std::string host;
};

std::optional<UrlParts> ParseUrl(const std::string& url) {
  CURLU* handle = curl_url();
  UrlParts parts;
  char* scheme = nullptr;
  char* host = nullptr;
  const bool ok = curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
                  curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                  curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK;
  if (ok) parts = {scheme, host};
  curl_free(scheme);
  curl_free(host);
  curl_url_cleanup(handle);
  if (!ok) return std::nullopt;
  return parts;
}

// Why the request is not sent at all; empty when it may go.
std::string Refusal(const HttpRequest& request) {
  const std::optional<UrlParts> url = ParseUrl(request.url);
  if (!url || (url->scheme != "https" && url->scheme != "http"))
    return "The address is not an http:// or https:// URL: " + request.url;
  if (request.carriesSecret && url->scheme == "http" && !IsLoopbackHost(url->host))
    return "A token or password is sent over plain HTTP only to this machine: use https://";
  return {};
}

std::string Seconds(std::chrono::milliseconds time) {
  const auto count = time.count();
  return count % 1000 == 0 ? std::to_string(count / 1000) + " s" : std::to_string(count) + " ms";
}

struct HeaderList {
  explicit HeaderList(const std::vector<std::string>& headers) {
    // No wait for a "100 Continue" that a small body does not need.
    list = curl_slist_append(list, "Expect:");
    for (const std::string& header : headers) list = curl_slist_append(list, header.c_str());
  }
  ~HeaderList() { curl_slist_free_all(list); }
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  curl_slist* list = nullptr;
};

void Configure(CURL* easy, Exchange& exchange, curl_slist* headers) {
  const HttpRequest& request = exchange.request;
  const HttpLimits& limits = request.limits;
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  if (request.method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
    if (request.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "Kestrelon");
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  const bool https = request.url.rfind("https:", 0) == 0;
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, limits.redirects > 0 ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, limits.redirects);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, exchange.error);
  curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  // OnSslContext gives OpenSSL the system's authorities; curl's own copy of
  // the bundle would be read and parsed again for every push of a round.
  curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &OnSslContext);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &exchange);
  if (!exchange.certificate->pinned.empty()) {
    // The pin alone decides, in OnVerify. curl would hand such a connection
    // or its TLS session to a request with another pin or none, so it
    // takes none kept and keeps none.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
  }
}

std::string CertificateProblem(const Exchange& exchange) {
  const std::string first = exchange.certificate->pinned.empty()
                                ? "The certificate of the server is not trusted: " +
                                      std::string(exchange.error)
                                : "The certificate of the server is not the one trusted for it!";
  if (exchange.reply.fingerprint.empty()) return first;
  return first + "\n\nSHA-256 fingerprint: " + exchange.reply.fingerprint;
}

// The words the user reads for how the transfer ended.
std::string Problem(const Exchange& exchange, CURLcode result) {
  const HttpReply& reply = exchange.reply;
  const HttpLimits& limits = exchange.request.limits;
  const std::string detail = exchange.error[0] ? exchange.error : curl_easy_strerror(result);
  switch (result) {
    case CURLE_OK:
      return {};
    case CURLE_WRITE_ERROR:
      return reply.truncated ? std::string() : detail;
    case CURLE_OPERATION_TIMEDOUT:
      return reply.status == 0 ? "No answer from the server within " + Seconds(limits.total)
                               : "The reply did not end within " + Seconds(limits.total);
    case CURLE_UNSUPPORTED_PROTOCOL:
      if (reply.status >= 300 && reply.status < 400)
        return "The server redirected from HTTPS to plain HTTP, which is not followed";
      return detail;
    case CURLE_TOO_MANY_REDIRECTS:
      return "More than " + std::to_string(limits.redirects) + " redirects";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
      if (reply.certificateRefused) return CertificateProblem(exchange);
      return "The TLS handshake with the server failed: " + detail;
    case CURLE_COULDNT_RESOLVE_HOST:
      return "The server's name could not be resolved: " + detail;
    case CURLE_COULDNT_CONNECT:
      return "Could not connect to the server: " + detail;
    default:
      return detail;
  }
}

// Ends a transfer however the coroutine leaves, so curl never writes into
// an exchange that is gone.
struct StopOnExit {
  ~StopOnExit() { transfer->Stop(); }
  std::unique_ptr<CurlTransfer> transfer;
};

// The caller's side of a job on the worker: told on its own thread when the
// job is done, so it reads the reply only then.
struct Waiter {
  explicit Waiter(const asio::any_io_executor& executor) : finished(executor) {
    finished.expires_at(asio::steady_timer::time_point::max());
  }
  asio::steady_timer finished;
  bool done = false;
};

// A caller that leaves before the reply, cancelled or shut down, ends the job.
struct StopUnlessDone {
  ~StopUnlessDone() {
    if (!waiter->done) worker.Stop(job);
  }
  HttpWorker& worker;
  std::shared_ptr<HttpJob> job;
  std::shared_ptr<Waiter> waiter;
};

}  // namespace

asio::awaitable<HttpReply> SendHttp(HttpRequest request) {
  if (std::string refusal = Refusal(request); !refusal.empty()) {
    HttpReply refused;
    refused.problem = std::move(refusal);
    co_return refused;
  }
  const auto executor = co_await asio::this_coro::executor;
  auto job = std::make_shared<HttpJob>();
  job->request = std::move(request);
  const StopUnlessDone guard{HttpWorker::Of(executor), job, std::make_shared<Waiter>(executor)};
  guard.worker.Start(job, [executor, weak = std::weak_ptr<Waiter>(guard.waiter)] {
    asio::post(executor, [weak] {
      if (const auto waiter = weak.lock()) {
        waiter->done = true;
        waiter->finished.cancel();
      }
    });
  });
  asio::error_code ended;
  co_await guard.waiter->finished.async_wait(asio::redirect_error(asio::use_awaitable, ended));
  if (!guard.waiter->done) throw std::system_error(asio::error::operation_aborted);
  HttpReply reply = std::move(job->reply);
  co_return reply;
}

asio::awaitable<HttpReply> TransferHttp(HttpRequest request) {
  InitCurlOnce();
  const auto executor = co_await asio::this_coro::executor;
  auto exchange = std::make_unique<Exchange>();
  exchange->certificate->pinned = NormalFingerprint(request.pinnedFingerprint);
  exchange->request = std::move(request);
  HeaderList headers(exchange->request.headers);
  CURL* easy = curl_easy_init();
  Configure(easy, *exchange, headers.list);
  const StopOnExit stop{std::make_unique<CurlTransfer>(executor, easy)};
  stop.transfer->Start();
  asio::error_code ended;
  co_await stop.transfer->Finished().async_wait(asio::redirect_error(asio::use_awaitable, ended));
  if (!stop.transfer->Done()) throw std::system_error(asio::error::operation_aborted);
  HttpReply& reply = exchange->reply;
  reply.fingerprint = exchange->certificate->fingerprint;
  reply.certificateRefused = exchange->certificate->refused;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reply.status);
  reply.problem = Problem(*exchange, stop.transfer->Result());
  if (!reply.problem.empty()) reply.body.clear();
  co_return std::move(reply);
}

std::string HttpReply::Summary() const {
  if (!problem.empty()) return problem;
  std::string line = body.substr(0, body.find_first_of("\r\n"));
  return "HTTP " + std::to_string(status) + (line.empty() ? "" : ": " + line);
}

bool IsLoopbackHost(const std::string& host) {
  if (host == "localhost" || host == "[::1]" || host == "::1") return true;
  in_addr v4{};
  return inet_pton(AF_INET, host.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

}  // namespace kestrelon
