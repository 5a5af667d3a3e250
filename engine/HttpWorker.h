#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/execution_context.hpp>
#include <asio/io_context.hpp>
#include <functional>
#include <memory>
#include <thread>

#include "engine/HttpClient.h"

namespace kestrelon {

// One request handed to the worker and its reply handed back: the reply is
// written on the worker's thread before it says the job is done.
struct HttpJob {
  HttpRequest request;
  HttpReply reply;
  asio::cancellation_signal cancel;  // the worker's thread only
};

// The thread an event loop's HTTP requests run on, made at its first
// request and joined when the loop shuts down: TLS handshakes and curl's
// work for a round of alerts never take the loop's own thread, so the
// checks it runs meanwhile are not held up.
class HttpWorker : public asio::execution_context::service {
 public:
  static asio::execution_context::id id;

  explicit HttpWorker(asio::execution_context& owner);
  ~HttpWorker() override;
  HttpWorker(const HttpWorker&) = delete;
  HttpWorker& operator=(const HttpWorker&) = delete;

  static HttpWorker& Of(const asio::any_io_executor& executor);

  // Runs the job on the worker; done() is called there once it has ended.
  void Start(std::shared_ptr<HttpJob> job, std::function<void()> done);
  // Ends a job that is no longer awaited; its done() still comes.
  void Stop(std::shared_ptr<HttpJob> job);

 private:
  class Loop : public asio::io_context {
   public:
    void DestroyPendingWork() { shutdown(); }
  };

  // Requests still running are dropped here, while the owner's loop still
  // holds what their callers refer to.
  void shutdown() override;

  Loop loop_;
  asio::executor_work_guard<asio::io_context::executor_type> work_{loop_.get_executor()};
  std::thread thread_;
};

// Sends the request on the calling thread's loop, which must be one
// thread; HttpWorker's jobs run here.
asio::awaitable<HttpReply> TransferHttp(HttpRequest request);

}  // namespace kestrelon
