#include "engine/CurlTransfer.h"

#include <poll.h>

#include <asio/post.hpp>
#include <chrono>

namespace kestrelon {

CurlTransfer::CurlTransfer(asio::any_io_executor executor, CURL* easy)
    : executor_(executor), multi_(curl_multi_init()), easy_(easy), wake_(executor),
      finished_(executor) {
  finished_.expires_at(asio::steady_timer::time_point::max());
  curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlTransfer::OnSocket);
  curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlTransfer::OnTimer);
  curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
}

CurlTransfer::~CurlTransfer() { Stop(); }

void CurlTransfer::Start() { curl_multi_add_handle(multi_, easy_); }

// curl closes its sockets here and says so through OnSocket first, which
// lets go of each without closing it.
void CurlTransfer::Stop() {
  if (easy_) {
    if (multi_) curl_multi_remove_handle(multi_, easy_);
    curl_easy_cleanup(std::exchange(easy_, nullptr));
  }
  if (multi_) curl_multi_cleanup(std::exchange(multi_, nullptr));
  for (auto& [socket, watch] : watches_) watch->descriptor.release();
  watches_.clear();
  wake_.cancel();
}

int CurlTransfer::OnSocket(CURL*, curl_socket_t socket, int what, void* self, void*) {
  static_cast<CurlTransfer*>(self)->WatchSocket(socket, what);
  return 0;
}

// curl must not be called from inside its own callback: the wake comes
// through the loop even when it is due at once.
int CurlTransfer::OnTimer(CURLM*, long milliseconds, void* self) {
  auto* transfer = static_cast<CurlTransfer*>(self);
  if (milliseconds < 0) {
    transfer->wake_.cancel();
    return 0;
  }
  transfer->wake_.expires_after(std::chrono::milliseconds(milliseconds));
  transfer->wake_.async_wait([weak = transfer->weak_from_this()](const asio::error_code& error) {
    if (auto alive = weak.lock(); alive && !error) alive->Act(CURL_SOCKET_TIMEOUT, 0);
  });
  return 0;
}

// The socket is curl's: it is watched, never closed here.
void CurlTransfer::WatchSocket(curl_socket_t socket, int what) {
  auto found = watches_.find(socket);
  if (what == CURL_POLL_REMOVE) {
    if (found == watches_.end()) return;
    found->second->descriptor.release();
    watches_.erase(found);
    return;
  }
  if (found == watches_.end()) {
    auto watch = std::make_shared<Watch>(executor_);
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
void CurlTransfer::Arm(const std::shared_ptr<Watch>& watch, curl_socket_t socket) {
  const auto wait = [&](bool Watch::*pending, int poll, int select, short ready,
                        asio::posix::descriptor_base::wait_type type) {
    if (!(watch->wanted & poll) || (*watch).*pending) return;
    (*watch).*pending = true;
    auto done = [weak = weak_from_this(), watch, socket, pending, poll,
                 select](const asio::error_code& error) {
      (*watch).*pending = false;
      auto alive = weak.lock();
      if (!alive || !watch->descriptor.is_open()) return;
      if (!error && (watch->wanted & poll)) alive->Act(socket, select);
      if (watch->descriptor.is_open()) alive->Arm(watch, socket);
    };
    pollfd now{socket, ready, 0};
    if (::poll(&now, 1, 0) > 0)
      asio::post(executor_, [done = std::move(done)]() mutable { done(asio::error_code()); });
    else
      watch->descriptor.async_wait(type, std::move(done));
  };
  wait(&Watch::reading, CURL_POLL_IN, CURL_CSELECT_IN, POLLIN,
       asio::posix::descriptor_base::wait_read);
  wait(&Watch::writing, CURL_POLL_OUT, CURL_CSELECT_OUT, POLLOUT,
       asio::posix::descriptor_base::wait_write);
}

void CurlTransfer::Act(curl_socket_t socket, int events) {
  if (!multi_) return;
  int running = 0;
  curl_multi_socket_action(multi_, socket, events, &running);
  CollectDone();
}

void CurlTransfer::CollectDone() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    result_ = message->data.result;
    done_ = true;
    finished_.cancel();
  }
}

}  // namespace kestrelon
