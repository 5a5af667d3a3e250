#pragma once

#include <asio/awaitable.hpp>
#include <string>

#include "engine/SmtpClient.h"
#include "engine/SmtpPasswords.h"

namespace kestrelon {

// The password of account from passwords, awaited on the calling
// coroutine's executor without blocking it. No source, no password and no
// answer within the deadline each give a problem the user can act on; an
// answer that comes later, or after the wait was cancelled, is dropped.
asio::awaitable<PasswordAnswer> LookUpPassword(SmtpPasswords* passwords,
                                               const std::string& account,
                                               SmtpTimeouts::Duration within);

}  // namespace kestrelon
