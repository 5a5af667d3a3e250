#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "app/CMainFrame.h"
#include "model/SettingsKeys.h"
#include "desktop/MessageBoxes.h"
#include "desktop/QtProfile.h"
#include "shell/Commands.h"
#include "tests/support/TempDir.h"
#include "ui/details/CDetailsDlg.h"

namespace kestrelon::test {
namespace {

// The Details window opened by the main window's command, following real
// checks of the loopback host while it is open.
TEST(DetailsWithMainFrame, FollowsRealChecksAndDisablesItsCommandWhileOpen) {
  // Forces the tray to count as available for this test. The override is cleared at the end so
  // that other tests are unaffected.
  CSystemTray::SetTrayAvailableForTest(true);
  TempDir dir;
  QtProfile profile(QString::fromStdString(dir.File("Kestrelon.conf")));
  profile.WriteInt("Options", "Host Number", 1);
  profile.WriteString("Options", "Host 1 Name", "127.0.0.1");
  profile.WriteInt("Options", "Host 1 Interval", 10);
  profile.WriteInt("Options", "Host 1 Timeout", 2);
  ScopedMessageBoxAnswers boxes;
  {
    CMainFrame frame(profile, dir.File("Kestrelon.dat"));
    ASSERT_TRUE(frame.OnCreate());

    bool commandDisabled = false;
    QString status;
    // OnCommand blocks in the modal window, so the checks are queued to run from inside its event
    // loop, where it is the active modal widget.
    QTimer::singleShot(0, [&] {
      auto* details = qobject_cast<CDetailsDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(details, nullptr);
      commandDisabled = !frame.IsCommandEnabled(ID_DETAILS);
      const QModelIndex cell = details->MonitorModel().index(0, 4);
      // Column 4 is empty or shows "Verifying host..." until a check finishes. The wait allows up
      // to 20 seconds for a real ping.
      if (QTest::qWaitFor([&] { return !cell.data().toString().isEmpty() &&
                                       cell.data().toString() != "Verifying host..."; }, 20000))
        status = cell.data().toString();
      details->reject();
    });
    frame.OnCommand(ID_DETAILS);
    EXPECT_TRUE(commandDisabled);
    EXPECT_EQ(status, "Host is alive");
    EXPECT_TRUE(frame.IsCommandEnabled(ID_DETAILS));
  }
  // A window closed by reject() stores Show State 1 and non-zero column widths.
  EXPECT_EQ(profile.GetInt("Window", "Show State", 0), 1);
  EXPECT_GT(profile.GetInt("Monitor", "Host Width", 0), 0) << "the columns were saved";
  CSystemTray::SetTrayAvailableForTest(std::nullopt);
}

}  // namespace
}  // namespace kestrelon::test
