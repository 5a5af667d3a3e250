/*
 * Builds the pause and resume entries of a menu and formats how long alerts stay paused.
 */
#include "shell/PauseMenu.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QMenu>

#include "model/HostRecord.h"

namespace kestrelon {
namespace {

// The file's texts in the user's language.
struct Text {
  Q_DECLARE_TR_FUNCTIONS(PauseMenu)
};

QAction* AddItem(QMenu& menu, const QString& text, int id, bool enabled) {
  QAction* action = menu.addAction(text);
  action->setObjectName(QString::number(id));
  action->setData(id);
  action->setEnabled(enabled);
  return action;
}

}  // namespace

void AddPauseMenu(QMenu& menu, int firstPauseId, int resumeId, bool enabled) {
  QMenu* pause = menu.addMenu(Text::tr("&Pause Alerts"));
  pause->setEnabled(enabled);
  // Ids follow the order of kPauseLengths: the first length gets firstPauseId, the next
  // firstPauseId + 1, and so on.
  for (int i = 0; i < kPauseChoices; ++i)
    AddItem(*pause, Text::tr(kPauseLengths[i].menuText), firstPauseId + i, enabled);
  AddItem(menu, Text::tr("Res&ume Alerts"), resumeId, enabled);
}

QString PausedText(std::int64_t pausedUntil, std::int64_t utcNow) {
  if (pausedUntil == kPausedUntilResumed) return Text::tr("until resumed");
  // A time already passed counts as not paused; a future one is shown as local clock time, without
  // the date.
  if (pausedUntil <= utcNow) return {};
  const QDateTime until = QDateTime::fromSecsSinceEpoch(pausedUntil);
  return Text::tr("until %1").arg(QLocale().toString(until.time(), QLocale::ShortFormat));
}

}  // namespace kestrelon
