#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "model/AlertKinds.h"
#include "model/HostRecord.h"
#include "ui/dialogs/DialogVariant.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrelon {

class EchoGroup;
class NumberField;

// Every setting of one host. The dialog edits a copy: the caller fills it with
// SetValues, runs exec() and reads Values() after QDialog::Accepted.
class HostDialog : public QDialog {
  Q_OBJECT

 public:
  // Tells whether values would repeat a host of the list.
  using DuplicateTest = std::function<bool(const HostRecord&)>;

  void SetValues(const HostRecord& host);
  HostRecord Values() const { return held_; }
  // OK with a duplicate then says so and keeps the dialog open.
  void SetDuplicateTest(DuplicateTest test) { isDuplicate_ = std::move(test); }
  // The list the host enters at position (hosts.size() for a new one): its
  // other hosts are the parents offered, and OK refuses a parent that would
  // make it depend on itself or close a circle, and keeps the dialog open.
  void SetHostList(std::vector<HostRecord> hosts, std::size_t position);

  void accept() override;

 protected:
  HostDialog(DialogVariant variant, QWidget* parent);

 private:
  QWidget* BuildConfiguration();
  QWidget* BuildIcmpSettings();
  QWidget* BuildAlerts();
  void ShowValues();
  void UpdateServiceEnabling();
  void UpdateSettingsEnabling();
  bool ReadNumbers(HostRecord& into);
  void EditAlertSettings(int alert);
  void ShowParentChoices();

  DialogVariant variant_;
  HostRecord held_;
  DuplicateTest isDuplicate_;
  QLineEdit* host_ = nullptr;
  QComboBox* addressFamily_ = nullptr;
  QCheckBox* verify_ = nullptr;
  QLabel* portLabel_ = nullptr;
  NumberField* port_ = nullptr;
  QLabel* protocolLabel_ = nullptr;
  QComboBox* protocol_ = nullptr;
  QLineEdit* description_ = nullptr;
  QComboBox* dependsOn_ = nullptr;
  std::vector<HostRecord> hostList_;
  std::size_t position_ = 0;
  NumberField* interval_ = nullptr;
  NumberField* timeout_ = nullptr;
  NumberField* packetSize_ = nullptr;
  NumberField* retries_ = nullptr;
  EchoGroup* echoes_ = nullptr;
  QCheckBox* alertBoxes_[kAlertKindCount] = {};  // by AlertKindId
  QPushButton* settingsButtons_[kAlertKindCount] = {};
  QCheckBox* notifyRecovery_ = nullptr;
  QCheckBox* countInARow_ = nullptr;
};

// Dialog 104. Opens with interval 10, port 0, TCP, Verify off, the audible
// alert on and the message alert off, whatever SetValues gives for those; the
// e-mail and file alerts as the defaults switch them (off from the factory).
class CMonitorAddDlg : public HostDialog {
 public:
  explicit CMonitorAddDlg(QWidget* parent = nullptr) : HostDialog(DialogVariant::Add, parent) {}
};

// Dialog 105. Opens with every value SetValues gives.
class CMonitorEditDlg : public HostDialog {
 public:
  explicit CMonitorEditDlg(QWidget* parent = nullptr) : HostDialog(DialogVariant::Edit, parent) {}
};

}  // namespace kestrelon
