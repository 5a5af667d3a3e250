#pragma once

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/this_coro.hpp>
#include <string>

#include "engine/Resolver.h"
#include "engine/SmtpClient.h"

namespace kestrelon::test {

// What one mail through the client came to, and what the user was told.
struct MailOutcome {
  int connect = -1;
  int send = -1;
  int quit = -1;
  std::string problem;
};

// One mail with a non-ASCII subject from monitor@example.com to
// ops@example.com, in the order every caller uses.
inline MailOutcome SendOneMail(const std::string& server, const SmtpOptions& options,
                               const std::string& message) {
  asio::io_context io;
  Resolver resolver(io);
  MailOutcome outcome;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        SmtpClient client(co_await asio::this_coro::executor, resolver, options);
        outcome.connect = co_await client.Connect(server);
        if (outcome.connect == ConnectOk)
          outcome.send = co_await client.SendMail("monitor@example.com", "ops@example.com",
                                                  "Gr\xC3\xBC\xC3\x9F" "e", message);
        else
          outcome.problem = client.ConnectFailureText(outcome.connect);
        if (SmtpClient::NeedsQuit(outcome.connect)) outcome.quit = co_await client.Quit();
      },
      [](std::exception_ptr e) {
        if (e) std::rethrow_exception(e);
      });
  io.run();
  return outcome;
}

}  // namespace kestrelon::test
