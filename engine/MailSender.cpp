#include <asio/error.hpp>
#include <system_error>
#include <utility>

#include "engine/AlertSenders.h"
#include "engine/PasswordLookup.h"

namespace kestrelon {
namespace {

bool IsCancellation(const std::system_error& error) {
  return error.code() == asio::error::operation_aborted;
}

// The user hears of a refused goodbye as ever; a mail the server accepted
// before it stays delivered.
asio::awaitable<void> Quit(AlertRun& run, SmtpClient& client, bool delivered) {
  const int quit = co_await client.Quit();
  if (quit == QuitOk) co_return;
  if (delivered) co_await run.ShowErrorBox(kSmtpDisconnectError);
  else co_await run.ShowError(kSmtpDisconnectError);
}

asio::awaitable<void> Deliver(AlertRun& run, const SmtpOptions& options,
                              const std::string& subject, const std::string& body) {
  const EmailSettings& email = run.Snapshot().email;
  SmtpClient client(run.Executor(), run.Resolve(), options);
  const int connected = co_await client.Connect(email.server);
  if (connected != ConnectOk) {
    const std::string problem = client.ConnectFailureText(connected);
    co_await run.ShowError(problem.c_str());
    if (SmtpClient::NeedsQuit(connected)) co_await Quit(run, client, false);
    co_return;
  }
  const int sent = co_await client.SendMail(email.sender, email.recipient, subject, body);
  if (sent != SendMailOk) co_await run.ShowError(kSmtpSendError);
  co_await Quit(run, client, sent == SendMailOk);
}

// Looked up afresh for every mail, so a password changed in the keyring
// counts from the next alert on. False: the user was told why there is none.
asio::awaitable<bool> AddPassword(AlertRun& run, SmtpOptions& options) {
  const std::string account =
      SmtpAccount(options.userName, run.Snapshot().email.server, options.port);
  PasswordAnswer answer =
      co_await LookUpPassword(run.Context().passwords, account, options.timeouts.connect);
  if (!answer.password) {
    co_await run.ShowError(answer.problem.c_str());
    co_return false;
  }
  options.password = std::move(*answer.password);
  co_return true;
}

asio::awaitable<void> SendMail(AlertRun& run, const std::string& subject,
                               const std::string& body, bool alert) {
  SmtpOptions options = MailServerOptions(run.Snapshot().email, run.Smtp());
  bool ready = true;
  if (options.signIn) ready = co_await AddPassword(run, options);
  if (ready) co_await Deliver(run, options, subject, body);
  if (alert) run.CountRaised(KindOf(AlertKindId::Email));
}

// An alert mail counts as raised whatever the server made of it; a
// recovery notice counts nothing.
asio::awaitable<void> Email(AlertRun& run, std::string subject, std::string body, bool alert) {
  const char* failure = nullptr;
  try {
    co_await SendMail(run, subject, body, alert);
  } catch (const SmtpSocketError&) {
    failure = kSmtpSocketError;
  } catch (const std::system_error& error) {
    if (IsCancellation(error)) throw;
    failure = kSmtpUnknownError;
  } catch (const std::exception&) {
    failure = kSmtpUnknownError;
  }
  if (failure) co_await run.ShowError(failure);
}

}  // namespace

asio::awaitable<void> RaiseMail(AlertRun& run) {
  const EmailSettings& email = run.Snapshot().email;
  std::string subject = email.subject.empty() ? "Kestrelon Alert Notification" : email.subject;
  std::string body =
      email.message.empty() ? kMailIntro + run.StatusLines("\n") : email.message;
  co_await Email(run, std::move(subject), std::move(body), true);
}

asio::awaitable<void> RecoverMail(AlertRun& run, const Outage& outage) {
  std::string subject = "Kestrelon - " + run.Snapshot().name + " - Recovered";
  co_await Email(run, std::move(subject), run.RecoveryBody(kMailIntro, outage), false);
}

// Counted on the episode's own counters, never the failures' schedule.
asio::awaitable<void> EpisodeMail(AlertRun& run, bool slow) {
  const std::string summary = run.EpisodeSummary(slow);
  std::string subject = "Kestrelon - " + run.NameAndPort() + " - " + summary;
  co_await Email(run, std::move(subject), run.EpisodeBody(kMailIntro, summary), false);
}

}  // namespace kestrelon
