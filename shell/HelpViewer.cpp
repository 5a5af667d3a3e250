/*
 * Runs one shared help window. ShowHelp locates the topic, creates the viewer on first use, opens
 * the page and brings the window forward, or shows an error box when the page is not found or
 * comes out empty. The single instance lives in a QPointer that clears itself when the window,
 * deleted on close, goes away, so the next request builds a new one. While a modal dialog runs,
 * the viewer is reparented under it and released again when that dialog finishes.
 */
#include "shell/HelpViewer.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QShortcut>
#include <QStyle>
#include <QToolBar>

#include "desktop/MessageBoxes.h"
#include "shell/Help.h"
#include "shell/HelpFiles.h"

namespace kestrelon {
namespace {

const char kHelpError[] = QT_TRANSLATE_NOOP("kestrelon::HelpViewer",
                                            "HTML Help error! Please contact your program vendor.");

QPointer<HelpViewer>& Instance() {
  static QPointer<HelpViewer> viewer;
  return viewer;
}

// An open modal dialog (the Details window runs as one) blocks every other
// top-level window, so the viewer becomes a window of that dialog while it
// runs, and free again when it ends, to stay usable and open throughout.
void FollowModalDialog(HelpViewer& viewer) {
  QWidget* modal = QApplication::activeModalWidget();
  // Nothing to do when no dialog is modal and the viewer is free, or when it already hangs under
  // the current modal dialog.
  if (modal == &viewer || viewer.parentWidget() == modal) return;
  // setParent hides the widget and can move it, so geometry and visibility are saved here and put
  // back.
  const QRect geometry = viewer.geometry();
  const bool wasVisible = viewer.isVisible();
  viewer.setParent(modal, Qt::Window);
  if (wasVisible) viewer.setGeometry(geometry);
  if (auto* dialog = qobject_cast<QDialog*>(modal)) {
    // SingleShotConnection drops the link after the first finish, so handlers do not pile up
    // across dialogs; with the viewer as context, the link also ends if the viewer is deleted
    // first.
    QObject::connect(dialog, &QDialog::finished, &viewer, [&viewer] {
      if (viewer.parentWidget()) {
        const bool visible = viewer.isVisible();
        const QRect geometry = viewer.geometry();
        viewer.setParent(nullptr, Qt::Window);
        viewer.setGeometry(geometry);
        viewer.setVisible(visible);
      }
    }, Qt::SingleShotConnection);
  }
}

}  // namespace

HelpViewer::HelpViewer(QWidget* parent) : QMainWindow(parent), browser_(new CHtmlCtrl(this)) {
  // Closing deletes the window, which also clears the QPointer held by Instance.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("HelpViewer"));
  setCentralWidget(browser_);
  BuildToolBar();
  resize(820, 640);
  connect(browser_, &QTextBrowser::sourceChanged, this, &HelpViewer::UpdateTitle);
  connect(qApp, &QCoreApplication::aboutToQuit, this, &QWidget::close);
  // Closed as other help and document windows close.
  for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
    connect(new QShortcut(keys, this), &QShortcut::activated, this, &QWidget::close);
}

void HelpViewer::BuildToolBar() {
  QToolBar* bar = addToolBar(tr("Navigation"));
  bar->setMovable(false);
  bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  back_ = bar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), tr("&Back"),
                         browser_, &QTextBrowser::backward);
  back_->setShortcut(QKeySequence::Back);
  forward_ = bar->addAction(style()->standardIcon(QStyle::SP_ArrowForward),
                            tr("&Forward"), browser_, &QTextBrowser::forward);
  forward_->setShortcut(QKeySequence::Forward);
  home_ = bar->addAction(style()->standardIcon(QStyle::SP_DirHomeIcon), tr("&Home"),
                         browser_, &QTextBrowser::home);
  back_->setEnabled(false);
  forward_->setEnabled(false);
  connect(browser_, &QTextBrowser::backwardAvailable, back_, &QAction::setEnabled);
  connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QAction::setEnabled);
}

bool HelpViewer::Open(const QUrl& page) {
  browser_->setSource(page);
  // A page that could not be read leaves an empty document, the only failure sign used here.
  if (browser_->document()->isEmpty()) return false;
  UpdateTitle();
  return true;
}

void HelpViewer::UpdateTitle() {
  const QString title = browser_->documentTitle();
  setWindowTitle(title.isEmpty() ? tr("Kestrelon Help") : tr("Kestrelon Help - ") + title);
}

HelpViewer* HelpViewer::Current() { return Instance(); }

bool ShowHelp(QWidget* parent, const QString& topic) {
  const QUrl page = HelpFiles::Locate(topic.isEmpty() ? QString::fromLatin1(HelpFiles::kHomeTopic)
                                                      : topic);
  QPointer<HelpViewer>& viewer = Instance();
  const bool created = !viewer;
  if (created) viewer = new HelpViewer;
  // A viewer made just for this request is deleted on failure; one that already existed is kept.
  if (page.isEmpty() || !viewer->Open(page)) {
    if (created) delete viewer;
    MessageBoxes::Error(HelpViewer::tr(kHelpError), parent);
    return false;
  }
  FollowModalDialog(*viewer);
  viewer->show();
  // Clears only the minimized flag, so a maximized window stays maximized.
  viewer->setWindowState(viewer->windowState() & ~Qt::WindowMinimized);
  viewer->raise();
  viewer->activateWindow();
  return true;
}

}  // namespace kestrelon
