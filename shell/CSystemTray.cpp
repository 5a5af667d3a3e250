/*
 * Keeps a tray icon and the popup menu it opens, and turns menu choices and icon clicks into
 * command ids for one handler. The constructor builds the menu once, and each item carries its
 * command id both as object name, so Action can find it, and as data, which the triggered
 * connection passes on. Create shows the icon and sets enabled_, which every setter checks, so
 * calls before Create or after RemoveIcon do nothing and report false. Before each popup,
 * UpdateMenu bolds the default item and then lets the update handler fix texts and enabling.
 */
#include "shell/CSystemTray.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QFont>

#include "shell/Commands.h"
#include "shell/PauseMenu.h"

namespace kestrelon {
namespace {

// Unset means ask the system; the test hooks set these to force an answer.
std::optional<bool> trayAvailableForTest;
std::optional<bool> statusNotifierForTest;

// The same id goes in object name and data, so lookups by Action and the triggered handler agree.
QAction* AddCommand(QMenu* menu, const QString& text, int id) {
  QAction* action = menu->addAction(text);
  action->setObjectName(QString::number(id));
  action->setData(id);
  return action;
}

}  // namespace

CSystemTray::CSystemTray() : menu_(std::make_unique<QMenu>()) { BuildMenu(); }

CSystemTray::~CSystemTray() { RemoveIcon(); }

void CSystemTray::BuildMenu() {
  menu_->setObjectName(QString::number(IDR_TRAY_MENU));
  QMenu* help = menu_->addMenu(tr("&Help"));
  AddCommand(help, tr("&Help Topics"), ID_HELP_TOPICS);
  QMenu* online = help->addMenu(tr("&Kestrelon Online"));
  AddCommand(online, tr("&What's New"), ID_ONLINE_WHATS_NEW);
  AddCommand(online, tr("&Frequently Asked Questions"), ID_ONLINE_FAQ);
  online->addSeparator();
  AddCommand(online, tr("&Contact Us"), ID_ONLINE_CONTACT_US);
  AddCommand(online, tr("&Support"), ID_ONLINE_SUPPORT);
  online->addSeparator();
  AddCommand(online, tr("&Kestrelon Home Page"), ID_ONLINE_HOME_PAGE);
  help->addSeparator();
  AddCommand(help, tr("&About Kestrelon"), ID_APP_ABOUT);
  menu_->addSeparator();
  AddPauseMenu(*menu_, ID_PAUSE_ALERTS_FIRST, ID_RESUME_ALERTS);
  menu_->addSeparator();
  AddCommand(menu_.get(), QString(), ID_START_STOP);
  AddCommand(menu_.get(), tr("&Details..."), ID_DETAILS);
  menu_->addSeparator();
  AddCommand(menu_.get(), tr("&Exit"), ID_APP_EXIT);

  connect(menu_.get(), &QMenu::aboutToShow, this, &CSystemTray::UpdateMenu);
  // Submenu entries carry no data, so only actions with an id reach the handler, and nothing is
  // sent while no handler is set.
  connect(menu_.get(), &QMenu::triggered, this, [this](QAction* action) {
    if (onCommand_ && action->data().isValid()) onCommand_(action->data().toInt());
  });
}

void CSystemTray::ShowBalloon(const QString& title, const QString& text, bool critical) {
  if (!enabled_) return;
  icon_->showMessage(title, text,
                     critical ? QSystemTrayIcon::Critical : QSystemTrayIcon::Information);
}

QAction* CSystemTray::Action(int commandId) const {
  // findChild searches recursively, so items inside the Help, Online and Pause submenus are found
  // too; the result is null for an unknown id.
  return menu_->findChild<QAction*>(QString::number(commandId));
}

void CSystemTray::UpdateMenu() {
  // The default item is shown bold, as the desktop shows a default action.
  const QList<QAction*> top = menu_->actions();
  for (int i = 0; i < top.size(); ++i) {
    QAction* a = top[i];
    // By position, the index counts every top-level action, separators and submenus included, so
    // in the built menu 5 is Start/Stop and 6 is Details; by id, the item whose data equals
    // defaultItem_ is the one made bold.
    const bool isDefault = defaultByPosition_ ? i == defaultItem_
                                              : a->data().toInt() == defaultItem_;
    QFont f = a->font();
    f.setBold(isDefault && !a->isSeparator());
    a->setFont(f);
  }
  if (onUpdate_) onUpdate_(*menu_);
}

bool CSystemTray::Create(const QString& tip, int iconId, int id) {
  // With no tray, no icon object is made and enabled_ stays false, so the setters keep refusing.
  if (!TrayAvailable()) return false;
  icon_ = std::make_unique<QSystemTrayIcon>();
  icon_->setIcon(LoadIcon(iconId));
  icon_->setToolTip(tip);
  icon_->setContextMenu(menu_.get());
  // Decided once here; a host that appears or leaves later does not change which click opens.
  singleClickOpens_ = StatusNotifierHostPresent();
  connect(icon_.get(), &QSystemTrayIcon::activated, this, &CSystemTray::OnActivated);
  icon_->show();
  iconId_ = iconId;
  id_ = id;
  enabled_ = true;
  return true;
}

bool CSystemTray::SetDefaultMenuItem(int item, bool byPosition) {
  defaultItem_ = item;
  defaultByPosition_ = byPosition;
  // The bold face follows at once rather than at the next popup.
  UpdateMenu();
  return true;
}

bool CSystemTray::SetIcon(const QIcon& icon) {
  if (!enabled_) return false;
  icon_->setIcon(icon);
  return true;
}

bool CSystemTray::SetIconFromResource(int iconId) {
  if (!enabled_) return false;
  iconId_ = iconId;
  return SetIcon(LoadIcon(iconId));
}

QIcon CSystemTray::GetIcon() const { return enabled_ ? icon_->icon() : QIcon(); }

bool CSystemTray::SetTipText(const QString& tip) {
  if (!enabled_) return false;
  // Longer tips are cut to their first 127 UTF-16 units.
  icon_->setToolTip(tip.left(127));
  return true;
}

QString CSystemTray::TipText() const { return enabled_ ? icon_->toolTip() : QString(); }

void CSystemTray::RemoveIcon() {
  // A second call, like the destructor's call after one, finds enabled_ false and returns.
  if (!enabled_) return;
  icon_->hide();
  icon_.reset();
  enabled_ = false;
}

void CSystemTray::ShowMenuAt(const QPoint& globalPos) { menu_->popup(globalPos); }

// StatusNotifierItem hosts (KDE Plasma, GNOME's AppIndicator extension,
// Xfce's panel) report one activation per click and never a double-click, so
// there a left click runs the default item; XEmbed trays keep the double-click.
// The default item runs from the event loop: a StatusNotifierItem host's
// Activate call is answered only when this returns, and the Details window's
// own loop would hold that answer back until the window closes.
void CSystemTray::OnActivated(QSystemTrayIcon::ActivationReason reason) {
  const bool opens = singleClickOpens_ ? reason == QSystemTrayIcon::Trigger
                                       : reason == QSystemTrayIcon::DoubleClick;
  if (opens) QMetaObject::invokeMethod(this, &CSystemTray::OnDoubleClick, Qt::QueuedConnection);
}

// Qt hosts the icon through StatusNotifierItem exactly when a watcher with a
// registered host is on the session bus; else it docks into an XEmbed tray.
bool CSystemTray::StatusNotifierHostPresent() {
  if (statusNotifierForTest) return *statusNotifierForTest;
  // Without a watcher service on the session bus the interface is invalid, which counts as no
  // host.
  QDBusInterface watcher(QStringLiteral("org.kde.StatusNotifierWatcher"),
                         QStringLiteral("/StatusNotifierWatcher"),
                         QStringLiteral("org.kde.StatusNotifierWatcher"),
                         QDBusConnection::sessionBus());
  return watcher.isValid() && watcher.property("IsStatusNotifierHostRegistered").toBool();
}

void CSystemTray::SetStatusNotifierForTest(std::optional<bool> present) {
  statusNotifierForTest = present;
}

void CSystemTray::OnDoubleClick() {
  int command = defaultItem_;
  if (defaultByPosition_) {
    const QList<QAction*> top = menu_->actions();
    // A position outside the top-level actions runs nothing; a default given by id is passed on
    // unchecked.
    if (defaultItem_ < 0 || defaultItem_ >= top.size()) return;
    command = top[defaultItem_]->data().toInt();
  }
  if (onCommand_) onCommand_(command);
}

void CSystemTray::SetTrayAvailableForTest(std::optional<bool> available) {
  trayAvailableForTest = available;
}

bool CSystemTray::TrayAvailable() {
  // The hook's value wins whenever it is set; otherwise Qt is asked on each call.
  return trayAvailableForTest.value_or(QSystemTrayIcon::isSystemTrayAvailable());
}

QIcon CSystemTray::LoadIcon(int iconId) {
  // Icon ids map to SVG files in the resources, e.g. 7 to :/icons/7.svg.
  return QIcon(QStringLiteral(":/icons/%1.svg").arg(iconId));
}

}  // namespace kestrelon
