/*
 * Checks CHtmlCtrl on its own: how AppCommand splits an app: address and how CreateInPlaceOfStatic
 * swaps a placeholder child for the view. It also checks that web addresses go to the system
 * browser through UrlOpener while the page stays, and that loading a missing resource page fails.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

#include "desktop/UrlOpener.h"
#include "shell/CHtmlCtrl.h"

namespace kestrelon {
namespace {

TEST(HtmlCtrlTest, AppCommandIsTheTextAfterTheSchemeInAnyLetterCase) {
  struct Case {
    const char* address;
    const char* command;  // nullptr: not a command
  } cases[] = {
      {"app:ok", "ok"},
      {"APP:OK", "OK"},
      {"App:Refresh", "Refresh"},
      {"app:", ""},
      {"https://www.kestrelon.example/app:ok", nullptr},
      {"Kestrelon.htm", nullptr},
      {"qrc:/about.htm", nullptr},
      {"application:ok", nullptr},
  };
  for (const Case& c : cases) {
    // The scheme is matched without regard to case, and the command keeps its letters as written.
    // app: alone gives an empty but non-null command, while any other scheme, even one with app:ok
    // in its path, gives a null string.
    const QString command = CHtmlCtrl::AppCommand(QUrl(QString::fromLatin1(c.address)));
    if (c.command)
      EXPECT_EQ(command, QString::fromLatin1(c.command)) << c.address;
    else
      EXPECT_TRUE(command.isNull()) << c.address;
  }
}

TEST(HtmlCtrlTest, TakesThePlaceAndIdOfTheStatic) {
  QDialog dialog;
  auto* layout = new QVBoxLayout(&dialog);
  auto* placeholder = new QLabel(&dialog);
  placeholder->setObjectName(QStringLiteral("1002"));
  layout->addWidget(placeholder);
  CHtmlCtrl view;

  // No child is named 1003, so nothing is replaced.
  EXPECT_FALSE(view.CreateInPlaceOfStatic(1003, &dialog));
  ASSERT_TRUE(view.CreateInPlaceOfStatic(1002, &dialog));

  EXPECT_EQ(dialog.findChild<QWidget*>(QStringLiteral("1002")), &view);
  EXPECT_EQ(dialog.findChild<QLabel*>(), nullptr);
  // The view takes the placeholder's slot in the layout, not just its name.
  EXPECT_EQ(layout->indexOf(&view), 0);
}

TEST(HtmlCtrlTest, WebAddressesOpenInTheBrowserAndTheViewStays) {
  ScopedUrlRecording urls;
  CHtmlCtrl view;
  ASSERT_TRUE(view.LoadFromResource(QStringLiteral("about.htm")));
  const QUrl page = view.source();

  view.setSource(QUrl(QStringLiteral("https://www.kestrelon.example/faqs.html")));

  EXPECT_EQ(view.source(), page);
  // Handing the address to UrlOpener must not add a history entry.
  EXPECT_FALSE(view.isBackwardAvailable());
  const std::vector<QUrl> opened = UrlOpener::TakeOpened();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://www.kestrelon.example/faqs.html")));
}

TEST(HtmlCtrlTest, MissingResourcePageIsReported) {
  CHtmlCtrl view;
  EXPECT_FALSE(view.LoadFromResource(QStringLiteral("no-such-page.htm")));
}

}  // namespace
}  // namespace kestrelon
