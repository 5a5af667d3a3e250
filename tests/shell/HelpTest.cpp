/*
 * Exercises the help system: ShowHelp opens one HelpViewer window at the home topic, found through
 * the HelpFiles search path or the built-in :/help pages. A page it cannot find or show is
 * reported with one error box instead of a window. The fixture restores the search path and
 * deletes the viewer after each test, so every test starts with no window. Further tests cover
 * Back, Forward and Home history, use of the viewer while a modal dialog runs, and that every link
 * inside the built-in help pages resolves.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>

#include "desktop/MessageBoxes.h"
#include "shell/Help.h"
#include "shell/HelpFiles.h"
#include "shell/HelpViewer.h"
#include "shell/OnlineLinks.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

// The exact text of the error box that every failed ShowHelp is expected to show.
const char kHelpError[] = "HTML Help error! Please contact your program vendor.";

class HelpTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The viewer outlives the call that opened it, so it is deleted here; otherwise the next test
    // would find it still open.
    delete HelpViewer::Current();
    HelpFiles::SetSearchPath(savedPath_);
  }

  // Captured when the fixture is built, before a test can call SetSearchPath.
  QStringList savedPath_ = HelpFiles::SearchPath();
  // Collects the message boxes raised during the test so that MessageBoxes::TakeShown can read
  // them back.
  ScopedMessageBoxAnswers boxes_;
};

TEST_F(HelpTest, OpensTheViewerAtTheHomeTopic) {
  ASSERT_TRUE(ShowHelp());

  HelpViewer* viewer = HelpViewer::Current();
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->isVisible());
  EXPECT_EQ(viewer->Browser().source().fileName(), QStringLiteral("Kestrelon.htm"));
  EXPECT_FALSE(viewer->Browser().documentTitle().isEmpty());
  EXPECT_TRUE(MessageBoxes::TakeShown().empty());
}

TEST_F(HelpTest, OneWindowServesEveryRequest) {
  ASSERT_TRUE(ShowHelp(nullptr, QStringLiteral("Kestrelon.htm")));
  HelpViewer* first = HelpViewer::Current();
  // Moves away from the home page, so the second request must bring the same window back to it.
  first->Browser().setSource(QUrl(QStringLiteral("qrc:/help/alerts.htm")));

  ASSERT_TRUE(ShowHelp());

  EXPECT_EQ(HelpViewer::Current(), first);
  EXPECT_EQ(first->Browser().source().fileName(), QStringLiteral("Kestrelon.htm"));
}

TEST_F(HelpTest, HelpThatCannotBeFoundOrShownIsAnError) {
  test::TempDir dir;
  const QString folder = QString::fromStdString(dir.Path().string());
  // Creating the file and letting the temporary QFile close leaves a zero-byte page, which exists
  // yet cannot be shown.
  QFile(folder + QStringLiteral("/Kestrelon.htm")).open(QIODevice::WriteOnly);  // empty page
  struct Case {
    const char* name;
    QStringList path;
  } cases[] = {
      {"no folders", {}},
      {"folder without the page", {QStringLiteral("/nonexistent-kestrelon-help")}},
      {"empty page", {folder}},
  };
  for (const Case& c : cases) {
    HelpFiles::SetSearchPath(c.path);

    EXPECT_FALSE(ShowHelp()) << c.name;

    EXPECT_EQ(HelpViewer::Current(), nullptr) << c.name;
    const std::vector<MessageBoxRequest> shown = MessageBoxes::TakeShown();
    ASSERT_EQ(shown.size(), 1u) << c.name;
    EXPECT_EQ(shown[0].text, kHelpError);
    // The style is masked so that only the bits MB_ICONERROR occupies are compared.
    EXPECT_EQ(shown[0].style & 0xF0u, MB_ICONERROR);
  }
}

TEST_F(HelpTest, PagesOnDiskAreFoundThroughTheSearchPath) {
  test::TempDir dir;
  const QString folder = QString::fromStdString(dir.Path().string());
  QFile page(folder + QStringLiteral("/Kestrelon.htm"));
  ASSERT_TRUE(page.open(QIODevice::WriteOnly));
  page.write("<html><head><title>On disk</title></head><body>Local help</body></html>");
  page.close();
  // The missing first folder must be skipped and the page taken from the second.
  HelpFiles::SetSearchPath({QStringLiteral("/nonexistent-kestrelon-help"), folder});

  ASSERT_TRUE(ShowHelp());

  EXPECT_EQ(HelpViewer::Current()->Browser().source(),
            QUrl::fromLocalFile(folder + QStringLiteral("/Kestrelon.htm")));
  EXPECT_EQ(HelpViewer::Current()->Browser().documentTitle(), QStringLiteral("On disk"));
}

TEST_F(HelpTest, BackForwardAndHomeWalkTheHistory) {
  ASSERT_TRUE(ShowHelp());
  HelpViewer& viewer = *HelpViewer::Current();
  EXPECT_FALSE(viewer.BackAction()->isEnabled());
  // Builds the history Kestrelon.htm → alerts.htm → eventlog.htm; the steps then go back twice,
  // forward once and home.
  viewer.Browser().setSource(QUrl(QStringLiteral("alerts.htm")));
  viewer.Browser().setSource(QUrl(QStringLiteral("eventlog.htm")));

  struct Step {
    QAction* action;
    const char* page;
  } steps[] = {{viewer.BackAction(), "alerts.htm"},
               {viewer.BackAction(), "Kestrelon.htm"},
               {viewer.ForwardAction(), "alerts.htm"},
               {viewer.HomeAction(), "Kestrelon.htm"}};
  for (const Step& s : steps) {
    ASSERT_TRUE(s.action->isEnabled()) << s.page;
    s.action->trigger();
    EXPECT_EQ(viewer.Browser().source().fileName(), QString::fromLatin1(s.page));
  }
}

// The Details window runs as a modal dialog; help opened from it must take
// input while it runs, and stay open after it ends.
TEST_F(HelpTest, ViewerStaysUsableWhileAModalDialogRuns) {
  QDialog modal;
  // QPointer becomes null if the viewer is deleted when the modal ends, which the checks after
  // exec() rely on.
  QPointer<HelpViewer> viewer;
  std::string pageAfterClick;
  // A zero timer fires inside modal.exec(), so everything here runs while the dialog is modal.
  QTimer::singleShot(0, &modal, [&] {
    ASSERT_TRUE(ShowHelp(&modal));
    viewer = HelpViewer::Current();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
    viewer->Browser().setSource(QUrl(QStringLiteral("alerts.htm")));
    // Through the window system, where a modal dialog blocks input to other windows.
    QWidget* home = viewer->findChild<QToolBar*>()->widgetForAction(viewer->HomeAction());
    const QPoint at = home->mapTo(viewer.data(), home->rect().center());
    // Clicking the QWindow rather than the widget routes the event the way the window system does,
    // where modal blocking applies.
    QTest::mouseClick(viewer->windowHandle(), Qt::LeftButton, {}, at);
    pageAfterClick = viewer->Browser().source().fileName().toStdString();
    modal.accept();
  });
  modal.exec();

  EXPECT_EQ(pageAfterClick, "Kestrelon.htm");
  ASSERT_FALSE(viewer.isNull());
  EXPECT_TRUE(viewer->isVisible());
  // With no parent, the viewer is not tied to the dialog, so it survives accept().
  EXPECT_EQ(viewer->parentWidget(), nullptr);
}

// Every page, picture and anchor a help page points at exists, and web links
// go only to the product's site.
TEST_F(HelpTest, EveryLinkInTheHelpResolves) {
  const QDir help(QStringLiteral(":/help"));
  const QStringList pages = help.entryList(QDir::Files);
  ASSERT_GE(pages.size(), 5) << "the help is several pages";
  // Captures the quoted value of every href or src attribute, in any letter case.
  const QRegularExpression reference(QStringLiteral(R"re((?:href|src)\s*=\s*"([^"]*)")re"),
                                     QRegularExpression::CaseInsensitiveOption);
  int checked = 0;
  for (const QString& page : pages) {
    // Entries other than .htm, such as pictures, count toward the five files but are not scanned.
    if (!page.endsWith(QStringLiteral(".htm"))) continue;
    QFile file(help.filePath(page));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << page.toStdString();
    const QString html = QString::fromUtf8(file.readAll());
    EXPECT_FALSE(html.contains(QStringLiteral("<script"), Qt::CaseInsensitive)) << page.toStdString();
    for (const auto& match : reference.globalMatch(html)) {
      const QUrl link(match.captured(1));
      const std::string where = page.toStdString() + " -> " + match.captured(1).toStdString();
      ++checked;
      if (!link.isRelative()) {
        EXPECT_TRUE(link.toString().startsWith(QLatin1String(kWebSiteBase)) ||
                    link.scheme() == QLatin1String("mailto"))
            << where;
        continue;
      }
      // A fragment-only link such as #top has an empty path and points into the same page.
      const QString target = link.path().isEmpty() ? page : link.path();
      ASSERT_TRUE(help.exists(target)) << where;
      if (!link.hasFragment()) continue;
      QFile targetFile(help.filePath(target));
      ASSERT_TRUE(targetFile.open(QIODevice::ReadOnly));
      const QString targetHtml = QString::fromUtf8(targetFile.readAll());
      const QString anchor = link.fragment();
      // An anchor counts if the target page has an id or name attribute with exactly that value.
      EXPECT_TRUE(targetHtml.contains(QStringLiteral("id=\"%1\"").arg(anchor)) ||
                  targetHtml.contains(QStringLiteral("name=\"%1\"").arg(anchor)))
          << where;
    }
  }
  // Guards against the pattern silently matching nothing and the loop checking no links at all.
  EXPECT_GT(checked, 20);
}

}  // namespace
}  // namespace kestrelon
