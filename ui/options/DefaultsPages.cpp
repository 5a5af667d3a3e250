/*
 * Property pages that edit parts of the defaults for new hosts. Each page copies its share of the
 * shared HostDefaults into a private copy in Initialize and loads its controls. Leave reads and
 * checks the controls back into that copy, returning false on bad input. Apply writes the copy
 * back into the shared defaults. DefaultsPage builds the layout shared by all pages, whose button
 * runs UseDefault to load factory values into the copy and controls and then marks the sheet
 * changed. The TCP/IP page can also hold a metrics group with its own Load, Leave and Commit.
 */
#include "ui/options/DefaultsPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include "ui/dialogs/DialogControls.h"
#include "ui/dialogs/EchoGroup.h"
#include "ui/dialogs/KindPanels.h"
#include "ui/options/MetricsGroup.h"

namespace kestrelon {

DefaultsPage::DefaultsPage(HostDefaults& defaults, int dialogId, QWidget* parent)
    : PropertyPage(parent), defaults_(defaults) {
  // The page is named by its numeric dialog id.
  setObjectName(QString::number(dialogId));
}

void DefaultsPage::SetContent(QWidget* content, const QString& useDefaultText, int useDefaultId) {
  auto* useDefault = Named(new QPushButton(useDefaultText), useDefaultId);
  // Changed is emitted after UseDefault, so the sheet counts the factory values as an edit until
  // Apply.
  connect(useDefault, &QPushButton::clicked, this, [this] {
    UseDefault();
    emit Changed();
  });
  auto* buttonRow = new QHBoxLayout;
  buttonRow->addStretch();
  buttonRow->addWidget(useDefault);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(content);
  layout->addLayout(buttonRow);
  // The trailing stretch stays the last item; AddBelow inserts before it.
  layout->addStretch();
}

void DefaultsPage::AddBelow(QWidget* group) {
  // SetContent must have run first, because the cast relies on the QVBoxLayout it installs.
  auto* box = static_cast<QVBoxLayout*>(layout());
  box->insertWidget(box->count() - 1, group);
}

QWidget* DefaultsPage::WithSwitch(QCheckBox* on, QWidget* settings) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins({});
  column->addWidget(on);
  column->addWidget(settings);
  // clicked fires only on user clicks and not on setChecked, so loading the switch does not mark
  // the sheet changed.
  connect(on, &QCheckBox::clicked, this, &PropertyPage::Changed);
  return content;
}

// --- TCP/IP

CMonitorOptionsTCPIPPage::CMonitorOptionsTCPIPPage(HostDefaults& defaults,
                                                   MetricsService* metrics, QWidget* parent)
    : DefaultsPage(defaults, 115, parent) {
  auto* group = new QGroupBox(tr("ICMP Settings"));
  auto* grid = new QGridLayout(group);
  // The number rows take 1 to 20 seconds, 8 to 512 bytes and 0 to 5 retries, each with its own
  // pair of control ids.
  timeout_ =
      AddNumberRow(grid, 0, tr("&Timeout:"), 1170, 1171, 1, 20, tr("sec"));
  packetSize_ = AddNumberRow(grid, 1, tr("&Packet size:"), 1172, 1173, 8, 512,
                             tr("bytes"));
  retries_ = AddNumberRow(grid, 2, tr("&Retries:"), 1174, 1175, 0, 5);
  addressFamily_ = AddressFamilyList(kAddressFamilyListId + 1);
  auto* familyLabel = new QLabel(tr("IP &version:"));
  familyLabel->setBuddy(addressFamily_);
  grid->addWidget(familyLabel, 3, 0);
  grid->addWidget(addressFamily_, 3, 1, 1, -1, Qt::AlignLeft);
  // textChanged and currentIndexChanged also fire when Load fills the fields, so loading_ keeps
  // them from marking the sheet changed.
  const auto changed = [this] {
    if (!loading_) emit Changed();
  };
  for (NumberField* field : {timeout_, packetSize_, retries_})
    connect(field, &QLineEdit::textChanged, this, changed);
  connect(addressFamily_, &QComboBox::currentIndexChanged, this, changed);
  echoes_ = new EchoGroup(1710);
  connect(echoes_, &EchoGroup::Edited, this, &PropertyPage::Changed);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins({});
  column->addWidget(group);
  column->addWidget(echoes_);
  SetContent(content, tr("&Use Default"), 1176);
  if (metrics) {
    metrics_ = new MetricsGroup(*metrics);
    connect(metrics_, &MetricsGroup::Edited, this, &PropertyPage::Changed);
    AddBelow(metrics_);
  }
}

void CMonitorOptionsTCPIPPage::Initialize() {
  values_ = defaults_;
  Load();
  if (metrics_) metrics_->Load();
}

void CMonitorOptionsTCPIPPage::Load() {
  // The rollback clears loading_ again when Load returns.
  QScopedValueRollback quiet(loading_, true);
  timeout_->SetNumber(values_.timeout);
  packetSize_->SetNumber(values_.packetSize);
  retries_->SetNumber(values_.retries);
  ShowAddressFamily(*addressFamily_, values_.addressFamily);
  echoes_->Load(EchoValues::Of(values_));
}

bool CMonitorOptionsTCPIPPage::Leave() {
  // Reading into a copy leaves values_ unchanged when any field fails. Starting from values_ keeps
  // the fields this page does not show.
  HostDefaults read = values_;
  if (!timeout_->Read(&read.timeout) || !packetSize_->Read(&read.packetSize) ||
      !retries_->Read(&read.retries))
    return false;
  EchoValues echoes;
  if (!echoes_->Read(&echoes)) return false;
  echoes.Into(read);
  read.addressFamily = addressFamily_->currentIndex();
  values_ = read;
  // The TCP/IP values are stored before the metrics group is asked, so a metrics failure keeps
  // them.
  return !metrics_ || metrics_->Leave();
}

// Only the metrics group commits here; the TCP/IP values reach defaults_ in Apply.
bool CMonitorOptionsTCPIPPage::Commit() { return !metrics_ || metrics_->Commit(); }

void CMonitorOptionsTCPIPPage::Apply() {
  defaults_.timeout = values_.timeout;
  defaults_.packetSize = values_.packetSize;
  defaults_.retries = values_.retries;
  defaults_.addressFamily = values_.addressFamily;
  EchoValues::Of(values_).Into(defaults_);
}

void CMonitorOptionsTCPIPPage::UseDefault() {
  // Only the copy and controls change; defaults_ waits for Apply, and the metrics group is not
  // reset.
  const HostDefaults factory = HostDefaults::Factory();
  values_.timeout = factory.timeout;
  values_.packetSize = factory.packetSize;
  values_.retries = factory.retries;
  values_.addressFamily = factory.addressFamily;
  EchoValues::Of(factory).Into(values_);
  Load();
}

// --- One alert kind

AlertKindPage::AlertKindPage(AlertKindId kind, HostDefaults& defaults, QWidget* parent)
    : DefaultsPage(defaults, ControlsOf(kind).pageId, parent),
      kind_(KindOf(kind)),
      panel_(ControlsOf(kind).makePagePanel()) {
  const KindControls& controls = ControlsOf(kind);
  connect(panel_, &KindPanel::Edited, this, &PropertyPage::Changed);
  QWidget* content = panel_;
  // Only kinds whose defaults keep an on/off member get a switch.
  if (kind_.defaultOn) {
    on_ = Named(new QCheckBox(KindText(controls.switchText)), controls.switchId);
    content = WithSwitch(on_, panel_);
  }
  SetContent(content, KindText(controls.useDefaultText), controls.useDefaultId);
}

void AlertKindPage::Initialize() {
  // held_ takes the kind's settings from the defaults, and the panel shows them.
  kind_.copyFromDefaults(defaults_, held_);
  if (on_) on_->setChecked(defaults_.*kind_.defaultOn != 0);
  panel_->Load(held_);
}

// What the alert needs is asked for only once new hosts would raise it.
bool AlertKindPage::Leave() {
  const bool on = on_ && on_->isChecked();
  if (!panel_->Save(&held_, on)) return false;
  // The switch is recorded only after the panel's values are saved successfully.
  switchedOn_ = on;
  return true;
}

void AlertKindPage::Apply() {
  kind_.copyToDefaults(held_, defaults_);
  // The switch is written through the kind's member pointer as 1 or 0.
  if (on_) defaults_.*kind_.defaultOn = switchedOn_ ? 1 : 0;
}

void AlertKindPage::UseDefault() {
  const HostDefaults factory = HostDefaults::Factory();
  HostRecord fromFactory;
  // Factory settings go into a fresh record; held_ changes only at the next Leave.
  kind_.copyFromDefaults(factory, fromFactory);
  if (on_) on_->setChecked(factory.*kind_.defaultOn != 0);
  panel_->LoadFactory(fromFactory);
}

// --- Recovery

CMonitorOptionsRecoveryPage::CMonitorOptionsRecoveryPage(HostDefaults& defaults, QWidget* parent)
    : DefaultsPage(defaults, 1435, parent),
      notifyRecovery_(Named(new QCheckBox(tr("&Notify recovery by e-mail when a host "
                                                         "that alerted is back")),
                            1436)),
      countInARow_(Named(new QCheckBox(tr("&Count failures in a row: a good result "
                                                      "starts the alert schedules again")),
                         1437)) {
  auto* group = new QGroupBox(tr("When a Host Is Back"));
  auto* column = new QVBoxLayout(group);
  column->addWidget(notifyRecovery_);
  column->addWidget(countInARow_);
  for (QCheckBox* box : {notifyRecovery_, countInARow_})
    connect(box, &QCheckBox::clicked, this, &PropertyPage::Changed);
  SetContent(group, tr("&Use Default"), 1438);
}

void CMonitorOptionsRecoveryPage::Initialize() {
  // Only the recovery part of the defaults is copied.
  values_.recovery = defaults_.recovery;
  Load();
}

void CMonitorOptionsRecoveryPage::Load() {
  notifyRecovery_->setChecked(values_.recovery.notifyRecovery != 0);
  countInARow_->setChecked(values_.recovery.countInARow != 0);
}

bool CMonitorOptionsRecoveryPage::Leave() {
  // The values follow the struct's member order: notify first, then count. There is nothing to
  // check, so leaving always succeeds.
  values_.recovery = {notifyRecovery_->isChecked() ? 1 : 0, countInARow_->isChecked() ? 1 : 0};
  return true;
}

void CMonitorOptionsRecoveryPage::Apply() { defaults_.recovery = values_.recovery; }

void CMonitorOptionsRecoveryPage::UseDefault() {
  // setChecked emits no clicked, so only the button's own handler marks the sheet changed.
  values_.recovery = HostDefaults::Factory().recovery;
  Load();
}

}  // namespace kestrelon
