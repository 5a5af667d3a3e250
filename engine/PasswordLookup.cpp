/*
 * Races the keyring's asynchronous Find against a steady timer on the caller's executor and turns
 * whichever finishes first into a PasswordAnswer. The awaitable || operator cancels the other
 * operation once one side completes.
 */
#include "engine/PasswordLookup.h"

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>

#include "engine/AsyncUi.h"

namespace kestrelon {

asio::awaitable<PasswordAnswer> LookUpPassword(SmtpPasswords* passwords,
                                               const std::string& account,
                                               SmtpTimeouts::Duration within) {
  using namespace asio::experimental::awaitable_operators;
  // With no password source there is nothing to wait for, so the answer comes back at once with
  // kSmtpNoKeyring.
  if (!passwords) co_return PasswordAnswer{std::nullopt, kSmtpNoKeyring};
  const auto executor = co_await asio::this_coro::executor;
  asio::steady_timer deadline(executor, within);
  // The lambda holds its own copy of account, so the look-up does not rely on the caller's string
  // outliving the wait.
  auto find = [passwords, account](auto done) {
    passwords->Find(account, std::move(done));
  };
  auto outcome = co_await (AwaitUi<PasswordAnswer>(executor, std::move(find)) ||
                           deadline.async_wait(asio::experimental::as_tuple(asio::use_awaitable)));
  // Index 1 means the timer completed first, whatever its error code, and that is reported as a
  // timeout.
  if (outcome.index() != 0) co_return PasswordAnswer{std::nullopt, kSmtpPasswordTimeout};
  PasswordAnswer answer = std::get<0>(std::move(outcome));
  // A source that answered with neither a password nor a problem is read as nothing stored for the
  // account.
  if (!answer.password && answer.problem.empty()) answer.problem = kSmtpNoPassword;
  co_return answer;
}

}  // namespace kestrelon
