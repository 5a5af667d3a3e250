#pragma once

// The keys a menu's items are chosen with: no two items of one menu may share
// one, or the key only moves between them.

#include <QAction>
#include <QMenu>
#include <QString>
#include <map>

namespace kestrelon::test {

// The letter after the "&" that is not doubled, lower case; empty for none.
inline QString MnemonicOf(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] != '&') return text[i + 1].toLower();
    ++i;
  }
  return {};
}

// "menu: &Remove / &Resume Alerts" for every key two items of a menu (or of
// one of its submenus) share; empty when there are none.
inline QString SharedMnemonics(const QMenu& menu) {
  QString shared;
  std::map<QString, QString> taken;
  for (const QAction* action : menu.actions()) {
    if (action->menu()) shared += SharedMnemonics(*action->menu());
    const QString key = MnemonicOf(action->text());
    if (key.isEmpty()) continue;
    const auto [at, added] = taken.emplace(key, action->text());
    if (!added) shared += menu.title() + ": " + at->second + " / " + action->text() + "\n";
  }
  return shared;
}

}  // namespace kestrelon::test
