#pragma once

#include <asio/awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace kestrelon {

struct HttpLimits {
  std::chrono::milliseconds connect{10'000};
  std::chrono::milliseconds total{20'000};  // from the start to the reply's last byte
  long redirects = 3;
  std::size_t replyBytes = 64 * 1024;  // of the reply's body that is read
};

struct HttpRequest {
  std::string method = "POST";
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string body;
  // A token or password rides along: never over plain HTTP to another machine.
  bool carriesSecret = false;
  // SHA-256 of the one certificate trusted, however written; empty: the
  // system's authorities and the server's name decide.
  std::string pinnedFingerprint;
  HttpLimits limits;
};

struct HttpReply {
  long status = 0;  // 0: no reply
  std::string body;  // at most limits.replyBytes of it
  bool truncated = false;
  std::string problem;  // why there is no reply; empty when there is one
  // SHA-256 of the server's certificate ("AB:CD:..."), once one was seen, so
  // Test can offer to trust it.
  std::string fingerprint;
  bool certificateRefused = false;

  bool Succeeded() const { return problem.empty() && status >= 200 && status < 300; }
  // "HTTP 200 OK-ish: the first line of the body", or the problem.
  std::string Summary() const;
};

// Sends one request on the calling coroutine's executor, which must run on
// one thread: libcurl's sockets and timers wait in that event loop, so the
// thread never blocks. TLS 1.2 at least, verified against the system's
// authorities (SSL_CERT_FILE and SSL_CERT_DIR count) or a pinned
// certificate; redirects only as far as limits allow, never from HTTPS to
// plain HTTP. Cancellation of the awaiting coroutine ends the transfer.
asio::awaitable<HttpReply> SendHttp(HttpRequest request);

// localhost, 127.0.0.0/8 or ::1, as a URL's host is written.
bool IsLoopbackHost(const std::string& host);

}  // namespace kestrelon
