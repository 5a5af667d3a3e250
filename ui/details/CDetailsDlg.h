#pragma once

#include <QDialog>
#include <QRect>
#include <map>
#include <memory>
#include <vector>

#include "model/HostDefaults.h"
#include "ui/details/CSortListCtrl.h"
#include "ui/details/DetailsFrame.h"
#include "ui/details/HostListEditor.h"
#include "ui/details/ListColumns.h"
#include "ui/details/MonitorListModel.h"

class QMenu;
class QPushButton;
class QTabBar;
class QTreeView;

namespace kestrelon {

inline constexpr const char* kDetailsTitle = "Kestrelon - Details";

// Show state and normal rectangle of the window, as section "Window" keeps
// them (1 normal, 3 maximized; right and bottom exclusive).
struct WindowPlacement {
  int showState = 1;
  QRect normal;
};

// The Details window: the monitor list with the commands that edit it, and
// the events list. It holds the defaults for new hosts while it is open and
// remembers its placement and columns between openings.
class CDetailsDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CDetailsDlg(DetailsFrame& frame, QWidget* parent = nullptr);
  ~CDetailsDlg() override;

  // The engine's notifications (message, wParam, lParam).
  void OnNotification(int message, int wParam, int lParam);
  void OnCommand(int id);

  void ShowMonitorPage();
  void ShowEventsPage();
  void LoadEventFile(const QString& path);

  // Menus 124 and 125 with their enabling; each action's object name is its id.
  std::unique_ptr<QMenu> MonitorContextMenu();
  std::unique_ptr<QMenu> EventsContextMenu();

  HostDefaults& Defaults() { return defaults_; }
  ColumnAccess& MonitorColumns() { return *monitorColumns_; }
  ColumnAccess& EventsColumns() { return *eventsColumns_; }
  HostListEditor& Editor() { return editor_; }
  MonitorListModel& MonitorModel() { return monitorModel_; }
  QTreeView& MonitorList() { return *monitorList_; }
  CSortListCtrl& EventsList() { return *eventsList_; }
  std::vector<int> SelectedHostRows() const;
  // The size the window opens with and never goes below.
  QSize TemplateSize() const;

  void reject() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  QPushButton* AddButton(int id, const QString& text);
  QSize FactorySize();
  void LoadPlacement();
  void StorePlacement();
  void SaveState();
  void UpdateEditRemove();
  void UpdateWindowIcon();
  void StopSound();
  void ShowHistory();  // of the one selected host, modal to this window
  void StartUptimes();
  // 0 resumes; the rows show the new pauses at once.
  void PauseSelectedHosts(std::int64_t until);
  void OpenEventFile();
  void ShowMenu(std::unique_ptr<QMenu> menu, const QPoint& globalPos);
  QPoint KeyboardMenuPos(const QTreeView& list) const;

  DetailsFrame& frame_;
  HostDefaults defaults_;
  MonitorListModel monitorModel_;
  QTabBar* tabs_ = nullptr;
  QTreeView* monitorList_ = nullptr;
  CSortListCtrl* eventsList_ = nullptr;
  std::map<int, QPushButton*> buttons_;
  std::unique_ptr<ListColumns> monitorColumns_;
  std::unique_ptr<ListColumns> eventsColumns_;
  HostListEditor editor_;
  class UptimeRefresher* uptime_ = nullptr;
  WindowPlacement placement_;
  bool saved_ = false;
};

}  // namespace kestrelon
