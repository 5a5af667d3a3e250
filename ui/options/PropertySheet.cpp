#include "ui/options/PropertySheet.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "ui/dialogs/DialogControls.h"

namespace kestrelon {

PropertySheet::PropertySheet(QWidget* parent)
    : QDialog(parent), tabs_(new QTabBar(this)), stack_(new QStackedWidget(this)) {
  setWindowTitle(QStringLiteral("Options"));
  QDialogButtonBox* buttons = OkCancelButtons(this, true);
  apply_ = buttons->findChild<QPushButton*>(QString::number(kApplyId));
  apply_->setEnabled(false);
  connect(apply_, &QPushButton::clicked, this, [this] {
    if (ApplyShownPages()) apply_->setEnabled(false);
  });
  connect(tabs_, &QTabBar::currentChanged, this, &PropertySheet::TabRequested);

  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->addWidget(tabs_);
  layout->addWidget(stack_);
  layout->addSpacing(8);
  layout->addWidget(buttons);
}

void PropertySheet::AddPage(PropertyPage* page, const QString& caption) {
  pages_.push_back(page);
  initialized_.push_back(false);
  stack_->addWidget(page);
  connect(page, &PropertyPage::Changed, apply_, [this] { apply_->setEnabled(true); });
  const QSignalBlocker quiet(tabs_);
  tabs_->addTab(caption);
}

void PropertySheet::showEvent(QShowEvent* event) {
  if (current_ < 0 && !pages_.empty()) ShowPage(0);
  QDialog::showEvent(event);
}

void PropertySheet::accept() {
  if (ApplyShownPages()) QDialog::accept();
}

void PropertySheet::ShowPage(int index) {
  current_ = index;
  {
    const QSignalBlocker quiet(tabs_);
    tabs_->setCurrentIndex(index);
  }
  stack_->setCurrentIndex(index);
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
  if (current_ >= 0 && !pages_[current_]->Leave()) return false;
  for (std::size_t i = 0; i < pages_.size(); ++i)
    if (initialized_[i]) pages_[i]->Apply();
  return true;
}

}  // namespace kestrelon
