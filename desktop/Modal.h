#pragma once

#include <QDialog>

namespace kestrelon {

// Runs a dialog modal to its own window chain only. Application-modal
// dialogs would block every other window: alert boxes that checks raise
// while the Details window or one of its dialogs is open could then not be
// answered.
inline int RunModal(QDialog& dialog) {
  dialog.setWindowModality(Qt::WindowModal);
  return dialog.exec();
}

}  // namespace kestrelon
