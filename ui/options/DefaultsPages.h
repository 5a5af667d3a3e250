#pragma once

#include "model/HostDefaults.h"
#include "ui/options/PropertySheet.h"

class QCheckBox;
class QComboBox;

namespace kestrelon {

class AudiblePanel;
class EmailPanel;
class FilePanel;
class MessagePanel;
class MetricsGroup;
class MetricsService;
class NotificationPanel;
class NumberField;

// A page of the defaults for new hosts: copies its part of `defaults` when
// first shown and writes it back on OK or Apply. Its "Use Default" button
// puts back the factory values.
class DefaultsPage : public PropertyPage {
  Q_OBJECT

 protected:
  DefaultsPage(HostDefaults& defaults, int dialogId, QWidget* parent);
  // Lays out the page's controls above its "Use Default" button.
  void SetContent(QWidget* content, const QString& useDefaultText, int useDefaultId);
  // A group that is no default, below the "Use Default" button.
  void AddBelow(QWidget* group);
  // The alert's switch for new hosts above its settings; a click marks the
  // sheet changed.
  QWidget* WithSwitch(QCheckBox* on, QWidget* settings);
  virtual void UseDefault() = 0;

  HostDefaults& defaults_;  // the Details window's own
  HostDefaults values_;     // the page's copy
};

class CMonitorOptionsTCPIPPage : public DefaultsPage {
  Q_OBJECT

 public:
  // Without a metrics service the page has no "Metrics" group.
  explicit CMonitorOptionsTCPIPPage(HostDefaults& defaults, MetricsService* metrics = nullptr,
                                    QWidget* parent = nullptr);
  void Initialize() override;
  bool Leave() override;
  bool Commit() override;
  void Apply() override;

 private:
  void UseDefault() override;
  void Load();

  NumberField* timeout_;
  NumberField* packetSize_;
  NumberField* retries_;
  QComboBox* addressFamily_;
  MetricsGroup* metrics_ = nullptr;
  bool loading_ = false;
};

class CMonitorOptionsAudiblePage : public DefaultsPage {
  Q_OBJECT

 public:
  explicit CMonitorOptionsAudiblePage(HostDefaults& defaults, QWidget* parent = nullptr);
  void Initialize() override;
  bool Leave() override;
  void Apply() override;

 private:
  void UseDefault() override;
  AudiblePanel* panel_;
};

class CMonitorOptionsMessagePage : public DefaultsPage {
  Q_OBJECT

 public:
  explicit CMonitorOptionsMessagePage(HostDefaults& defaults, QWidget* parent = nullptr);
  void Initialize() override;
  bool Leave() override;
  void Apply() override;

 private:
  void UseDefault() override;
  MessagePanel* panel_;
};

class CMonitorOptionsEmailPage : public DefaultsPage {
  Q_OBJECT

 public:
  explicit CMonitorOptionsEmailPage(HostDefaults& defaults, QWidget* parent = nullptr);
  void Initialize() override;
  bool Leave() override;
  void Apply() override;

 private:
  void UseDefault() override;
  QCheckBox* on_;
  EmailPanel* panel_;
};

class CMonitorOptionsFilePage : public DefaultsPage {
  Q_OBJECT

 public:
  explicit CMonitorOptionsFilePage(HostDefaults& defaults, QWidget* parent = nullptr);
  void Initialize() override;
  bool Leave() override;
  void Apply() override;

 private:
  void UseDefault() override;
  QCheckBox* on_;
  FilePanel* panel_;
};

// The desktop notification of new hosts: on or off, and its schedule.
class CMonitorOptionsNotificationPage : public DefaultsPage {
  Q_OBJECT

 public:
  explicit CMonitorOptionsNotificationPage(HostDefaults& defaults, QWidget* parent = nullptr);
  void Initialize() override;
  bool Leave() override;
  void Apply() override;

 private:
  void UseDefault() override;
  void Load();

  QCheckBox* on_;
  NotificationPanel* panel_;
};

// What new hosts do when they are back: send recovery notices, count their
// failures in a row.
class CMonitorOptionsRecoveryPage : public DefaultsPage {
  Q_OBJECT

 public:
  explicit CMonitorOptionsRecoveryPage(HostDefaults& defaults, QWidget* parent = nullptr);
  void Initialize() override;
  bool Leave() override;
  void Apply() override;

 private:
  void UseDefault() override;
  void Load();

  QCheckBox* notifyRecovery_;
  QCheckBox* countInARow_;
};

}  // namespace kestrelon
