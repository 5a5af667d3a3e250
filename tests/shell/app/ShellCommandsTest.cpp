// The help, online and About commands as the tray menu gives them to the
// real main window and application object. This program has its own main():
// the application object is a QApplication of its own.
#include <gtest/gtest.h>

#include <QTimer>

#include "app/CMainFrame.h"
#include "app/CMonitorApp.h"
#include "desktop/MessageBoxes.h"
#include "desktop/QtProfile.h"
#include "desktop/UrlOpener.h"
#include "shell/CAboutDlg.h"
#include "shell/Commands.h"
#include "tests/shell/OnlinePages.h"
#include "shell/HelpFiles.h"
#include "shell/HelpViewer.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

// Builds a real CMainFrame whose settings and data files live in a fresh temporary folder. Members
// are built in declaration order, so dir exists before the profile and frame use its paths.
class ShellCommandsTest : public ::testing::Test {
 protected:
  ShellCommandsTest() {
    // Wired as the application's start-up wires them.
    frame.onAbout = [this] { App().OnAppAbout(); };
    frame.aboutEnabled = [this] { return App().AboutEnabled(); };
  }
  ~ShellCommandsTest() override {
    // Closes any help window a test left open and restores the search path for the next test.
    delete HelpViewer::Current();
    HelpFiles::SetSearchPath(savedHelpPath);
  }

  // Valid only because main constructs the CMonitorApp before any test runs.
  static CMonitorApp& App() { return *static_cast<CMonitorApp*>(QCoreApplication::instance()); }

  bool AboutItemEnabled() {
    // UpdateMenu recomputes item states as it does before the menu shows; reading the action
    // without it could give a stale value.
    frame.UpdateMenu(frame.Tray().Menu());
    return frame.Tray().Action(ID_APP_ABOUT)->isEnabled();
  }

  static QList<CAboutDlg*> OpenAboutBoxes() {
    QList<CAboutDlg*> open;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<CAboutDlg*>(w); box && box->isVisible()) open.push_back(box);
    return open;
  }

  test::TempDir dir;
  QtProfile profile{QString::fromStdString(dir.File("Kestrelon.conf"))};
  CMainFrame frame{profile, dir.File("Kestrelon.dat")};
  ScopedMessageBoxAnswers boxes;
  QStringList savedHelpPath = HelpFiles::SearchPath();
};

TEST_F(ShellCommandsTest, AboutItemIsDisabledWhileTheBoxIsOpen) {
  ASSERT_TRUE(AboutItemEnabled());
  bool enabledWhileOpen = true;
  int boxesAfterSecondCommand = 0;
  // OnCommand(ID_APP_ABOUT) does not return until the box closes, so this zero timer runs while
  // the box is open and then closes it through its ok link.
  QTimer::singleShot(0, [&] {
    enabledWhileOpen = AboutItemEnabled();
    frame.OnCommand(ID_APP_ABOUT);  // ignored: the item is disabled
    const QList<CAboutDlg*> open = OpenAboutBoxes();
    boxesAfterSecondCommand = open.size();
    for (CAboutDlg* box : open) box->Page().setSource(QUrl(QStringLiteral("app:ok")));
  });

  frame.OnCommand(ID_APP_ABOUT);

  EXPECT_FALSE(enabledWhileOpen);
  EXPECT_EQ(boxesAfterSecondCommand, 1);
  EXPECT_TRUE(OpenAboutBoxes().empty());
  EXPECT_TRUE(AboutItemEnabled());
}

TEST_F(ShellCommandsTest, AboutItemIsEnabledAgainHoweverTheBoxCloses) {
  QTimer::singleShot(0, [&] {
    // reject() stands in for Escape or the close box, and the item must come back just as it does
    // after app:ok.
    for (CAboutDlg* box : OpenAboutBoxes()) box->reject();  // Escape or the close box
  });
  frame.OnCommand(ID_APP_ABOUT);
  EXPECT_TRUE(AboutItemEnabled());
}

TEST_F(ShellCommandsTest, OnlineCommandsOpenTheirPages) {
  // Every open is recorded as failed, and the commands must still show no message box.
  ScopedUrlRecording urls(/*result=*/false);
  for (const test::OnlinePage& c : test::kOnlinePages) {
    frame.OnCommand(c.command);
    const std::vector<QUrl> opened = UrlOpener::TakeOpened();
    ASSERT_EQ(opened.size(), 1u) << c.command;
    EXPECT_EQ(opened[0].toString().toStdString(), c.address);
  }
  EXPECT_TRUE(MessageBoxes::TakeShown().empty());
}

TEST_F(ShellCommandsTest, HelpTopicsOpensTheHelpOrSaysItCannot) {
  frame.OnCommand(ID_HELP_TOPICS);
  ASSERT_NE(HelpViewer::Current(), nullptr);
  EXPECT_EQ(HelpViewer::Current()->Browser().source().fileName().toStdString(), "Kestrelon.htm");
  EXPECT_TRUE(MessageBoxes::TakeShown().empty());
  delete HelpViewer::Current();

  // With no folders to search, the same command must raise the help error box and open no window.
  HelpFiles::SetSearchPath({});
  frame.OnCommand(ID_HELP_TOPICS);
  EXPECT_EQ(HelpViewer::Current(), nullptr);
  const std::vector<MessageBoxRequest> shown = MessageBoxes::TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "HTML Help error! Please contact your program vendor.");
}

}  // namespace
}  // namespace kestrelon

int main(int argc, char** argv) {
  // Without a display the tests run on the offscreen platform, unless a platform was already
  // chosen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Built before the tests so that QCoreApplication::instance() is this CMonitorApp throughout.
  kestrelon::CMonitorApp app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
