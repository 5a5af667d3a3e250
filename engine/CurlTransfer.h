#pragma once

#include <curl/curl.h>

#include <asio/any_io_executor.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/steady_timer.hpp>
#include <map>
#include <memory>

namespace kestrelon {

// One libcurl transfer driven by an Asio event loop: curl says which
// sockets to watch and when to wake it, and the loop does the waiting, so
// no thread ever blocks in curl. Everything runs on the executor's one thread.
class CurlTransfer : public std::enable_shared_from_this<CurlTransfer> {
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
  // Ends it at once and lets go of its sockets.
  void Stop();

 private:
  struct Watch {
    explicit Watch(const asio::any_io_executor& executor) : descriptor(executor) {}
    asio::posix::stream_descriptor descriptor;
    int wanted = 0;  // CURL_POLL_IN / _OUT / _INOUT
    bool reading = false;
    bool writing = false;
  };

  static int OnSocket(CURL* easy, curl_socket_t socket, int what, void* self, void*);
  static int OnTimer(CURLM* multi, long milliseconds, void* self);
  void WatchSocket(curl_socket_t socket, int what);
  void Arm(const std::shared_ptr<Watch>& watch, curl_socket_t socket);
  void Act(curl_socket_t socket, int events);
  void CollectDone();

  asio::any_io_executor executor_;
  CURLM* multi_ = nullptr;
  CURL* easy_ = nullptr;
  asio::steady_timer wake_;
  asio::steady_timer finished_;
  std::map<curl_socket_t, std::shared_ptr<Watch>> watches_;
  bool done_ = false;
  CURLcode result_ = CURLE_OK;
};

}  // namespace kestrelon
