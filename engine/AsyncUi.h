#pragma once

#include <asio/associated_cancellation_slot.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/error.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

#include "engine/FrameServices.h"

namespace kestrelon {

// Awaits an answer that the user-interface side delivers later, on any
// thread, through the callback start receives. The check is suspended, not
// blocked, so every other check runs on meanwhile, and it resumes on its own
// executor. When the check is cancelled (engine shutdown) the wait ends at
// once with operation_aborted and a later answer is dropped: the callback
// never keeps a check alive nor reaches an engine that is gone.
template <class Result, class Executor, class Start>
asio::awaitable<Result> AwaitUi(Executor executor, Start start) {
  // Held by pointer: only trivially movable things pass through the
  // coroutine machinery of async_initiate.
  auto begin = std::make_shared<Start>(std::move(start));
  return asio::async_initiate<decltype(asio::use_awaitable),
                              void(std::exception_ptr, Result)>(
      [executor, begin](auto handler) {
        using Handler = decltype(handler);
        struct Pending {
          std::mutex mutex;
          std::optional<Handler> handler;
        };
        auto pending = std::make_shared<Pending>();
        auto slot = asio::get_associated_cancellation_slot(handler);
        pending->handler.emplace(std::move(handler));
        auto complete = [pending, executor](std::exception_ptr error, Result result) {
          std::lock_guard lock(pending->mutex);
          if (!pending->handler) return;
          asio::post(executor, [h = std::move(*pending->handler), error, result]() mutable {
            std::move(h)(error, result);
          });
          pending->handler.reset();
        };
        if (slot.is_connected()) {
          slot.assign([complete](asio::cancellation_type) {
            complete(std::make_exception_ptr(std::system_error(asio::error::operation_aborted)),
                     Result{});
          });
        }
        (*begin)(std::function<void(Result)>(
            [complete](Result result) { complete(nullptr, std::move(result)); }));
      },
      asio::use_awaitable);
}

// A box shown by the user-interface thread, awaited without blocking.
template <class Executor>
asio::awaitable<MessageBoxResult> AwaitMessageBox(FrameServices& frame, Executor executor,
                                                  MessageBoxRequest request) {
  return AwaitUi<MessageBoxResult>(
      executor, [&frame, request = std::move(request)](auto done) mutable {
        frame.ShowMessageBox(std::move(request), std::move(done));
      });
}

// A file alert's start, awaited without blocking; true when it started.
template <class Executor>
asio::awaitable<bool> AwaitStartFile(FrameServices& frame, Executor executor,
                                     FileRequest request) {
  return AwaitUi<bool>(executor, [&frame, request = std::move(request)](auto done) mutable {
    frame.StartFile(std::move(request), std::move(done));
  });
}

}  // namespace kestrelon
