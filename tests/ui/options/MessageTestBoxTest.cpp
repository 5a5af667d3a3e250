// The self-closing box of a message Test may block its own dialog only:
// the Details window and the alert boxes raised meanwhile stay answerable.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <memory>

#include "tests/ui/dialogs/WidgetTestSupport.h"
#include "tests/ui/options/NoColumns.h"
#include "ui/dialogs/AlertSettingsDialogs.h"
#include "ui/options/OptionsSheets.h"

namespace kestrelon {
namespace {

using test::Control;
using test::NoColumns;

QMessageBox* VisibleBox(const QString& caption) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w);
        box && box->isVisible() && box->windowTitle() == caption)
      return box;
  return nullptr;
}

// A click that goes through the window system, where modal blocking applies.
void ClickAsUser(QWidget* w) {
  QTest::mouseClick(w->window()->windowHandle(), Qt::LeftButton, {},
                    w->mapTo(w->window(), w->rect().center()));
}

TEST(MessageTestBox, BlocksItsOwnDialogOnly) {
  HostDefaults defaults;
  defaults.messageBox = {0, "Sample", 0, 0, 600, {1, 3, 5}};
  NoColumns columns;
  auto messageDialog = std::make_unique<CMonitorAddMessageSettingsDlg>();
  messageDialog->SetValues(defaults.messageBox);
  auto sheet = std::make_unique<CMonitorOptionsSheet>(nullptr, defaults, columns);
  struct Case {
    QDialog* dialog;
    int testButton;
    int pageIndex;  // on an options sheet, else -1
  };
  const Case cases[] = {{messageDialog.get(), 1063, -1}, {sheet.get(), 1204, 3}};

  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog->windowTitle().toStdString());
    // Stands for the Details window, or an alert box raised meanwhile.
    QDialog other;
    auto* otherButton = new QPushButton(QStringLiteral("OK"), &other);
    int otherClicks = 0;
    QObject::connect(otherButton, &QPushButton::clicked, [&] { ++otherClicks; });
    other.show();
    c.dialog->show();
    if (c.pageIndex >= 0) c.dialog->findChild<QTabBar*>()->setCurrentIndex(c.pageIndex);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(c.dialog));

    bool sawBox = false;
    bool dialogBlocked = false;
    QTimer::singleShot(100, [&] {
      QMessageBox* box = VisibleBox(QStringLiteral("Kestrelon Test Message"));
      sawBox = box != nullptr;
      ClickAsUser(otherButton);
      ClickAsUser(Control<QPushButton>(c.dialog, 2));  // Cancel
      dialogBlocked = c.dialog->isVisible();
      if (box) box->button(QMessageBox::Ok)->click();
    });
    Control<QPushButton>(c.dialog, c.testButton)->click();  // returns when the box closes

    EXPECT_TRUE(sawBox);
    EXPECT_EQ(otherClicks, 1) << "the box blocked a window other than its own dialog";
    EXPECT_TRUE(dialogBlocked) << "the box left its own dialog answerable";
    c.dialog->hide();
  }
}

}  // namespace
}  // namespace kestrelon
