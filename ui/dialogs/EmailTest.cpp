/*
 * Runs the e-mail Test and shows its results in the dialog that holds the fields. RunEmailTest
 * builds SMTP options from the settings, on top of one shared set of waiting options. It then
 * hands SendTestEmail a DialogEmailView. The engine calls back into that view to show messages,
 * focus a field, ask about trusting a certificate, name the current step and run each network
 * step.
 */
#include "ui/dialogs/EmailTest.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <atomic>
#include <thread>

#include "engine/SendTestEmail.h"
#include "desktop/MessageBoxes.h"
#include "ui/dialogs/DialogControls.h"

namespace kestrelon {
namespace {

// The file's texts in the user's language.
struct Text {
  Q_DECLARE_TR_FUNCTIONS(EmailTest)
};

SmtpOptions& Options() {
  // Built on first use and kept for the life of the process; SetEmailTestOptions overwrites it,
  // and each later RunEmailTest starts from it.
  static SmtpOptions options = SmtpOptions::Waiting(SmtpTimeouts::Interactive());
  return options;
}

class DialogEmailView : public TestEmailView {
 public:
  explicit DialogEmailView(const EmailTestFields& fields) : fields_(fields) {}

  void ShowMessage(const std::string& text, unsigned style) override {
    MessageBoxRequest request;
    request.text = text;
    request.style = style;
    MessageBoxes::Show(request, Window());
  }

  void FocusField(EmailField field) override {
    if (field == EmailField::Security) {
      fields_.security->setFocus(Qt::OtherFocusReason);
    } else {
      FocusAndSelect(TextField(field));
    }
  }

  bool OfferToTrust(const std::string& problem, const std::string& fingerprint) override {
    MessageBoxRequest request;
    request.text =
        problem + "\n\n" +
        Text::tr("Trust exactly this certificate for this server from now on?").toStdString();
    request.style = MB_YESNO | MB_ICONWARNING;
    // Any answer but Yes leaves trusted_ as it was and tells the engine no.
    if (MessageBoxes::Show(request, Window()) != IDYES) return false;
    trusted_ = fingerprint;
    return true;
  }
  const std::string& Trusted() const { return trusted_; }

  // Only stored here; the next RunNetworkStep shows it as the label of its progress box.
  void ShowProgress(const std::string& step) override { step_ = QString::fromStdString(step); }

  // The mail server may take long; the window keeps painting meanwhile but
  // takes no input, so nothing changes under the test. A progress box says
  // what the test waits for, and its Cancel ends the test.
  void RunNetworkStep(const std::function<void()>& work,
                      const std::function<void()>& cancel) override {
    QPointer<QWidget> window = Window();
    QPointer<QWidget> focused = window->focusWidget();
    // The focused widget is taken before the window is disabled, so focus can go back to it
    // afterwards.
    window->setEnabled(false);
    QProgressDialog progress(step_, Text::tr("Cancel"), 0, 0, window);
    progress.setObjectName(QString::number(kEmailTestProgressId));
    progress.setWindowTitle(Text::tr("E-mail Test"));
    progress.setWindowModality(Qt::WindowModal);
    // A range of 0 to 0 makes the box a busy indicator, and a zero minimum duration shows it at
    // once.
    progress.setMinimumDuration(0);
    progress.setAutoReset(false);
    progress.setEnabled(true);
    QEventLoop loop;
    std::atomic<bool> done = false;
    // Cancel only asks the work to stop; the loop keeps running until the worker returns, and the
    // label says so in the meantime.
    QObject::connect(&progress, &QProgressDialog::canceled, &loop, [&] {
      progress.setLabelText(Text::tr("Cancelling..."));
      cancel();
    });
    // The network work runs off the GUI thread; the queued quit is handled by the loop on the GUI
    // thread.
    std::thread worker([&] {
      work();
      done = true;
      QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    progress.show();
    // If work ended before this check, exec is skipped; a quit queued before exec starts is still
    // delivered once it runs.
    if (!done) loop.exec();
    // Joined before the locals that the thread captured by reference go out of scope.
    worker.join();
    progress.hide();
    // QPointer becomes null if the window or the focused widget was destroyed while the loop ran.
    if (window) window->setEnabled(true);
    if (focused) focused->setFocus(Qt::OtherFocusReason);
  }

 private:
  QWidget* Window() const { return fields_.server->window(); }
  QLineEdit* TextField(EmailField field) const {
    switch (field) {
      case EmailField::Sender: return fields_.sender;
      case EmailField::Recipient: return fields_.recipient;
      case EmailField::UserName: return fields_.userName;
      case EmailField::Password: return fields_.password;
      // Server, and any field not listed, go to the server box.
      default: return fields_.server;
    }
  }

  EmailTestFields fields_;
  std::string trusted_;
  QString step_;
};

}  // namespace

std::string RunEmailTest(const EmailSettings& settings, const std::string& password,
                         const EmailTestFields& fields) {
  DialogEmailView view(fields);
  SmtpOptions options = MailServerOptions(settings, Options());
  options.password = password;
  SendTestEmail(view,
                {settings.server, settings.sender, settings.recipient, settings.subject,
                 settings.message},
                options);
  // Empty when the user trusted no certificate.
  return view.Trusted();
}

void SetEmailTestOptions(const SmtpOptions& options) { Options() = options; }

SmtpOptions EmailTestOptions() { return Options(); }

}  // namespace kestrelon
