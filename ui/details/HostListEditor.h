#pragma once

#include <QCoreApplication>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "model/HostDefaults.h"
#include "ui/details/DetailsFrame.h"
#include "ui/details/MonitorListModel.h"
#include "ui/dialogs/DialogVariant.h"

namespace kestrelon {

// The commands that change the set of monitored hosts. Each keeps the host
// table, the monitor list, the settings store and the timers in step.
class HostListEditor {
  Q_DECLARE_TR_FUNCTIONS(HostListEditor)

 public:
  // Tells whether values would repeat another host of the list.
  using DuplicateTest = std::function<bool(const HostRecord&)>;
  // Runs the host dialog filled with the given values, which refuses OK on a
  // duplicate and stays open; the values after OK, nothing after Cancel.
  // Tests replace it.
  using DialogRunner = std::function<std::optional<HostRecord>(
      DialogVariant, const HostRecord&, const DuplicateTest&, QWidget* parent)>;


  HostListEditor(DetailsFrame& frame, MonitorListModel& list, const HostDefaults& defaults,
                 QWidget* parent);

  void AddHost();
  void EditHost(const std::vector<int>& selectedRows);
  void RemoveHosts(const std::vector<int>& selectedRows);
  // Restarts every check and timer while monitoring runs.
  void RefreshMonitor();

  void SetDialogRunner(DialogRunner runner) { runDialog_ = std::move(runner); }
  // After a removal left no host: the tray shows the running icon again.
  std::function<void()> onAllRemoved;

 private:
  bool IsDuplicate(const HostRecord& host, int excludedRow) const;
  // The host list as the dialog offers parents from it.
  std::vector<HostRecord> HostList() const;
  // Self-dependence or a circle: said, and the values are not taken.
  bool RefusesParent(const HostRecord& values, std::size_t position) const;
  HostRecord EditValues(int row) const;
  void StartChecking(int row);
  void RewriteStore();
  // Hosts of the hosts file are changed there: true, after saying so, when
  // one of rows is one.
  bool RefuseFileHosts(const std::vector<int>& rows);
  // A push target given another URL takes its token along.
  void CarryPushSecret(const PushSettings& before, const PushSettings& after, int row);

  DetailsFrame& frame_;
  MonitorListModel& list_;
  const HostDefaults& defaults_;
  QWidget* parent_;
  DialogRunner runDialog_;
  std::size_t dialogPosition_ = 0;  // of the host the dialog shows
};

// The host dialog of the program, CMonitorAddDlg or CMonitorEditDlg, for the
// host at position of hosts (hosts.size() for a new one).
std::optional<HostRecord> RunHostDialog(DialogVariant variant, const HostRecord& values,
                                        const HostListEditor::DuplicateTest& isDuplicate,
                                        QWidget* parent, std::vector<HostRecord> hosts,
                                        std::size_t position);

}  // namespace kestrelon
