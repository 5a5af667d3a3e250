#pragma once

#include <curl/curl.h>

#include <asio/any_io_executor.hpp>
#include <asio/execution_context.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/steady_timer.hpp>
#include <map>
#include <memory>
#include <optional>

namespace kestrelon {

class CurlTransfer;

// The one libcurl multi handle of an event loop, made at its first transfer
// and kept as long as the loop: its transfers share connections and TLS
// sessions, so a round of alerts to one server makes a few handshakes rather
// than one each, and at most kConnectionsPerServer are open to a server at
// once while the other transfers queue for them. curl says which sockets to
// watch and when to wake it, the loop does the waiting, so no thread ever
// blocks in curl. Everything runs on the loop's one thread.
class CurlMulti : public asio::execution_context::service {
 public:
  static asio::execution_context::id id;
  static constexpr long kConnectionsPerServer = 4;

  explicit CurlMulti(asio::execution_context& context);
  ~CurlMulti() override;
  CurlMulti(const CurlMulti&) = delete;
  CurlMulti& operator=(const CurlMulti&) = delete;

  static CurlMulti& Of(const asio::any_io_executor& executor);

  void Add(CurlTransfer& transfer);
  void Remove(CurlTransfer& transfer);

 private:
  struct Watch {
    explicit Watch(const asio::any_io_executor& executor) : descriptor(executor) {}
    asio::posix::stream_descriptor descriptor;
    int wanted = 0;  // CURL_POLL_IN / _OUT / _INOUT
    bool reading = false;
    bool writing = false;
  };

  // The loop's timers and descriptors go before the services they live in;
  // the handle stays to the destructor, since pending transfers are
  // destroyed later in the loop's shutdown and still leave it.
  void shutdown() override;
  static int OnSocket(CURL* easy, curl_socket_t socket, int what, void* self, void*);
  static int OnTimer(CURLM* multi, long milliseconds, void* self);
  void WatchSocket(curl_socket_t socket, int what);
  void Arm(const std::shared_ptr<Watch>& watch, curl_socket_t socket);
  void Act(curl_socket_t socket, int events);
  void CollectDone();

  std::optional<asio::any_io_executor> executor_;
  CURLM* multi_ = nullptr;
  std::optional<asio::steady_timer> wake_;
  std::map<curl_socket_t, std::shared_ptr<Watch>> watches_;
};

// One request's easy handle in its loop's CurlMulti.
class CurlTransfer {
 public:
  // Takes the easy handle, set up but not started.
  CurlTransfer(asio::any_io_executor executor, CURL* easy);
  ~CurlTransfer();
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  CURL* Easy() const { return easy_; }
  // Starts it; Finished() is signalled once it ends, cancelling its wait.
  void Start();
  asio::steady_timer& Finished() { return finished_; }
  bool Done() const { return done_; }
  CURLcode Result() const { return result_; }
  // Ends it at once; its connection is closed or kept for another.
  void Stop();

 private:
  friend class CurlMulti;
  void Finish(CURLcode result);

  CurlMulti& multi_;
  CURL* easy_ = nullptr;
  asio::steady_timer finished_;
  bool added_ = false;
  bool done_ = false;
  CURLcode result_ = CURLE_OK;
};

}  // namespace kestrelon
