#include "engine/SmtpClient.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <array>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <optional>

#include "engine/MailText.h"
#include "engine/Resolver.h"

namespace kestrelon {
namespace {

using namespace asio::experimental::awaitable_operators;
constexpr auto kTuple = asio::experimental::as_tuple(asio::use_awaitable);

std::uint16_t SmtpServicePort() {
  servent entry{};
  servent* found = nullptr;
  char buffer[1024];
  if (getservbyname_r("smtp", "tcp", &entry, buffer, sizeof buffer, &found) == 0 && found)
    return ntohs(static_cast<std::uint16_t>(found->s_port));
  return 25;
}

// A numeric address is used as it is (inet_addr's forms, "127.1" too).
std::optional<asio::ip::address_v4> NumericAddress(const std::string& server) {
  in_addr numeric{};
  if (inet_aton(server.c_str(), &numeric) == 0) return std::nullopt;
  return asio::ip::address_v4(ntohl(numeric.s_addr));
}

}  // namespace

SmtpTimeouts SmtpTimeouts::Interactive() {
  using std::chrono::seconds;
  SmtpTimeouts t;
  t.connect = seconds(15);
  t.greeting = t.command = t.dataStart = t.dataSend = seconds(30);
  t.dataEnd = seconds(60);
  return t;
}

// The executor's first socket also sets up its event demultiplexer, which
// fails for the same reasons a socket does (no descriptors left).
SmtpClient::SmtpClient(asio::any_io_executor executor, Resolver& resolver, SmtpOptions options) try
    : socket_(std::move(executor)), resolver_(resolver), options_(options) {
  asio::error_code error;
  socket_.open(asio::ip::tcp::v4(), error);
  if (error) throw SmtpSocketError();
} catch (const std::system_error&) {
  throw SmtpSocketError();
}

SmtpClient::~SmtpClient() {
  asio::error_code ignored;
  socket_.close(ignored);
}

std::vector<std::string> SmtpClient::SplitRecipients(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t pos = 0;
  while ((pos = text.find_first_not_of(" ,;", pos)) != std::string_view::npos) {
    const std::size_t end = std::min(text.find_first_of(" ,;", pos), text.size());
    pieces.emplace_back(text.substr(pos, end - pos));
    pos = end;
  }
  return pieces;
}

asio::awaitable<std::optional<asio::ip::address_v4>> SmtpClient::LookUp(
    const std::string& server) {
  if (auto numeric = NumericAddress(server)) co_return numeric;
  if (server.empty()) co_return std::nullopt;
  asio::steady_timer deadline(socket_.get_executor(), options_.timeouts.connect);
  auto outcome = co_await (resolver_.Resolve(server) || deadline.async_wait(kTuple));
  if (outcome.index() != 0 || !std::get<0>(outcome)) co_return std::nullopt;
  co_return asio::ip::address_v4(ntohl(std::get<0>(outcome)->s_addr));
}

asio::awaitable<int> SmtpClient::Connect(std::string server) {
  const auto address = co_await LookUp(server);
  if (!address) co_return ConnectNoHostEntry;

  const std::uint16_t port = options_.port != 0 ? options_.port : SmtpServicePort();
  asio::steady_timer deadline(socket_.get_executor(), options_.timeouts.connect);
  auto outcome = co_await (socket_.async_connect({*address, port}, kTuple) ||
                           deadline.async_wait(kTuple));
  if (outcome.index() != 0 || std::get<0>(std::get<0>(outcome))) co_return ConnectFailed;

  const std::vector<Step> steps = {
      {"", "220", ConnectBadGreeting, options_.timeouts.greeting},
      {"HELO localhost\r\n", "250", ConnectBadHelo, options_.timeouts.command},
  };
  co_return co_await Exchange(steps, ConnectSendFailed, ConnectReceiveFailed);
}

asio::awaitable<int> SmtpClient::SendMail(std::string sender, std::string recipients,
                                          std::string subject, std::string message) {
  const std::vector<std::string> to = SplitRecipients(recipients);
  const SmtpTimeouts& t = options_.timeouts;
  std::vector<Step> steps;
  steps.push_back({"MAIL FROM:" + WithoutLineBreaks(sender) + "\r\n", "250", SendMailSenderRefused,
                   t.command});
  for (const std::string& recipient : to)
    steps.push_back({"RCPT TO:" + WithoutLineBreaks(recipient) + "\r\n", "250", SendMailRecipientRefused,
                     t.command});
  steps.push_back({"DATA\r\n", "354", SendMailDataRefused, t.dataStart});
  steps.push_back({BuildMailText(sender, to, subject, message), "250", SendMailMessageRefused,
                   t.dataEnd});
  co_return co_await Exchange(steps, SendMailSendFailed, SendMailReceiveFailed);
}

asio::awaitable<int> SmtpClient::Quit() {
  const std::vector<Step> steps = {{"QUIT\r\n", "221", QuitBadReply, options_.timeouts.command}};
  co_return co_await Exchange(steps, QuitSendFailed, QuitReceiveFailed);
}

asio::awaitable<int> SmtpClient::Exchange(const std::vector<Step>& steps, int sendFailed,
                                          int receiveFailed) {
  for (const Step& step : steps) {
    if (!step.command.empty()) {
      const bool sent = co_await SendAll(step.command, options_.timeouts.dataSend);
      if (!sent) co_return sendFailed;
    }
    const std::optional<SmtpReply> reply = co_await ReadReply(step.replyTimeout);
    if (!reply) co_return receiveFailed;
    if (reply->Code() != step.expectedCode) co_return step.refusedCode;
  }
  co_return 0;
}

asio::awaitable<bool> SmtpClient::SendAll(std::string_view bytes,
                                          SmtpTimeouts::Duration timeout) {
  if (broken_) co_return false;
  asio::steady_timer deadline(socket_.get_executor(), timeout);
  auto outcome = co_await (asio::async_write(socket_, asio::buffer(bytes), kTuple) ||
                           deadline.async_wait(kTuple));
  const bool sent = outcome.index() == 0 && !std::get<0>(std::get<0>(outcome));
  if (!sent) broken_ = true;
  co_return sent;
}

// The deadline is looked at before every read: a server that never stops
// talking would otherwise keep each read completing before the timer does.
asio::awaitable<std::optional<SmtpReply>> SmtpClient::ReadReply(SmtpTimeouts::Duration timeout) {
  const auto expiry = std::chrono::steady_clock::now() + timeout;
  asio::steady_timer deadline(socket_.get_executor(), expiry);
  std::array<char, 4096> buffer;
  for (;;) {
    if (auto reply = reader_.Next()) co_return reply;
    if (reader_.Failed() || ended_ || broken_ || std::chrono::steady_clock::now() >= expiry)
      co_return std::nullopt;
    auto outcome = co_await (socket_.async_read_some(asio::buffer(buffer), kTuple) ||
                             deadline.async_wait(kTuple));
    if (outcome.index() != 0) co_return std::nullopt;
    const auto [error, length] = std::get<0>(outcome);
    reader_.Feed(std::string_view(buffer.data(), length));
    if (error == asio::error::eof) {
      ended_ = true;
      if (auto reply = reader_.Next()) co_return reply;
      if (!reader_.HasPartialReply() && !reader_.Failed()) co_return SmtpReply{};
      co_return std::nullopt;
    }
    if (error) {
      broken_ = true;
      co_return std::nullopt;
    }
  }
}

}  // namespace kestrelon
