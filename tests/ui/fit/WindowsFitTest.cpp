/*
 * Checks that windows fit a small high-density screen with an enlarged font. Each dialog, the
 * details window, the help viewer and every page of the options sheet must lie wholly inside the
 * screen's available area when shown, and each must be able to shrink to the screen's logical
 * size. The fixture enlarges the application font by 1.75 before each test and puts the captured
 * desktop font back after it. The first test confirms that the environment gives a 1280x720 screen
 * at a pixel ratio of two.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <memory>

#include "shell/Help.h"
#include "shell/HelpViewer.h"
#include "tests/ui/EveryWindow.h"

namespace kestrelon::test {
namespace {

// What a 2x screen of 2560x1440 gives: 1280x720 logical pixels.
constexpr QSize kScreen(1280, 720);

class WindowsFit : public ::testing::Test {
 protected:
  void SetUp() override {
    QFont large = desktopFont_;
    large.setPointSizeF(desktopFont_.pointSizeF() * 1.75);
    QApplication::setFont(large);
  }
  void TearDown() override { QApplication::setFont(desktopFont_); }

  // Shown, it lies on the screen whole, and it could be made that small.
  static void ExpectFits(QWidget& window, const char* name) {
    window.show();
    // Processing events lets layout and window placement settle before the frame geometry is read.
    QApplication::processEvents();
    const QRect available = window.screen()->availableGeometry();
    EXPECT_TRUE(available.contains(window.frameGeometry()))
        << name << " at " << window.frameGeometry().x() << "," << window.frameGeometry().y()
        << " is " << window.frameGeometry().width() << "x" << window.frameGeometry().height();
    // The least size takes the larger of the hint and any explicit minimum in each dimension.
    const QSize least = window.minimumSizeHint().expandedTo(window.minimumSize());
    EXPECT_LE(least.width(), kScreen.width()) << name;
    EXPECT_LE(least.height(), kScreen.height()) << name << " cannot shrink below " << least.height();
    window.hide();
  }

  // Captured when the fixture is constructed, which is before SetUp enlarges the font, so TearDown
  // can restore the desktop size.
  QFont desktopFont_ = QApplication::font();
  FakeDetailsFrame frame_;
};

TEST_F(WindowsFit, TheScreenIs1280x720LogicalPixelsAndTheFontLarge) {
  EXPECT_EQ(QGuiApplication::primaryScreen()->geometry().size(), kScreen);
  EXPECT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
  EXPECT_GE(QFontMetrics(QApplication::font()).height(), 20);
}

TEST_F(WindowsFit, EveryDialogFitsTheScreen) {
  HostDefaults defaults = HostDefaults::Factory();
  CDetailsDlg details(frame_);
  for (const auto& [name, make] : EveryDialog(defaults, details)) {
    const std::unique_ptr<QWidget> window = make();
    ExpectFits(*window, name);
  }
  ExpectFits(details, "Details");
  ASSERT_TRUE(ShowHelp());
  // ShowHelp opens the viewer; it is reached through Current and deleted once measured.
  ExpectFits(*HelpViewer::Current(), "Help");
  delete HelpViewer::Current();
}

TEST_F(WindowsFit, TheOptionsSheetsEveryPageFitsAndItsButtonsStayInSight) {
  HostDefaults defaults = HostDefaults::Factory();
  CDetailsDlg details(frame_);
  CMonitorOptionsSheet sheet(nullptr, defaults, details.MonitorColumns());
  sheet.show();
  auto* tabs = sheet.findChild<QTabBar*>();
  ASSERT_NE(tabs, nullptr);
  const QRect available = sheet.screen()->availableGeometry();
  for (int page = 0; page < tabs->count(); ++page) {
    tabs->setCurrentIndex(page);
    QApplication::processEvents();
    EXPECT_TRUE(available.contains(sheet.frameGeometry())) << tabs->tabText(page).toStdString();
    // A button missing from the sheet is skipped; any present one must lie inside the sheet on
    // every page.
    for (const char* id : {"1", "2"}) {  // OK and Cancel
      auto* button = sheet.findChild<QWidget*>(QString::fromLatin1(id));
      if (!button) continue;
      const QRect inSheet(button->mapTo(&sheet, QPoint(0, 0)), button->size());
      EXPECT_TRUE(sheet.rect().contains(inSheet)) << tabs->tabText(page).toStdString() << " " << id;
    }
  }
}

}  // namespace
}  // namespace kestrelon::test
