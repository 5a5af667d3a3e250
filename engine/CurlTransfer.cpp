#include "engine/CurlTransfer.h"

#include <poll.h>

#include <asio/execution/context.hpp>
#include <asio/post.hpp>
#include <asio/query.hpp>
#include <chrono>
#include <utility>

namespace kestrelon {

asio::execution_context::id CurlMulti::id;

CurlMulti::CurlMulti(asio::execution_context& context)
    : asio::execution_context::service(context), multi_(curl_multi_init()) {
  curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlMulti::OnSocket);
  curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlMulti::OnTimer);
  curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
  curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, kConnectionsPerServer);
}

// curl closes the kept connections here and says so through OnSocket
// first, which lets go of each without closing it.
CurlMulti::~CurlMulti() { curl_multi_cleanup(std::exchange(multi_, nullptr)); }

void CurlMulti::shutdown() {
  for (auto& [socket, watch] : watches_) watch->descriptor.release();
  watches_.clear();
  wake_.reset();
  executor_.reset();
}

CurlMulti& CurlMulti::Of(const asio::any_io_executor& executor) {
  auto& multi = asio::use_service<CurlMulti>(asio::query(executor, asio::execution::context));
  if (!multi.executor_) {
    multi.executor_ = executor;
    multi.wake_.emplace(executor);
  }
  return multi;
}

void CurlMulti::Add(CurlTransfer& transfer) {
  curl_easy_setopt(transfer.easy_, CURLOPT_PRIVATE, &transfer);
  curl_multi_add_handle(multi_, transfer.easy_);
}

void CurlMulti::Remove(CurlTransfer& transfer) {
  if (multi_) curl_multi_remove_handle(multi_, transfer.easy_);
}

int CurlMulti::OnSocket(CURL*, curl_socket_t socket, int what, void* self, void*) {
  static_cast<CurlMulti*>(self)->WatchSocket(socket, what);
  return 0;
}

// curl must not be called from inside its own callback: the wake comes
// through the loop even when it is due at once. The loop's handlers never
// outlive this service, so they may hold it by address.
int CurlMulti::OnTimer(CURLM*, long milliseconds, void* self) {
  auto* multi = static_cast<CurlMulti*>(self);
  if (!multi->wake_) return 0;  // the loop is shut down
  if (milliseconds < 0) {
    multi->wake_->cancel();
    return 0;
  }
  multi->wake_->expires_after(std::chrono::milliseconds(milliseconds));
  multi->wake_->async_wait([multi](const asio::error_code& error) {
    if (!error) multi->Act(CURL_SOCKET_TIMEOUT, 0);
  });
  return 0;
}

// The socket is curl's: it is watched, never closed here.
void CurlMulti::WatchSocket(curl_socket_t socket, int what) {
  if (!executor_) return;  // the loop is shut down
  auto found = watches_.find(socket);
  if (what == CURL_POLL_REMOVE) {
    if (found == watches_.end()) return;
    found->second->descriptor.release();
    watches_.erase(found);
    return;
  }
  if (found == watches_.end()) {
    auto watch = std::make_shared<Watch>(*executor_);
    asio::error_code ignored;
    watch->descriptor.assign(socket, ignored);
    found = watches_.emplace(socket, std::move(watch)).first;
  }
  found->second->wanted = what;
  Arm(found->second, socket);
}

// A wait that is no longer wanted when it ends is dropped; one released
// with its socket ends as aborted and is not renewed. Asio's reactor reports
// edges, curl wants levels: a socket that is ready already, because curl left
// bytes unread, is acted on without waiting for an edge that will not come.
void CurlMulti::Arm(const std::shared_ptr<Watch>& watch, curl_socket_t socket) {
  const auto wait = [&](bool Watch::*pending, int poll, int select, short ready,
                        asio::posix::descriptor_base::wait_type type) {
    if (!(watch->wanted & poll) || (*watch).*pending) return;
    (*watch).*pending = true;
    auto done = [this, watch, socket, pending, poll, select](const asio::error_code& error) {
      (*watch).*pending = false;
      if (!watch->descriptor.is_open()) return;
      if (!error && (watch->wanted & poll)) Act(socket, select);
      if (watch->descriptor.is_open()) Arm(watch, socket);
    };
    pollfd now{socket, ready, 0};
    if (::poll(&now, 1, 0) > 0)
      asio::post(*executor_, [done = std::move(done)]() mutable { done(asio::error_code()); });
    else
      watch->descriptor.async_wait(type, std::move(done));
  };
  wait(&Watch::reading, CURL_POLL_IN, CURL_CSELECT_IN, POLLIN,
       asio::posix::descriptor_base::wait_read);
  wait(&Watch::writing, CURL_POLL_OUT, CURL_CSELECT_OUT, POLLOUT,
       asio::posix::descriptor_base::wait_write);
}

void CurlMulti::Act(curl_socket_t socket, int events) {
  int running = 0;
  curl_multi_socket_action(multi_, socket, events, &running);
  CollectDone();
}

// A finished transfer leaves the multi at once, so its connection goes to
// the next one queued for it.
void CurlMulti::CollectDone() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    CurlTransfer* transfer = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
    const CURLcode result = message->data.result;
    curl_multi_remove_handle(multi_, message->easy_handle);
    if (transfer) transfer->Finish(result);
  }
}

CurlTransfer::CurlTransfer(asio::any_io_executor executor, CURL* easy)
    : multi_(CurlMulti::Of(executor)), easy_(easy), finished_(executor) {
  finished_.expires_at(asio::steady_timer::time_point::max());
}

CurlTransfer::~CurlTransfer() { Stop(); }

void CurlTransfer::Start() {
  multi_.Add(*this);
  added_ = true;
}

void CurlTransfer::Stop() {
  if (!easy_) return;
  if (std::exchange(added_, false)) multi_.Remove(*this);
  curl_easy_cleanup(std::exchange(easy_, nullptr));
}

void CurlTransfer::Finish(CURLcode result) {
  added_ = false;
  result_ = result;
  done_ = true;
  finished_.cancel();
}

}  // namespace kestrelon
