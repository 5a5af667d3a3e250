/*
 * Implements a tabbed dialog in which a tab bar picks the page shown in a stacked widget. Each
 * page is initialized on first showing. Switching tabs asks the current page to Leave, and a
 * refusal moves the bar back. OK and Apply both go through ApplyShownPages: the current page is
 * left, then every initialized page is committed, and pages are applied only if all of them
 * commit. initialized_ runs parallel to pages_ by index, and current_ stays -1 until the first
 * show.
 */
#include "ui/options/PropertySheet.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "desktop/ScreenFit.h"

#include "ui/dialogs/DialogControls.h"

namespace kestrelon {

void AddTabSwitchKeys(QTabBar& tabs, QWidget& window) {
  const auto step = [&tabs](int by) {
    const int count = tabs.count();
    // Adding count keeps the index non-negative when stepping back. For example, index 0, by -1
    // and count 3 give (0-1+3)%3 = 2.
    if (count > 0) tabs.setCurrentIndex((tabs.currentIndex() + by + count) % count);
  };
  for (auto [keys, by] : {std::pair{QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
                          {QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
                          {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
                          {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1}}) {
    auto* shortcut = new QShortcut(keys, &window);
    // Structured bindings cannot be captured directly in C++17, so by is copied with an
    // init-capture.
    QObject::connect(shortcut, &QShortcut::activated, &tabs, [step, by = by] { step(by); });
  }
}

PropertySheet::PropertySheet(QWidget* parent)
    : QDialog(parent), tabs_(new QTabBar(this)), stack_(new QStackedWidget(this)) {
  setWindowTitle(tr("Options"));
  buttons_ = OkCancelButtons(this, true);
  // The Apply button is found by its object name, kApplyId as a number. It stays disabled until a
  // page emits Changed.
  apply_ = buttons_->findChild<QPushButton*>(QString::number(kApplyId));
  apply_->setEnabled(false);
  connect(apply_, &QPushButton::clicked, this, [this] {
    // After a refusal, Apply stays enabled so the user can retry.
    if (ApplyShownPages()) apply_->setEnabled(false);
  });
  // Every tab in sight: scroll arrows would also sit in the focus chain.
  tabs_->setUsesScrollButtons(false);
  connect(tabs_, &QTabBar::currentChanged, this, &PropertySheet::TabRequested);
  AddTabSwitchKeys(*tabs_, *this);

  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->addWidget(tabs_);
  layout->addWidget(ScrollingBody(stack_));
  layout->addSpacing(8);
  layout->addWidget(buttons_);
  FitOnShow(*this);
}

void PropertySheet::AddPage(PropertyPage* page, const QString& caption) {
  pages_.push_back(page);
  initialized_.push_back(false);
  stack_->addWidget(page);
  connect(page, &PropertyPage::Changed, apply_, [this] { apply_->setEnabled(true); });
  // Adding the first tab makes it current and would emit currentChanged, which would show a page
  // before the sheet is shown.
  const QSignalBlocker quiet(tabs_);
  tabs_->addTab(caption);
}

void PropertySheet::showEvent(QShowEvent* event) {
  // Runs on the first show only, once all pages have been added.
  if (current_ < 0 && !pages_.empty()) {
    PutButtonsLastInTabOrder();
    ShowPage(0);
  }
  QDialog::showEvent(event);
}

// Pages join the sheet after its buttons; Tab is to go from the tab bar
// through the page shown, then to OK, Cancel and Apply.
void PropertySheet::PutButtonsLastInTabOrder() {
  QWidget* last = tabs_;
  // Walks the whole focus chain back round to tabs_. It keeps the last focusable widget that is
  // inside the dialog but outside the button box.
  for (QWidget* w = tabs_->nextInFocusChain(); w != tabs_; w = w->nextInFocusChain())
    if (isAncestorOf(w) && !buttons_->isAncestorOf(w) && w->focusPolicy() != Qt::NoFocus)
      last = w;
  for (QAbstractButton* button : buttons_->buttons()) {
    QWidget::setTabOrder(last, button);
    last = button;
  }
}

// Tab from the tab bar enters the page shown.
bool PropertySheet::focusNextPrevChild(bool next) {
  if (next && focusWidget() == tabs_ && current_ >= 0) {
    QWidget* page = pages_[current_];
    // Stops at the first widget outside the page. If no descendant can take Tab focus, Qt's
    // default handling applies.
    for (QWidget* w = page->nextInFocusChain(); page->isAncestorOf(w); w = w->nextInFocusChain())
      if (w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
        w->setFocus(Qt::TabFocusReason);
        return true;
      }
  }
  return QDialog::focusNextPrevChild(next);
}

void PropertySheet::accept() {
  if (ApplyShownPages()) QDialog::accept();
}

void PropertySheet::ShowPage(int index) {
  current_ = index;
  {
    // Blocked so that moving the bar here does not call TabRequested again.
    const QSignalBlocker quiet(tabs_);
    tabs_->setCurrentIndex(index);
  }
  stack_->setCurrentIndex(index);
  // Later showings keep the page's edits, because Initialize runs only once.
  if (!initialized_[index]) {
    initialized_[index] = true;
    pages_[index]->Initialize();
  }
}

// The tab bar has already moved; it goes back when the page refuses to go.
void PropertySheet::TabRequested(int index) {
  if (index == current_) return;
  if (current_ >= 0 && !pages_[current_]->Leave()) {
    const QSignalBlocker quiet(tabs_);
    tabs_->setCurrentIndex(current_);
    return;
  }
  ShowPage(index);
}

bool PropertySheet::ApplyShownPages() {
  // A page that was never shown is neither committed nor applied.
  if (current_ >= 0 && !pages_[current_]->Leave()) return false;
  for (std::size_t i = 0; i < pages_.size(); ++i)
    if (initialized_[i] && !pages_[i]->Commit()) {
      // ShowPage bypasses Leave on the page being left.
      ShowPage(static_cast<int>(i));  // with the field it refused focused
      return false;
    }
  // Runs only after every commit has succeeded, so no page applies when any page refuses.
  for (std::size_t i = 0; i < pages_.size(); ++i)
    if (initialized_[i]) pages_[i]->Apply();
  return true;
}

}  // namespace kestrelon
