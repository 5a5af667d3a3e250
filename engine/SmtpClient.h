#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/SmtpReply.h"

namespace kestrelon {

class Resolver;

// Results of the three steps of one mail; 0 is success throughout.
enum ConnectResult : int {
  ConnectOk = 0,
  ConnectNoHostEntry = 1,
  ConnectFailed = 2,
  ConnectSendFailed = 3,
  ConnectReceiveFailed = 4,
  ConnectBadGreeting = 5,
  ConnectBadHelo = 6,
};
enum SendMailResult : int {
  SendMailOk = 0,
  SendMailSendFailed = 1,
  SendMailReceiveFailed = 2,
  SendMailSenderRefused = 3,
  SendMailRecipientRefused = 4,
  SendMailDataRefused = 5,
  SendMailMessageRefused = 6,
};
enum QuitResult : int {
  QuitOk = 0,
  QuitSendFailed = 1,
  QuitReceiveFailed = 2,
  QuitBadReply = 3,
};

// What the alert and the Test tell the user when a mail goes wrong.
inline constexpr const char* kSmtpConnectError = "Error occurred during connect to the SMTP server!";
inline constexpr const char* kSmtpSendError = "Error occurred during send e-mail!";
inline constexpr const char* kSmtpDisconnectError =
    "Error occurred during disconnect from SMTP Server!";
inline constexpr const char* kSmtpSocketError = "Unable to create the socket!";
inline constexpr const char* kSmtpUnknownError = "Unknown error occurred while sending e-mail!";

// How long each wait of the dialogue may take. The defaults are the
// server-side limits of RFC 5321 4.5.3.2, so a slow but working server is
// never cut off; a wait that runs out fails like a broken receive, however
// busily the server talks meanwhile. connect also bounds the name look-up.
struct SmtpTimeouts {
  using Duration = std::chrono::steady_clock::duration;
  Duration connect = std::chrono::minutes(2);
  Duration greeting = std::chrono::minutes(5);
  Duration command = std::chrono::minutes(5);  // HELO, MAIL, RCPT, QUIT
  Duration dataStart = std::chrono::minutes(2);
  Duration dataSend = std::chrono::minutes(3);
  Duration dataEnd = std::chrono::minutes(10);

  // For a Test the user sits and waits for.
  static SmtpTimeouts Interactive();
};

struct SmtpOptions {
  std::uint16_t port = 0;  // 0: the "smtp" service entry, else 25
  SmtpTimeouts timeouts;
};

// The socket could not be created; callers say "Unable to create the socket!".
class SmtpSocketError : public std::runtime_error {
 public:
  SmtpSocketError() : std::runtime_error(kSmtpSocketError) {}
  int code() const { return 1; }
};

// One mail over plain SMTP: Connect, SendMail (only after Connect gave 0),
// Quit (unless Connect gave 1 or 2). Each object serves one mail and lives
// on one executor; its operations must not overlap. A server name is looked
// up through resolver, whose look-ups shutdown can leave behind.
class SmtpClient {
 public:
  SmtpClient(asio::any_io_executor executor, Resolver& resolver, SmtpOptions options = {});
  virtual ~SmtpClient();
  SmtpClient(const SmtpClient&) = delete;
  SmtpClient& operator=(const SmtpClient&) = delete;

  asio::awaitable<int> Connect(std::string server);
  asio::awaitable<int> SendMail(std::string sender, std::string recipients, std::string subject,
                                std::string message);
  asio::awaitable<int> Quit();

  // The recipient text split at blanks, commas and semicolons.
  static std::vector<std::string> SplitRecipients(std::string_view text);

 private:
  struct Step {
    std::string command;  // empty: only wait for the reply
    std::string_view expectedCode;
    int refusedCode;
    SmtpTimeouts::Duration replyTimeout;
  };
  // Runs steps in order; the first failure ends them with its code.
  asio::awaitable<int> Exchange(const std::vector<Step>& steps, int sendFailed, int receiveFailed);
  asio::awaitable<bool> SendAll(std::string_view bytes, SmtpTimeouts::Duration timeout);
  // The next complete reply. A connection closed before any byte of it gives
  // an empty reply, which matches no code; a broken connection, a reply cut
  // short or too long, a wait past its deadline and any read after the end
  // of the stream give nothing.
  asio::awaitable<std::optional<SmtpReply>> ReadReply(SmtpTimeouts::Duration timeout);
  asio::awaitable<std::optional<asio::ip::address_v4>> LookUp(const std::string& server);

  asio::ip::tcp::socket socket_;
  Resolver& resolver_;
  SmtpOptions options_;
  SmtpReplyReader reader_;
  bool ended_ = false;   // the server closed its side
  bool broken_ = false;  // a read or write failed: no later one can succeed
};

}  // namespace kestrelon
