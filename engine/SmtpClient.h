#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/SmtpReply.h"
#include "engine/SmtpSignIn.h"
#include "engine/SmtpTls.h"
#include "model/HostRecord.h"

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
  ConnectNoStartTls = 7,  // STARTTLS asked for and not offered or refused
  ConnectTlsFailed = 8,   // the handshake or the certificate check failed
  ConnectAuthRefused = 9,     // the server refused the user name or password
  ConnectNoAuthMethod = 10,   // neither AUTH PLAIN nor AUTH LOGIN offered
  ConnectNoPassword = 11,     // signing in without a password to sign in with
  ConnectPlainSignIn = 12,    // credentials would have gone unencrypted
  ConnectAuthFailed = 13,     // the sign-in refused for another reason than 535
  ConnectStartTlsInjected = 14,  // more came after STARTTLS's go-ahead, before the handshake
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
inline constexpr const char* kSmtpNoStartTls =
    "The SMTP server does not offer STARTTLS, so nothing was sent to it unencrypted!";
inline constexpr const char* kSmtpStartTlsInjected =
    "The SMTP server sent more than its go-ahead to STARTTLS before the encryption began: "
    "someone on the way may be tampering with the connection, so it was closed and nothing "
    "was sent!";
inline constexpr const char* kSmtpAuthRefused =
    "The SMTP server refused the user name or password!";
inline constexpr const char* kSmtpAuthFailed = "The SMTP server did not accept the sign-in!";
inline constexpr const char* kSmtpNoAuthMethod =
    "The SMTP server offers no sign-in method Kestrelon can use (AUTH PLAIN or AUTH LOGIN)!";
inline constexpr const char* kSmtpNoPassword =
    "No password is stored for signing in to the SMTP server!";
inline constexpr const char* kSmtpNoKeyring =
    "No keyring is reachable, so the password for signing in to the SMTP server could not be "
    "read!";
inline constexpr const char* kSmtpPasswordTimeout =
    "The keyring did not answer in time, so the password for signing in to the SMTP server "
    "could not be read!";
inline constexpr const char* kSmtpPlainSignIn =
    "The connection to the SMTP server is not encrypted, so the user name and password were "
    "not sent! Choose STARTTLS or SSL/TLS.";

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
  int security = SecurityNone;  // MailSecurity
  // The one certificate to accept, whatever its authority and name (SHA-256,
  // hex, colons allowed); empty: the system's authorities and the name decide.
  std::string pinnedFingerprint;
  // Sign in with AUTH PLAIN or LOGIN once the connection is encrypted (or
  // goes to this machine).
  bool signIn = false;
  std::string userName;
  std::string password;
  // Which servers are this machine, where credentials may go unencrypted.
  bool (*isThisMachine)(const asio::ip::address&) = IsLoopback;

  // None and no sign-in: the first version's exchange, byte for byte.
  bool Classic() const { return security == SecurityNone && !signIn; }

  // The defaults, with other waits.
  static SmtpOptions Waiting(const SmtpTimeouts& timeouts) {
    SmtpOptions options;
    options.timeouts = timeouts;
    return options;
  }
};

// The options for mail to the server email names: its port (unless base
// gives one), its security, the certificate pinned for it and whether and
// as whom to sign in; the password is the caller's to add.
SmtpOptions MailServerOptions(const EmailSettings& email, SmtpOptions base = {});

// The socket could not be created; callers say "Unable to create the socket!".
class SmtpSocketError : public std::runtime_error {
 public:
  SmtpSocketError() : std::runtime_error(kSmtpSocketError) {}
  int code() const { return 1; }
};

// One mail over SMTP: Connect, SendMail (only after Connect gave 0), Quit
// (when NeedsQuit says so). Each object serves one mail and lives on one
// executor; its operations must not overlap. A server name is looked up
// through resolver, whose look-ups shutdown can leave behind. With TLS the
// same dialogue runs inside the encrypted stream, after EHLO.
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

  // Whether a Connect that gave result left a dialogue to end with QUIT.
  static bool NeedsQuit(int connectResult);
  // What the user is told when Connect gave result.
  std::string ConnectFailureText(int connectResult) const;
  // Why the last Connect reached no server, or no answer from it, for the
  // user: a name not found, a refused connection, no answer in time, the
  // connection closed; empty when it failed otherwise or did not fail.
  const std::string& ConnectCause() const { return cause_; }
  // The server's certificate as the last handshake saw it.
  const CertificateCheck& Certificate() const { return certificate_; }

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
  // One step; answer, when given, receives the reply.
  asio::awaitable<int> Ask(const Step& step, int sendFailed, int receiveFailed,
                           SmtpReply* answer = nullptr);
  asio::awaitable<bool> SendAll(std::string_view bytes, SmtpTimeouts::Duration timeout);
  // Connect without its cause of a failed read.
  asio::awaitable<int> Reach(const std::string& server);
  // The greeting, then HELO as the first version did, or EHLO, STARTTLS and
  // the sign-in.
  asio::awaitable<int> Greet(const std::string& server);
  // EHLO; the extensions the server offers go to extensions_.
  asio::awaitable<int> Ehlo();
  asio::awaitable<int> StartTls(const std::string& server);
  asio::awaitable<bool> Handshake(const std::string& server);
  // AUTH, only over TLS or to this machine itself.
  asio::awaitable<int> SignIn();
  bool Offers(std::string_view keyword) const;
  // An address as MAIL FROM and RCPT TO carry it: in angle brackets, except
  // in the first version's exchange.
  std::string Address(const std::string& address) const;
  // The next complete reply. A connection closed before any byte of it gives
  // an empty reply, which matches no code; a broken connection, a reply cut
  // short or too long, a wait past its deadline and any read after the end
  // of the stream give nothing.
  asio::awaitable<std::optional<SmtpReply>> ReadReply(SmtpTimeouts::Duration timeout);
  asio::awaitable<std::optional<asio::ip::address>> LookUp(const std::string& server);

  asio::ip::tcp::socket socket_;
  Resolver& resolver_;
  SmtpOptions options_;
  SmtpReplyReader reader_;
  bool ended_ = false;   // the server closed its side
  bool broken_ = false;  // a read or write failed: no later one can succeed
  std::unique_ptr<TlsStream> tls_;
  CertificateCheck certificate_;
  std::vector<std::string> extensions_;  // EHLO lines without their codes, upper case
  asio::ip::address peer_;
  std::string signInReply_;  // the code of a refused sign-in
  std::string cause_;
  // The wait of the last read that ended without a reply, when it ran out.
  std::optional<SmtpTimeouts::Duration> readTimedOut_;
};

}  // namespace kestrelon
