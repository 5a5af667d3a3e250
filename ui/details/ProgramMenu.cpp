/*
 * Builds the Details window's menu bar with a single menu whose actions carry their command id as
 * both data and object name. Update sets each action's enabling, and the start or stop text, from
 * the frame once at build time and again every time the menu is about to show. A triggered
 * action's id goes straight to frame.ProgramCommand. Both connections capture the frame by
 * reference, so it has to outlive the menu.
 */
#include "ui/details/ProgramMenu.h"

#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>

#include "shell/Commands.h"
#include "shell/PauseMenu.h"
#include "ui/details/DetailsFrame.h"

namespace kestrelon {
namespace {

// The file's texts in the user's language.
struct Text {
  // Gives the anonymous struct tr() under the ProgramMenu context, which the menu's texts are
  // translated in.
  Q_DECLARE_TR_FUNCTIONS(ProgramMenu)
};

constexpr int kProgramMenuId = 1520;

QAction* AddCommand(QMenu& menu, int id, const QString& text) {
  QAction* action = menu.addAction(text);
  action->setObjectName(QString::number(id));
  action->setData(id);
  return action;
}

// Texts and enabling as the program stands when the menu opens.
void Update(QMenu& menu, const DetailsFrame& frame) {
  // Separators are actions too, but without data, so they are skipped.
  for (QAction* action : menu.findChildren<QAction*>()) {
    if (!action->data().isValid()) continue;
    const int id = action->data().toInt();
    action->setEnabled(frame.ProgramCommandEnabled(id));
    if (id == ID_START_STOP)
      action->setText(frame.Monitoring() ? Text::tr("&Stop Monitoring")
                                         : Text::tr("&Start Monitoring"));
  }
}

}  // namespace

QMenuBar* BuildProgramMenu(DetailsFrame& frame, QWidget* parent) {
  auto* bar = new QMenuBar(parent);
  QMenu* menu = bar->addMenu(Text::tr("&Kestrelon"));
  menu->setObjectName(QString::number(kProgramMenuId));
  // Left without text since Update sets it just below.
  AddCommand(*menu, ID_START_STOP, QString());
  menu->addSeparator();
  AddPauseMenu(*menu, ID_PAUSE_ALERTS_FIRST, ID_RESUME_ALERTS);
  menu->addSeparator();
  AddCommand(*menu, ID_APP_ABOUT, Text::tr("&About Kestrelon"));
  menu->addSeparator();
  AddCommand(*menu, ID_APP_EXIT, Text::tr("E&xit"));
  Update(*menu, frame);
  QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, &frame] { Update(*menu, frame); });
  // Only actions carrying an id give a command.
  QObject::connect(menu, &QMenu::triggered, menu, [&frame](QAction* action) {
    if (action->data().isValid()) frame.ProgramCommand(action->data().toInt());
  });
  return bar;
}

}  // namespace kestrelon
