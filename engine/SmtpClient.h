#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/streambuf.hpp>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kestrelon {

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
// never cut off; a wait that runs out fails like a broken receive.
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
// on one executor; its operations must not overlap.
class SmtpClient {
 public:
  explicit SmtpClient(asio::any_io_executor executor, SmtpOptions options = {});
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
  // A complete reply, multi-line replies joined; false on error or time-out.
  asio::awaitable<bool> ReadReply(std::string& reply, SmtpTimeouts::Duration timeout);

  asio::ip::tcp::socket socket_;
  SmtpOptions options_;
  asio::streambuf input_;
};

}  // namespace kestrelon
