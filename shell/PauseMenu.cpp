#include "shell/PauseMenu.h"

#include <QDateTime>
#include <QLocale>
#include <QMenu>

#include "model/HostRecord.h"

namespace kestrelon {
namespace {

struct PauseChoice {
  const char* text;
  std::int64_t seconds;  // 0: until resumed
};

constexpr PauseChoice kChoices[kPauseChoices] = {
    {"&15 minutes", 15 * 60}, {"&1 hour", 60 * 60}, {"&4 hours", 4 * 60 * 60},
    {"&Until resumed", 0}};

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
    AddItem(*pause, QString::fromLatin1(kChoices[i].text), firstPauseId + i, enabled);
  AddItem(menu, QStringLiteral("&Resume Alerts"), resumeId, enabled);
}

std::int64_t PauseUntil(int choice, std::int64_t utcNow) {
  if (choice < 0 || choice >= kPauseChoices) return 0;
  const std::int64_t seconds = kChoices[choice].seconds;
  return seconds == 0 ? kPausedUntilResumed : utcNow + seconds;
}

QString PausedText(std::int64_t pausedUntil, std::int64_t utcNow) {
  if (pausedUntil == kPausedUntilResumed) return QStringLiteral("until resumed");
  if (pausedUntil <= utcNow) return {};
  const QDateTime until = QDateTime::fromSecsSinceEpoch(pausedUntil);
  return QStringLiteral("until ") +
         QLocale().toString(until.time(), QLocale::ShortFormat);
}

}  // namespace kestrelon
