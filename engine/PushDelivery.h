#pragma once

#include <asio/awaitable.hpp>
#include <chrono>

#include "engine/HttpClient.h"
#include "engine/PushMessage.h"
#include "engine/SmtpPasswords.h"

namespace kestrelon {

// One push as an alert or Test sends it: the token or password of its
// account looked up afresh in passwords (so a changed one counts from the
// next push on), then sent. Where the service needs a secret and none can be
// had, nothing is sent and the reply says why.
asio::awaitable<HttpReply> DeliverPush(SmtpPasswords* passwords, PushSettings push,
                                       PushContent content,
                                       std::chrono::milliseconds lookUpWithin,
                                       HttpLimits limits = HttpLimits{});

}  // namespace kestrelon
