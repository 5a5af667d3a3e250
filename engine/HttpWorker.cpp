/*
 * Runs HTTP jobs on a dedicated thread with its own io_context, registered as a service of the
 * owner's execution context. Start posts to that loop, which spawns the transfer bound to the
 * job's cancellation signal and calls done there when it ends. Stop emits the signal from the same
 * thread. Shutdown releases the work guard, stops and joins the thread, then destroys any pending
 * work.
 */
#include "engine/HttpWorker.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/co_spawn.hpp>
#include <asio/execution/context.hpp>
#include <asio/post.hpp>
#include <asio/query.hpp>

namespace kestrelon {

namespace {

constexpr int kNiceness = 10;

asio::awaitable<void> Run(std::shared_ptr<HttpJob> job) {
  // The request is moved out, so the job keeps only its reply, which is written before done runs.
  HttpRequest request = std::move(job->request);
  job->reply = co_await TransferHttp(std::move(request));
}

}  // namespace

asio::execution_context::id HttpWorker::id;

HttpWorker::HttpWorker(asio::execution_context& owner)
    : asio::execution_context::service(owner), thread_([this] {
        // Named for top -H and the like; alerts wait for a busy processor
        // rather than the checks, so a round of them holds no round up.
        pthread_setname_np(pthread_self(), "kestrelon-http");
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kNiceness);
        loop_.run();
      }) {}

HttpWorker::~HttpWorker() { shutdown(); }

HttpWorker& HttpWorker::Of(const asio::any_io_executor& executor) {
  return asio::use_service<HttpWorker>(asio::query(executor, asio::execution::context));
}

void HttpWorker::shutdown() {
  // A second call, from the destructor after the context has shut down, finds the thread joined
  // and returns.
  if (!thread_.joinable()) return;
  work_.reset();
  loop_.stop();
  thread_.join();
  loop_.DestroyPendingWork();
}

void HttpWorker::Start(std::shared_ptr<HttpJob> job, std::function<void()> done) {
  asio::post(loop_, [this, job = std::move(job), done = std::move(done)]() mutable {
    // The slot is taken before the job is moved into Run, so it is no longer reachable through
    // job.
    asio::cancellation_slot slot = job->cancel.slot();
    asio::co_spawn(loop_, Run(std::move(job)),
                   asio::bind_cancellation_slot(
                       slot, [done = std::move(done)](std::exception_ptr) { done(); }));
  });
}

void HttpWorker::Stop(std::shared_ptr<HttpJob> job) {
  // Posted so the signal is emitted on the worker's thread, the only thread allowed to use it.
  asio::post(loop_, [job = std::move(job)] { job->cancel.emit(asio::cancellation_type::terminal); });
}

}  // namespace kestrelon
