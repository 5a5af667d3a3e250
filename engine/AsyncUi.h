#pragma once

#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <memory>

#include "engine/FrameServices.h"

namespace kestrelon {

// Awaits a box shown by the user-interface thread: the check is suspended,
// not blocked, so every other check runs on meanwhile. The check resumes on
// its own executor once the box closes.
template <class Executor>
asio::awaitable<MessageBoxResult> AwaitMessageBox(FrameServices& frame, Executor executor,
                                                  MessageBoxRequest request) {
  return asio::async_initiate<decltype(asio::use_awaitable), void(MessageBoxResult)>(
      [&frame, executor](auto handler, MessageBoxRequest r) {
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        frame.ShowMessageBox(std::move(r), [shared, executor](MessageBoxResult result) {
          asio::post(executor, [shared, result]() mutable { (*shared)(result); });
        });
      },
      asio::use_awaitable, std::move(request));
}

}  // namespace kestrelon
