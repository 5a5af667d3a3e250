#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "desktop/MessageBoxes.h"

namespace kestrelon::test {

// The control with this numeric id under root; fails the test when missing.
template <class W>
W* Control(const QWidget* root, int id) {
  W* widget = root->findChild<W*>(QString::number(id));
  EXPECT_NE(widget, nullptr) << "control " << id;
  return widget;
}

// Runs act on the next modal dialog that opens, from inside its own loop,
// so a test can answer a dialog that the code under test runs with exec().
// Gives up after a few seconds so a dialog that never opens cannot hang.
inline void OnNextModal(std::function<void(QDialog*)> act) {
  auto* timer = new QTimer;
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, tries, act] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog && ++*tries < 500) return;
    timer->stop();
    timer->deleteLater();
    if (dialog) act(dialog);
  });
  timer->start(10);
}

// The texts of the message boxes shown since the last call.
inline std::vector<std::string> ShownTexts() {
  std::vector<std::string> texts;
  for (const MessageBoxRequest& r : MessageBoxes::TakeShown()) texts.push_back(r.text);
  return texts;
}

}  // namespace kestrelon::test
