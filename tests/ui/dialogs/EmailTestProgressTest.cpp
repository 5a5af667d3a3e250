// The e-mail Test while it waits for a mail server that never answers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <unistd.h>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include "desktop/MessageBoxes.h"
#include "tests/engine/SmtpTestServers.h"
#include "tests/ui/dialogs/WidgetTestSupport.h"
#include "ui/dialogs/AlertSettingsDialogs.h"
#include "ui/dialogs/EmailTest.h"

namespace kestrelon {
namespace {

using test::Control;

TEST(EmailTestProgress, ShowsWhatItWaitsForAndCancelEndsItWithoutAMessage) {
  ScopedMessageBoxAnswers answers;
  // The kernel takes the connection and nobody ever greets: the Test would
  // wait its 30 s for the greeting.
  std::uint16_t port = 0;
  const int listener = test::ListenOnLoopback(&port);
  // A port of zero means no listener was bound, so there is no server to wait on.
  ASSERT_NE(port, 0);
  EmailSettings settings{"127.0.0.1", "me@example.com", "you@example.com", "", "", {1, 3, 5}};
  settings.serverPort = port;
  CMonitorAddEmailSettingsDlg dialog;
  dialog.SetValues(settings);
  dialog.show();

  QString shown;
  bool dialogTookInput = true;
  QTimer poll;
  // The timer fires while the Test button's click is still running, so it can see the progress
  // dialog. It stops on the first visible sighting, so Cancel is clicked only once.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* progress = dialog.findChild<QProgressDialog*>(QString::number(kEmailTestProgressId));
    if (!progress || !progress->isVisible()) return;
    poll.stop();
    shown = progress->labelText();
    // This is read before Cancel, while the Test still runs. Both the Test button and the whole
    // dialog must already be disabled.
    dialogTookInput = Control<QPushButton>(&dialog, 1077)->isEnabled() && dialog.isEnabled();
    auto* cancel = progress->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "Cancel");
    cancel->click();
  });
  poll.start(20);
  // This returns only after the Test has ended, here by Cancel, so the checks below see the state
  // after cancelling.
  Control<QPushButton>(&dialog, 1077)->click();

  EXPECT_EQ(shown, "Connecting to 127.0.0.1...");
  EXPECT_FALSE(dialogTookInput) << "the settings take no input while the test runs";
  EXPECT_EQ(test::ShownTexts(), std::vector<std::string>{}) << "a cancelled test tells nothing";
  EXPECT_TRUE(dialog.isEnabled());
  EXPECT_EQ(Control<QLineEdit>(&dialog, 1066)->text(), "127.0.0.1") << "the fields stay as typed";
  // The listener stays open until here, so the connection is accepted but never greeted for the
  // whole wait.
  close(listener);
}

}  // namespace
}  // namespace kestrelon
