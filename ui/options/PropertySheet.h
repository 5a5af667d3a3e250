#pragma once

#include <QDialog>
#include <QWidget>
#include <vector>

class QDialogButtonBox;
class QPushButton;
class QStackedWidget;
class QTabBar;

namespace kestrelon {

// Ctrl+Tab / Ctrl+PgDn and Ctrl+Shift+Tab / Ctrl+PgUp step through the tabs
// of a window, round the ends, as in any tabbed dialog.
void AddTabSwitchKeys(QTabBar& tabs, QWidget& window);

// One page of a property sheet. Set up when first shown, checked when left
// (its controls read into its values), applied on OK or Apply.
class PropertyPage : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;
  virtual void Initialize() = 0;
  // false keeps the page shown; the page has told the user why.
  virtual bool Leave() { return true; }
  // The part of applying that can be refused, such as taking a port: it runs
  // for every shown page before any page applies. false keeps the sheet open
  // on this page; the page has told the user why.
  virtual bool Commit() { return true; }
  virtual void Apply() = 0;

 signals:
  // A user's change: the sheet's Apply becomes available.
  void Changed();
};

// Tabs of pages with OK, Cancel and Apply. Only pages that were shown are
// applied; Apply is enabled only after a change.
class PropertySheet : public QDialog {
  Q_OBJECT

 public:
  explicit PropertySheet(QWidget* parent);
  void AddPage(PropertyPage* page, const QString& caption);
  void accept() override;
  QPushButton* ApplyButton() const { return apply_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void ShowPage(int index);
  void TabRequested(int index);
  bool ApplyShownPages();
  void PutButtonsLastInTabOrder();

  QTabBar* tabs_;
  QStackedWidget* stack_;
  QDialogButtonBox* buttons_;
  QPushButton* apply_;
  std::vector<PropertyPage*> pages_;
  std::vector<bool> initialized_;
  int current_ = -1;
};

}  // namespace kestrelon
