#include "shell/PauseMenu.h"

#include <QDateTime>
#include <QLocale>
#include <QMenu>

#include "model/HostRecord.h"

namespace kestrelon {
namespace {

QAction* AddItem(QMenu& menu, const QString& text, int id, bool enabled) {
  QAction* action = menu.addAction(text);
  action->setObjectName(QString::number(id));
  action->setData(id);
  action->setEnabled(enabled);
  return action;
}

}  // namespace

void AddPauseMenu(QMenu& menu, int firstPauseId, int resumeId, bool enabled) {
  QMenu* pause = menu.addMenu(QStringLiteral("&Pause Alerts"));
  pause->setEnabled(enabled);
  for (int i = 0; i < kPauseChoices; ++i)
    AddItem(*pause, QString::fromLatin1(kPauseLengths[i].menuText), firstPauseId + i, enabled);
  AddItem(menu, QStringLiteral("Res&ume Alerts"), resumeId, enabled);
}

QString PausedText(std::int64_t pausedUntil, std::int64_t utcNow) {
  if (pausedUntil == kPausedUntilResumed) return QStringLiteral("until resumed");
  if (pausedUntil <= utcNow) return {};
  const QDateTime until = QDateTime::fromSecsSinceEpoch(pausedUntil);
  return QStringLiteral("until ") +
         QLocale().toString(until.time(), QLocale::ShortFormat);
}

}  // namespace kestrelon
