#pragma once

#include <asio/awaitable.hpp>
#include <optional>
#include <string>

#include "engine/HttpClient.h"
#include "engine/PushMessage.h"

namespace kestrelon {

// Sends one push to the service push names, with its secret where it has
// one, on the calling coroutine's executor. Matrix rooms are asked first
// whether they are encrypted, which a plain message cannot reach. The reply
// is the service's answer, or says why nothing was sent.
asio::awaitable<HttpReply> SendPush(PushSettings push, PushContent content,
                                    std::optional<std::string> secret,
                                    HttpLimits limits = HttpLimits{});

}  // namespace kestrelon
