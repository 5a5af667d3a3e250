/*
 * Drives one SMTP session through coroutines. Connect resolves the server, connects, optionally
 * runs TLS, then greets, sends EHLO or HELO, STARTTLS and sign-in as the options ask. SendMail and
 * Quit then run lists of command steps through Exchange. Every command and reply goes through Ask,
 * SendAll and ReadReply, each bounded by its own steady timer. Once set, tls_ carries all later
 * I/O, reader_ buffers reply text across reads, broken_ and ended_ make later I/O fail at once,
 * and cause_ and readTimedOut_ supply the failure text.
 */
#include "engine/SmtpClient.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <algorithm>
#include <array>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/ssl/error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <cctype>
#include <optional>

#include "engine/MailText.h"
#include "engine/Resolver.h"
#include "engine/SmtpSignIn.h"
#include "model/HostRecord.h"

namespace kestrelon {
namespace {

using namespace asio::experimental::awaitable_operators;
// Tuple completions let each operation be raced against a timer with || without throwing on error.
constexpr auto kTuple = asio::experimental::as_tuple(asio::use_awaitable);

std::uint16_t SmtpServicePort() {
  servent entry{};
  servent* found = nullptr;
  char buffer[1024];
  if (getservbyname_r("smtp", "tcp", &entry, buffer, sizeof buffer, &found) == 0 && found)
    return ntohs(static_cast<std::uint16_t>(found->s_port));
  // When the services database has no smtp entry, or the buffer is too small for it, the port
  // falls back to 25.
  return 25;
}

// A numeric IPv4 address is used as it is (inet_addr's forms, "127.1" too);
// the resolver takes IPv6 literals as they are.
std::optional<asio::ip::address> NumericAddress(const std::string& server) {
  in_addr numeric{};
  if (inet_aton(server.c_str(), &numeric) == 0) return std::nullopt;
  // inet_aton returns 0 for text that is not an IPv4 form; s_addr is in network order, so ntohl
  // gives the host-order value address_v4 expects.
  return asio::ip::address_v4(ntohl(numeric.s_addr));
}

}  // namespace

SmtpOptions MailServerOptions(const EmailSettings& email, SmtpOptions base) {
  // A nonzero port in base takes precedence over the settings' port.
  if (base.port == 0) base.port = static_cast<std::uint16_t>(email.serverPort);
  base.security = email.security;
  base.pinnedFingerprint = email.serverFingerprint;
  base.signIn = email.signIn != 0;
  base.userName = email.userName;
  return base;
}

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
  // Opening the socket at construction surfaces socket errors before any network step; Reach
  // reopens it as IPv6 when the address needs that.
  socket_.open(asio::ip::tcp::v4(), error);
  if (error) throw SmtpSocketError();
} catch (const std::system_error&) {
  // Any system error from building the socket or its executor's demultiplexer becomes
  // SmtpSocketError.
  throw SmtpSocketError();
}

SmtpClient::~SmtpClient() {
  asio::error_code ignored;
  // The close error is ignored so the destructor cannot throw.
  socket_.close(ignored);
}

std::vector<std::string> SmtpClient::SplitRecipients(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t pos = 0;
  // Runs of spaces, commas and semicolons separate names and yield no empty pieces: "a@x, b@y;;c"
  // gives three.
  while ((pos = text.find_first_not_of(" ,;", pos)) != std::string_view::npos) {
    // min turns npos for the last name into the text's end.
    const std::size_t end = std::min(text.find_first_of(" ,;", pos), text.size());
    pieces.emplace_back(text.substr(pos, end - pos));
    pos = end;
  }
  return pieces;
}

namespace {

std::string Seconds(SmtpTimeouts::Duration wait) {
  // The conversion truncates, so 1500 ms reads "1 s".
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count()) + " s";
}

}  // namespace

asio::awaitable<std::optional<asio::ip::address>> SmtpClient::LookUp(const std::string& server) {
  // A numeric IPv4 address skips both the resolver and the deadline.
  if (auto numeric = NumericAddress(server)) co_return numeric;
  // An empty name is not found, and no cause is set for it.
  if (server.empty()) co_return std::nullopt;
  asio::steady_timer deadline(socket_.get_executor(), options_.timeouts.connect);
  auto outcome =
      co_await (resolver_.Resolve(server, AnyFamily) || deadline.async_wait(kTuple));
  if (outcome.index() != 0) {
    cause_ = "The name " + server + " was not resolved within " + Seconds(options_.timeouts.connect) + ".";
    co_return std::nullopt;
  }
  if (!std::get<0>(outcome)) cause_ = "The name " + server + " was not found.";
  co_return std::get<0>(outcome);
}

bool SmtpClient::NeedsQuit(int connectResult) {
  // These results end before a session that could take a QUIT exists: no password, no address, no
  // connection, a failed TLS handshake, or bytes injected ahead of STARTTLS.
  return connectResult != ConnectNoHostEntry && connectResult != ConnectFailed &&
         connectResult != ConnectTlsFailed && connectResult != ConnectNoPassword &&
         connectResult != ConnectStartTlsInjected;
}

std::string SmtpClient::ConnectFailureText(int connectResult) const {
  if (connectResult == ConnectNoStartTls) return kSmtpNoStartTls;
  if (connectResult == ConnectStartTlsInjected) return kSmtpStartTlsInjected;
  if (connectResult == ConnectTlsFailed) return certificate_.Problem();
  if (connectResult == ConnectAuthRefused) return kSmtpAuthRefused;
  if (connectResult == ConnectNoAuthMethod) return kSmtpNoAuthMethod;
  if (connectResult == ConnectNoPassword) return kSmtpNoPassword;
  if (connectResult == ConnectPlainSignIn) return kSmtpPlainSignIn;
  if (connectResult == ConnectAuthFailed) {
    // The code is appended only when it is exactly three digits, such as "454".
    const bool numeric = signInReply_.size() == 3 &&
                         std::all_of(signInReply_.begin(), signInReply_.end(),
                                     [](unsigned char c) { return std::isdigit(c) != 0; });
    return std::string(kSmtpAuthFailed) + (numeric ? "\n\nReply code: " + signInReply_ : "");
  }
  return kSmtpConnectError;
}

asio::awaitable<int> SmtpClient::Connect(std::string server) {
  // Clearing first keeps an earlier Connect's cause from showing; the checks below replace Reach's
  // cause for a read timeout or a closed connection.
  cause_.clear();
  const int result = co_await Reach(server);
  if (result == ConnectReceiveFailed && readTimedOut_)
    cause_ = server + " did not answer within " + Seconds(*readTimedOut_) + " after connecting.";
  else if (result != ConnectOk && ended_)
    cause_ = server + " closed the connection.";
  co_return result;
}

asio::awaitable<int> SmtpClient::Reach(const std::string& server) {
  // A missing password ends the attempt before any name lookup or connection.
  if (options_.signIn && options_.password.empty()) co_return ConnectNoPassword;
  const auto address = co_await LookUp(server);
  if (!address) co_return ConnectNoHostEntry;
  if (address->is_v6()) {
    // The socket made with the client is an IPv4 one.
    asio::error_code error;
    socket_.close(error);
    socket_.open(asio::ip::tcp::v6(), error);
    // The close error is ignored; only a failure to reopen as IPv6 ends the attempt.
    if (error) co_return ConnectFailed;
  }

  // The peer is kept for SignIn's check of whether credentials may go in the clear.
  peer_ = *address;
  // Port 0 in the options means the services database's smtp port, or 25.
  const std::uint16_t port = options_.port != 0 ? options_.port : SmtpServicePort();
  asio::steady_timer deadline(socket_.get_executor(), options_.timeouts.connect);
  auto outcome = co_await (socket_.async_connect({*address, port}, kTuple) ||
                           deadline.async_wait(kTuple));
  const std::string where = server + " (port " + std::to_string(port) + ")";
  if (outcome.index() != 0) {
    cause_ = where + " did not take the connection within " + Seconds(options_.timeouts.connect) + ".";
    co_return ConnectFailed;
  }
  // The inner get picks the connect's error code out of the winning operand's tuple.
  if (const asio::error_code error = std::get<0>(std::get<0>(outcome))) {
    cause_ = error == asio::error::connection_refused ? where + " refused the connection."
                                                      : where + ": " + error.message() + ".";
    co_return ConnectFailed;
  }

  // SecurityTls wraps the connection before the greeting; STARTTLS is handled later in Greet.
  if (options_.security == SecurityTls && !co_await Handshake(server)) co_return ConnectTlsFailed;
  co_return co_await Greet(server);
}

asio::awaitable<int> SmtpClient::Greet(const std::string& server) {
  const Step greeting{"", "220", ConnectBadGreeting, options_.timeouts.greeting};
  // The Classic form sends only HELO, with no EHLO, STARTTLS or sign-in.
  if (options_.Classic()) {
    const std::vector<Step> steps = {
        greeting, {"HELO localhost\r\n", "250", ConnectBadHelo, options_.timeouts.command}};
    co_return co_await Exchange(steps, ConnectSendFailed, ConnectReceiveFailed);
  }
  int result = co_await Ask(greeting, ConnectSendFailed, ConnectReceiveFailed);
  if (result == ConnectOk) result = co_await Ehlo();
  if (result == ConnectOk && options_.security == SecurityStartTls) {
    result = co_await StartTls(server);
    // EHLO is sent again so the extension list is read over the encrypted connection.
    if (result == ConnectOk) result = co_await Ehlo();
  }
  if (result == ConnectOk && options_.signIn) result = co_await SignIn();
  co_return result;
}

asio::awaitable<int> SmtpClient::Ehlo() {
  SmtpReply reply;
  const Step ehlo{"EHLO " + MailHostName() + "\r\n", "250", ConnectBadHelo,
                  options_.timeouts.command};
  const int result = co_await Ask(ehlo, ConnectSendFailed, ConnectReceiveFailed, &reply);
  // The extension list is replaced even when EHLO failed; every text after the first is
  // upper-cased, so "250-starttls" is matched as "STARTTLS".
  extensions_.clear();
  const auto texts = reply.Texts();
  for (std::size_t i = 1; i < texts.size(); ++i) {
    std::string line(texts[i]);
    for (char& c : line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    extensions_.push_back(std::move(line));
  }
  co_return result;
}

bool SmtpClient::Offers(std::string_view keyword) const {
  return std::any_of(extensions_.begin(), extensions_.end(), [&](std::string_view line) {
    // Only the first word is compared, so "AUTH PLAIN LOGIN" matches "AUTH".
    return line.substr(0, line.find(' ')) == keyword;
  });
}

// Whatever the server sent after its go-ahead came before the encryption
// and could be anyone's, so it ends the mail, without a QUIT in the clear.
asio::awaitable<int> SmtpClient::StartTls(const std::string& server) {
  // A server that does not list STARTTLS gets no command at all.
  if (!Offers("STARTTLS")) co_return ConnectNoStartTls;
  const Step start{"STARTTLS\r\n", "220", ConnectNoStartTls, options_.timeouts.command};
  const int result = co_await Ask(start, ConnectSendFailed, ConnectReceiveFailed);
  if (result != ConnectOk) co_return result;
  if (reader_.HasPartialReply()) co_return ConnectStartTlsInjected;
  co_return co_await Handshake(server) ? ConnectOk : ConnectTlsFailed;
}

asio::awaitable<bool> SmtpClient::Handshake(const std::string& server) {
  // From here SendAll and ReadReply go through tls_; the handshake is bounded by the greeting
  // timeout.
  tls_ = std::make_unique<TlsStream>(socket_, server, options_.pinnedFingerprint, certificate_);
  asio::steady_timer deadline(socket_.get_executor(), options_.timeouts.greeting);
  auto outcome = co_await (tls_->Stream().async_handshake(asio::ssl::stream_base::client, kTuple) ||
                           deadline.async_wait(kTuple));
  if (outcome.index() != 0) {
    // A timeout is recorded as the handshake error for the certificate's problem text.
    certificate_.handshakeError = "no answer in time";
    co_return false;
  }
  const auto [error] = std::get<0>(outcome);
  if (error) {
    tls_->NoteHandshakeError(error);
    co_return false;
  }
  // A completed handshake still fails when PinHolds returns false.
  co_return tls_->PinHolds();
}

// Nothing of the credentials is sent before both checks have passed. A
// refusal's reply is not kept beyond its code: a server may echo the command.
asio::awaitable<int> SmtpClient::SignIn() {
  // Without TLS, signing in is allowed only when the peer is this machine.
  if (!tls_ && !options_.isThisMachine(peer_)) co_return ConnectPlainSignIn;
  const auto steps = SignInSteps(extensions_, options_.userName, options_.password);
  if (steps.empty()) co_return ConnectNoAuthMethod;
  for (const SignInStep& step : steps) {
    const Step ask{step.command, step.expected, ConnectAuthFailed, options_.timeouts.command};
    SmtpReply reply;
    const int result = co_await Ask(ask, ConnectSendFailed, ConnectReceiveFailed, &reply);
    if (result == ConnectAuthFailed) {
      signInReply_ = reply.Code();
      // A 535 refusal points at the password; any other code is a general sign-in failure.
      co_return signInReply_ == "535" ? ConnectAuthRefused : ConnectAuthFailed;
    }
    if (result != ConnectOk) co_return result;
  }
  co_return ConnectOk;
}

std::string SmtpClient::Address(const std::string& address) const {
  const std::string line = WithoutLineBreaks(address);
  // Example: the modern form turns "a@b" into "<a@b>"; Classic sends the address as written.
  if (options_.Classic() || (line.starts_with('<') && line.ends_with('>'))) return line;
  return "<" + line + ">";
}

asio::awaitable<int> SmtpClient::SendMail(std::string sender, std::string recipients,
                                          std::string subject, std::string message) {
  const std::vector<std::string> to = SplitRecipients(recipients);
  const SmtpTimeouts& t = options_.timeouts;
  std::vector<Step> steps;
  // The envelope order is MAIL FROM, one RCPT TO per recipient, DATA, then the message text; with
  // no recipients there is no RCPT step.
  steps.push_back({"MAIL FROM:" + Address(sender) + "\r\n", "250", SendMailSenderRefused, t.command});
  for (const std::string& recipient : to)
    steps.push_back(
        {"RCPT TO:" + Address(recipient) + "\r\n", "250", SendMailRecipientRefused, t.command});
  steps.push_back({"DATA\r\n", "354", SendMailDataRefused, t.dataStart});
  const MailStyle style = options_.Classic() ? MailStyle::Classic : MailStyle::Modern;
  steps.push_back({BuildMailText(sender, to, subject, message, style), "250",
                   SendMailMessageRefused, t.dataEnd});
  co_return co_await Exchange(steps, SendMailSendFailed, SendMailReceiveFailed);
}

asio::awaitable<int> SmtpClient::Quit() {
  const std::vector<Step> steps = {{"QUIT\r\n", "221", QuitBadReply, options_.timeouts.command}};
  co_return co_await Exchange(steps, QuitSendFailed, QuitReceiveFailed);
}

asio::awaitable<int> SmtpClient::Exchange(const std::vector<Step>& steps, int sendFailed,
                                          int receiveFailed) {
  for (const Step& step : steps) {
    const int result = co_await Ask(step, sendFailed, receiveFailed);
    // Ask returns 0 for the expected code, so a nonzero result is a failure code and ends the
    // list.
    if (result != 0) co_return result;
  }
  co_return 0;
}

asio::awaitable<int> SmtpClient::Ask(const Step& step, int sendFailed, int receiveFailed,
                                     SmtpReply* answer) {
  // An empty command, as for the greeting, only reads a reply.
  if (!step.command.empty()) {
    // Every send is bounded by the dataSend timeout; the step's own timeout covers only its reply.
    const bool sent = co_await SendAll(step.command, options_.timeouts.dataSend);
    if (!sent) co_return sendFailed;
  }
  std::optional<SmtpReply> reply = co_await ReadReply(step.replyTimeout);
  if (!reply) co_return receiveFailed;
  const bool expected = reply->Code() == step.expectedCode;
  // The reply reaches the caller even when its code was unexpected, which is how SignIn learns the
  // refusal code.
  if (answer) *answer = std::move(*reply);
  co_return expected ? 0 : step.refusedCode;
}

asio::awaitable<bool> SmtpClient::SendAll(std::string_view bytes,
                                          SmtpTimeouts::Duration timeout) {
  // broken_ is sticky, so after one failed write or read no further I/O is tried.
  if (broken_) co_return false;
  asio::steady_timer deadline(socket_.get_executor(), timeout);
  auto write = tls_ ? asio::async_write(tls_->Stream(), asio::buffer(bytes), kTuple)
                    : asio::async_write(socket_, asio::buffer(bytes), kTuple);
  auto outcome = co_await (std::move(write) || deadline.async_wait(kTuple));
  const bool sent = outcome.index() == 0 && !std::get<0>(std::get<0>(outcome));
  if (!sent) broken_ = true;
  co_return sent;
}

// The deadline is looked at before every read: a server that never stops
// talking would otherwise keep each read completing before the timer does.
asio::awaitable<std::optional<SmtpReply>> SmtpClient::ReadReply(SmtpTimeouts::Duration timeout) {
  // One absolute expiry serves both the timer and the check made before each read.
  const auto expiry = std::chrono::steady_clock::now() + timeout;
  asio::steady_timer deadline(socket_.get_executor(), expiry);
  std::array<char, 4096> buffer;
  // Resetting it keeps an earlier step's timeout from shaping Connect's cause.
  readTimedOut_.reset();
  for (;;) {
    // A full reply may already be buffered from an earlier read.
    if (auto reply = reader_.Next()) co_return reply;
    if (reader_.Failed() || ended_ || broken_) co_return std::nullopt;
    if (std::chrono::steady_clock::now() >= expiry) {
      readTimedOut_ = timeout;
      co_return std::nullopt;
    }
    auto read = tls_ ? tls_->Stream().async_read_some(asio::buffer(buffer), kTuple)
                     : socket_.async_read_some(asio::buffer(buffer), kTuple);
    auto outcome = co_await (std::move(read) || deadline.async_wait(kTuple));
    if (outcome.index() != 0) {
      readTimedOut_ = timeout;
      co_return std::nullopt;
    }
    const auto [error, length] = std::get<0>(outcome);
    reader_.Feed(std::string_view(buffer.data(), length));
    // The final read's bytes are fed first, so a complete last reply is still returned; a clean
    // close with nothing pending gives an empty SmtpReply, which Ask then compares with the
    // expected code.
    if (error == asio::error::eof || error == asio::ssl::error::stream_truncated) {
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
