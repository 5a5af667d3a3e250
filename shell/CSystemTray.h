#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>
#include <optional>

namespace kestrelon {

// The icon in the system tray and its popup menu (123). Chosen items and the
// default item (a double-click on XEmbed trays, a left click on
// StatusNotifierItem hosts) arrive as command ids through the command
// handler; update runs right before the menu shows so the owner can set
// texts and enabling.
class CSystemTray : public QObject {
  Q_OBJECT

 public:
  CSystemTray();
  ~CSystemTray() override;

  // Adds the icon; false when no tray can take it (nothing is shown then).
  bool Create(const QString& tip, int iconId, int id);
  bool SetDefaultMenuItem(int item, bool byPosition);
  bool SetIcon(const QIcon& icon);
  bool SetIconFromResource(int iconId);
  QIcon GetIcon() const;  // null while the icon is not shown
  int IconId() const { return enabled_ ? iconId_ : 0; }
  bool SetTipText(const QString& tip);
  // A balloon from the icon, for a notification no desktop service shows.
  void ShowBalloon(const QString& title, const QString& text, bool critical);
  QString TipText() const;
  void RemoveIcon();
  bool Enabled() const { return enabled_; }

  void SetCommandHandler(std::function<void(int)> handler) { onCommand_ = std::move(handler); }
  void SetUpdateHandler(std::function<void(QMenu&)> handler) { onUpdate_ = std::move(handler); }

  QMenu& Menu() { return *menu_; }   // the popup's contents, ids as object names
  QAction* Action(int commandId) const;
  void ShowMenuAt(const QPoint& globalPos);  // what a right-click does
  void OnDoubleClick();                      // runs the default item
  void OnActivated(QSystemTrayIcon::ActivationReason reason);

  static QIcon LoadIcon(int iconId);

  // Test hook: pretend a tray is (or is not) there, for the offscreen tests.
  static void SetTrayAvailableForTest(std::optional<bool> available);
  static bool TrayAvailable();
  // Test hook: pretend the icon is (or is not) hosted through StatusNotifierItem.
  static void SetStatusNotifierForTest(std::optional<bool> present);
  static bool StatusNotifierHostPresent();

 private:
  void BuildMenu();
  void UpdateMenu();

  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<QSystemTrayIcon> icon_;
  bool enabled_ = false;
  bool singleClickOpens_ = false;
  int iconId_ = 0;
  int id_ = 0;
  int defaultItem_ = 0;
  bool defaultByPosition_ = true;
  std::function<void(int)> onCommand_;
  std::function<void(QMenu&)> onUpdate_;
};

}  // namespace kestrelon
