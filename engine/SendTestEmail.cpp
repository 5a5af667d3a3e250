#include "engine/SendTestEmail.h"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <exception>
#include <memory>

#include "engine/FrameServices.h"

namespace kestrelon {
namespace {

constexpr const char* kTestSubject = "Kestrelon Test E-mail";
constexpr const char* kTestMessage =
    "This is an e-mail sent automatically by Kestrelon while testing the settings for e-mail "
    "alert notification.";

// The user's Cancel: the test ends without a word.
struct Cancelled {};

// Runs each step of the client to its end on the view's network thread; the
// view's thread only waits, and takes the result after the step is over.
class StepRunner {
 public:
  StepRunner(TestEmailView& view, Resolver::Lookup lookup)
      : view_(view), resolver_(io_, std::move(lookup)) {}
  asio::any_io_executor Executor() { return io_.get_executor(); }
  Resolver& NameResolver() { return resolver_; }

  int Run(asio::awaitable<int> step) {
    int result = 0;
    std::exception_ptr failure;
    io_.restart();
    asio::co_spawn(io_, std::move(step), [&](std::exception_ptr e, int r) {
      failure = e;
      result = r;
    });
    // A step stopped half-way is never resumed: its state goes with io_.
    bool cancelled = false;
    view_.RunNetworkStep([this] { io_.run(); }, [this, &cancelled] {
      cancelled = true;
      io_.stop();
    });
    if (cancelled) throw Cancelled{};
    if (failure) std::rethrow_exception(failure);
    return result;
  }

 private:
  TestEmailView& view_;
  asio::io_context io_;
  // A look-up past the deadline is left behind when the test ends.
  Resolver resolver_;
};

// Where the user changes what made the connect fail.
EmailField FieldAtFault(int connectResult) {
  switch (connectResult) {
    case ConnectNoPassword:
    case ConnectAuthRefused:
      return EmailField::Password;
    case ConnectPlainSignIn:
    case ConnectNoAuthMethod:
      return EmailField::Security;
    default:
      return EmailField::Server;
  }
}

void ShowError(TestEmailView& view, const std::string& text) {
  view.ShowMessage(text, MB_ICONERROR);
}

void QuitReporting(TestEmailView& view, StepRunner& runner, SmtpClient& client) {
  view.ShowProgress("Closing the connection...");
  if (runner.Run(client.Quit()) != QuitOk)
    ShowError(view, kSmtpDisconnectError);
}

// Empty, or the fingerprint of a certificate the user chose to trust just
// now, to try the mail again with.
std::string RunSequence(TestEmailView& view, StepRunner& runner, SmtpClient& client,
                        const TestEmail& mail, bool mayOfferTrust) {
  view.ShowProgress("Connecting to " + mail.server + "...");
  const int connected = runner.Run(client.Connect(mail.server));
  if (connected != ConnectOk) {
    std::string problem = client.ConnectFailureText(connected);
    if (!client.ConnectCause().empty()) problem += "\n\n" + client.ConnectCause();
    const CertificateCheck& certificate = client.Certificate();
    if (mayOfferTrust && connected == ConnectTlsFailed && certificate.CertificateRefused() &&
        !certificate.fingerprint.empty()) {
      if (view.OfferToTrust(problem, certificate.fingerprint)) return certificate.fingerprint;
    } else {
      ShowError(view, problem);
    }
    view.FocusField(FieldAtFault(connected));
    if (SmtpClient::NeedsQuit(connected)) QuitReporting(view, runner, client);
    return {};
  }
  const std::string subject = mail.subject.empty() ? kTestSubject : mail.subject;
  const std::string message = mail.message.empty() ? kTestMessage : mail.message;
  view.ShowProgress("Sending the test e-mail...");
  const int sent = runner.Run(client.SendMail(mail.sender, mail.recipients, subject, message));
  if (sent == SendMailOk) {
    view.ShowMessage("The test e-mail will appear in the inbox of the specified recipient.",
                     MB_ICONINFORMATION);
  } else {
    ShowError(view, kSmtpSendError);
    if (sent == SendMailSenderRefused) view.FocusField(EmailField::Sender);
    if (sent == SendMailRecipientRefused) view.FocusField(EmailField::Recipient);
  }
  QuitReporting(view, runner, client);
  return {};
}

}  // namespace

void SendTestEmail(TestEmailView& view, const TestEmail& mail, const SmtpOptions& options,
                   Resolver::Lookup lookup) {
  enum class Failure { None, Socket, Other } failure = Failure::None;
  {
    StepRunner runner(view, std::move(lookup));
    try {
      SmtpOptions attempt = options;
      for (bool first : {true, false}) {
        SmtpClient client(runner.Executor(), runner.NameResolver(), attempt);
        attempt.pinnedFingerprint = RunSequence(view, runner, client, mail, first);
        if (attempt.pinnedFingerprint.empty()) break;
      }
    } catch (const Cancelled&) {
      // The user ended it: nothing to tell.
    } catch (const SmtpSocketError&) {
      failure = Failure::Socket;
    } catch (const std::exception&) {
      failure = Failure::Other;
    }
  }
  if (failure == Failure::Socket) ShowError(view, kSmtpSocketError);
  if (failure == Failure::Other) ShowError(view, kSmtpUnknownError);
}

}  // namespace kestrelon
