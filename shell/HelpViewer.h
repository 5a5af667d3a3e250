#pragma once

#include <QMainWindow>

#include "shell/CHtmlCtrl.h"

class QAction;

namespace kestrelon {

// The help window: the pages with Back, Forward and Home. One window serves
// every request; asking again brings it to the front at the new topic.
class HelpViewer : public QMainWindow {
  Q_OBJECT

 public:
  explicit HelpViewer(QWidget* parent = nullptr);

  // Shows the page; false when it cannot be read or is empty.
  bool Open(const QUrl& page);

  CHtmlCtrl& Browser() { return *browser_; }
  QAction* BackAction() const { return back_; }
  QAction* ForwardAction() const { return forward_; }
  QAction* HomeAction() const { return home_; }

  // The open viewer, if any.
  static HelpViewer* Current();

 private:
  void BuildToolBar();
  void UpdateTitle();

  CHtmlCtrl* browser_;
  QAction* back_ = nullptr;
  QAction* forward_ = nullptr;
  QAction* home_ = nullptr;
};

}  // namespace kestrelon
