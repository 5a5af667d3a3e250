#pragma once

#include <QDialog>

#include "shell/CHtmlCtrl.h"

namespace kestrelon {

// The About page's view: "app:ok" closes the box it sits in.
class CAboutCtrl : public CHtmlCtrl {
  Q_OBJECT

 public:
  explicit CAboutCtrl(QWidget* parent = nullptr);

 protected:
  void OnAppLink(const QString& command) override;
};

// Dialog 102: the About page from the program's resources, filling the box.
class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kDialogId = 102;
  static constexpr int kPageId = 1002;

  explicit CAboutDlg(QWidget* parent = nullptr);

  CAboutCtrl& Page() { return page_; }

 protected:
  // Enter is the page's OK wherever the focus is.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void SetSizeInDialogUnits(int width, int height);

  CAboutCtrl page_;
};

}  // namespace kestrelon
