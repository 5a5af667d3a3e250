#include "ui/dialogs/TestMessageBox.h"

#include <QCoreApplication>

#include "desktop/MessageBoxes.h"
#include "desktop/TimedMessageBox.h"

namespace kestrelon {
namespace {

// The file's texts in the user's language.
struct Text {
  Q_DECLARE_TR_FUNCTIONS(TestMessageBox)
};

}  // namespace

void ShowTestMessageBox(unsigned style, const QString& text, int seconds, QWidget* owner) {
  const QString shown = text.isEmpty() ? Text::tr(
                                             "This is a message sent automatically by Kestrelon "
                                             "while testing the settings for message alert "
                                             "notification.")
                                       : text;
  const QString caption = Text::tr("Kestrelon Test Message");
  if (seconds > 0) {
    // Owned by the testing dialog: without an owner it would block every
    // window, real alert boxes included, for up to ten minutes. Who closed
    // it does not matter to a test.
    ShowTimedMessageBox(style, shown, caption, static_cast<unsigned>(seconds) * 1000, IDOK,
                        Text::tr("\n\nThis message box will be closed in %d seconds..."),
                        owner);
    return;
  }
  MessageBoxRequest request;
  request.text = shown.toStdString();
  request.caption = caption.toStdString();
  request.style = style;
  MessageBoxes::Show(request, owner);
}

}  // namespace kestrelon
