#pragma once

#include "model/AlertKinds.h"
#include "model/HostDefaults.h"
#include "ui/options/PropertySheet.h"

class QCheckBox;
class QComboBox;

namespace kestrelon {

class EchoGroup;
class KindPanel;
class MetricsGroup;
class MetricsService;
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
  EchoGroup* echoes_;
  MetricsGroup* metrics_ = nullptr;
  bool loading_ = false;
};

// One alert kind's defaults for new hosts: its switch where the defaults
// keep one, and its panel (ui/dialogs/KindPanels.h) with the page's ids.
class AlertKindPage : public DefaultsPage {
  Q_OBJECT

 public:
  AlertKindPage(AlertKindId kind, HostDefaults& defaults, QWidget* parent = nullptr);
  void Initialize() override;
  bool Leave() override;
  void Apply() override;

 private:
  void UseDefault() override;

  const AlertKind& kind_;
  QCheckBox* on_ = nullptr;
  KindPanel* panel_;
  HostRecord held_;  // the kind's settings as the page last read them
  bool switchedOn_ = false;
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
