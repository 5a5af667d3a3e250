/*
 * Checks the About box built on CHtmlCtrl: its id, title and landscape shape, and the name,
 * version and 140×113 picture on its page. It also checks that its text cannot be selected or
 * edited while links still take clicks, and that an app:ok link closes it as accepted.
 * LinkPosition finds where a link is drawn so that a real mouse click can hit it, while other
 * tests drive links directly through setSource.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include "shell/CAboutDlg.h"

namespace kestrelon {
namespace {

// Where on the screen the page's link to href is drawn.
QPoint LinkPosition(CHtmlCtrl& view, const QString& href) {
  // Walks every block and fragment in document order and stops at the first fragment whose anchor
  // is href, so a link split over several fragments is aimed at through its first one.
  for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (fragment.charFormat().anchorHref() != href) continue;
      QTextCursor cursor(view.document());
      // Aims at the middle character so the click lands inside the link rather than on its edge;
      // for example, a fragment at position 40 of length 3 gives 41.
      cursor.setPosition(fragment.position() + fragment.length() / 2);
      // cursorRect is in viewport coordinates, which is why the caller clicks on the viewport.
      return view.cursorRect(cursor).center();
    }
  }
  // Off-screen sentinel that the caller asserts against when no link carries href.
  return {-1, -1};
}

TEST(AboutDlgTest, ShowsNameVersionAndPictureInPlaceOfTheStatic) {
  CAboutDlg dialog;
  EXPECT_EQ(dialog.objectName(), QStringLiteral("102"));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About Kestrelon"));
  EXPECT_EQ(dialog.findChild<QWidget*>(QStringLiteral("1002")), &dialog.Page());
  EXPECT_GT(dialog.width(), dialog.height());

  const QString text = dialog.Page().toPlainText();
  EXPECT_TRUE(text.contains(QStringLiteral("Kestrelon")));
  EXPECT_TRUE(text.contains(QStringLiteral("Version " KESTRELON_VERSION))) << text.toStdString();
  // loadResource may hand back a QImage or the raw file bytes, so both forms are turned into an
  // image before the size is compared.
  const QVariant picture = dialog.Page().loadResource(QTextDocument::ImageResource,
                                                      QUrl(QStringLiteral("icon.jpg")));
  const QImage image = qvariant_cast<QImage>(picture).isNull()
                           ? QImage::fromData(picture.toByteArray())
                           : qvariant_cast<QImage>(picture);
  EXPECT_EQ(image.size(), QSize(140, 113));
}

TEST(AboutDlgTest, TextCannotBeSelectedOrDragged) {
  CAboutDlg dialog;
  const Qt::TextInteractionFlags flags = dialog.Page().textInteractionFlags();
  EXPECT_FALSE(flags & Qt::TextSelectableByMouse);
  EXPECT_FALSE(flags & Qt::TextSelectableByKeyboard);
  EXPECT_FALSE(flags & Qt::TextEditable);
  EXPECT_TRUE(flags & Qt::LinksAccessibleByMouse);
}

TEST(AboutDlgTest, ClickingOkOnThePageClosesTheBox) {
  CAboutDlg dialog;
  dialog.show();
  // The text is only laid out once the window is exposed, and a link position taken before that
  // would not match where the link is drawn.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  const QPoint ok = LinkPosition(dialog.Page(), QStringLiteral("app:ok"));
  ASSERT_NE(ok, QPoint(-1, -1));

  QTest::mouseClick(dialog.Page().viewport(), Qt::LeftButton, {}, ok);

  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(AboutDlgTest, AppLinksAreCommandsNeverAddresses) {
  struct Case {
    const char* address;
    bool closes;
  } cases[] = {{"app:ok", true}, {"APP:OK", true}, {"app:Ok", true},
               {"app:other", false}, {"app:okay", false}, {"APP:", false}};
  // Each case gets a fresh dialog, because an accepted one stays hidden and keeps its result.
  for (const Case& c : cases) {
    CAboutDlg dialog;
    dialog.show();
    CHtmlCtrl& page = dialog.Page();
    const QUrl before = page.source();
    const QString html = page.toHtml();

    // Only the command word is compared, ignoring letter case: app:Ok closes, while app:okay and
    // an empty command do not, and no case may navigate or add history.
    page.setSource(QUrl(QString::fromLatin1(c.address)));

    EXPECT_EQ(!dialog.isVisible(), c.closes) << c.address;
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.closes) << c.address;
    EXPECT_EQ(page.source(), before) << c.address;
    EXPECT_EQ(page.toHtml(), html) << c.address;
    EXPECT_FALSE(page.isBackwardAvailable()) << c.address;
  }
}

}  // namespace
}  // namespace kestrelon
