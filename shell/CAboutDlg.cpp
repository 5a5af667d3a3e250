#include "shell/CAboutDlg.h"

#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrelon {

CAboutCtrl::CAboutCtrl(QWidget* parent) : CHtmlCtrl(parent) {
  setAccessibleName(tr("About Kestrelon"));
  // A page to look at, not a text to copy: links are the only thing it reacts to.
  setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  setAcceptDrops(false);
  setFrameShape(QFrame::NoFrame);
}

void CAboutCtrl::OnAppLink(const QString& command) {
  if (command.compare(QLatin1String("ok"), Qt::CaseInsensitive) != 0) return;
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* dialog = qobject_cast<QDialog*>(w)) {
      dialog->accept();
      return;
    }
  }
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QString::number(kDialogId));
  setWindowTitle(tr("About Kestrelon"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* placeholder = new QLabel(this);
  placeholder->setObjectName(QString::number(kPageId));
  layout->addWidget(placeholder);
  SetSizeInDialogUnits(250, 180);

  page_.CreateInPlaceOfStatic(kPageId, this);
  page_.LoadFromResource(QStringLiteral("about.htm"));
}

void CAboutDlg::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Dialog units follow the dialog's font, so the box keeps its proportions
// whatever font size the desktop uses.
void CAboutDlg::SetSizeInDialogUnits(int width, int height) {
  const QFontMetrics metrics(font());
  const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  const int baseX = (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2;
  const int baseY = metrics.height();
  setFixedSize(width * baseX / 4, height * baseY / 8);
}

}  // namespace kestrelon
