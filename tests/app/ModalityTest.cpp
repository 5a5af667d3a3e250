// An alert box that a check raises while the Details window (a modal
// dialog) is open must still take the user's answer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/CMainFrame.h"
#include "desktop/MessageBoxes.h"
#include "desktop/QtProfile.h"
#include "shell/Commands.h"
#include "tests/support/TempDir.h"
#include "ui/details/CDetailsDlg.h"

namespace kestrelon {
namespace {

template <class W>
W* VisibleTopLevel() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* found = qobject_cast<W*>(w); found && found->isVisible()) return found;
  return nullptr;
}

TEST(Modality, AlertBoxesStayAnswerableWhileTheDetailsWindowIsOpen) {
  CSystemTray::SetTrayAvailableForTest(true);
  test::TempDir dir;
  QtProfile profile(QString::fromStdString(dir.File("Kestrelon.conf")));
  CMainFrame frame(profile, dir.File("Kestrelon.dat"));
  ASSERT_TRUE(frame.OnCreate());

  int answer = 0;
  bool detailsWasOpen = false;
  QTimer::singleShot(0, [&] {
    detailsWasOpen = VisibleTopLevel<CDetailsDlg>() != nullptr;
    MessageBoxRequest alert;
    alert.text = "This is a message sent automatically by Kestrelon";
    alert.caption = "Kestrelon - gate - Alert Notification #1";
    MessageBoxes::ShowAsync(alert, [&](MessageBoxResult r) { answer = r.button; });
    QTimer::singleShot(50, [&] {
      // Through the window system, where modal blocking applies.
      if (QMessageBox* box = VisibleTopLevel<QMessageBox>()) {
        QAbstractButton* ok = box->button(QMessageBox::Ok);
        QTest::mouseClick(box->windowHandle(), Qt::LeftButton, {},
                          ok->mapTo(box, ok->rect().center()));
      }
      QTimer::singleShot(50, [] {
        if (CDetailsDlg* details = VisibleTopLevel<CDetailsDlg>()) details->reject();
      });
    });
  });
  frame.OnCommand(ID_DETAILS);  // returns when the window closes

  EXPECT_TRUE(detailsWasOpen);
  EXPECT_EQ(answer, IDOK) << "the click on the alert box's OK was blocked";
  CSystemTray::SetTrayAvailableForTest(std::nullopt);
}

}  // namespace
}  // namespace kestrelon
