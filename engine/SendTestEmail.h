#pragma once

#include <functional>
#include <string>

#include "engine/FrameServices.h"
#include "engine/Resolver.h"
#include "engine/SmtpClient.h"

namespace kestrelon {

enum class EmailField { Server, Sender, Recipient, Security, UserName, Password };

// What the Test sequence needs of the window that runs it.
class TestEmailView {
 public:
  virtual ~TestEmailView() = default;
  // An application message box (MB_ICONERROR or MB_ICONINFORMATION); returns
  // once the user has closed it.
  virtual void ShowMessage(const std::string& text, unsigned style) = 0;
  // Gives the field the focus and selects its whole text.
  virtual void FocusField(EmailField field) = 0;
  // Shows why the server's certificate was refused and offers to trust
  // exactly that one from now on; true when the user took it, who then
  // keeps fingerprint with the server's settings.
  virtual bool OfferToTrust(const std::string& problem, const std::string& fingerprint) {
    (void)fingerprint;
    ShowMessage(problem, MB_ICONERROR);
    return false;
  }
  // What the test does now, while it waits for the mail server:
  // "Connecting to smtp.example.com...".
  virtual void ShowProgress(const std::string& step) { (void)step; }
  // Runs work, which only talks to the mail server, to its end. A window
  // keeps itself painted by running it on another thread and handling its
  // events meanwhile, and may call cancel there (the user's Cancel), which
  // makes work return at once and ends the test without a message; this
  // plain form simply runs it.
  virtual void RunNetworkStep(const std::function<void()>& work,
                              const std::function<void()>& cancel) {
    (void)cancel;
    work();
  }
};

struct TestEmail {
  std::string server;
  std::string sender;
  std::string recipients;
  std::string subject;  // empty: the standard test subject
  std::string message;  // empty: the standard test text
};

// The Test button of the e-mail settings: one mail with its messages and
// the focus on the field at fault; a connect that failed names its cause. The server's name goes to lookup. A
// certificate the user chooses to trust is tried at once.
void SendTestEmail(TestEmailView& view, const TestEmail& mail,
                   const SmtpOptions& options = SmtpOptions::Waiting(SmtpTimeouts::Interactive()),
                   Resolver::Lookup lookup = Resolver::SystemLookup);

}  // namespace kestrelon
