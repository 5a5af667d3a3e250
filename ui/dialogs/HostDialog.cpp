/*
 * Builds the host dialog and moves one HostRecord between its controls and held_. The constructor
 * stacks the configuration, ICMP, echo and alert groups in a scrolling body, then shows held_.
 * SetValues and SetHostList replace the record or the list and show them again. The alert Settings
 * buttons edit held_ directly through each kind's editSettings. The other controls are read only
 * in accept, which checks in order the host, the numbers, alert completeness, duplicates and
 * dependency, and only then stores held_ and closes.
 */
#include "ui/dialogs/HostDialog.h"

#include <QCheckBox>
#include <algorithm>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/ScreenFit.h"

#include "model/HostListRules.h"
#include "model/HostParents.h"
#include "desktop/MessageBoxes.h"
#include "desktop/Modal.h"
#include "ui/dialogs/DialogControls.h"
#include "ui/dialogs/EchoGroup.h"
#include "ui/dialogs/KindPanels.h"

namespace kestrelon {
namespace {

int AlertControlId(const KindControls& c, DialogVariant variant, int addId) {
  // Kinds with sameIdInBothForms set use addId in both forms; the others pass it through ControlId
  // for this variant.
  return c.sameIdInBothForms ? addId : ControlId(variant, addId);
}

QLabel* Labelled(const QString& text, QWidget* buddy) {
  auto* label = new QLabel(text);
  label->setBuddy(buddy);
  return label;
}

}  // namespace

HostDialog::HostDialog(DialogVariant variant, QWidget* parent)
    : QDialog(parent), variant_(variant) {
  const bool add = variant == DialogVariant::Add;
  setObjectName(add ? QStringLiteral("104") : QStringLiteral("105"));
  setWindowTitle(add ? tr("Add") : tr("Edit"));
  auto* body = new QWidget;
  auto* groups = new QVBoxLayout(body);
  groups->setContentsMargins(0, 0, 0, 0);
  groups->addWidget(BuildConfiguration());
  groups->addWidget(BuildIcmpSettings());
  // One set of ids in both forms, as the later controls have.
  echoes_ = new EchoGroup(1700);
  groups->addWidget(echoes_);
  groups->addWidget(BuildAlerts());
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ScrollingBody(body));
  layout->addWidget(OkCancelButtons(this));
  FitOnShow(*this);

  // held_ needs values before any SetValues, because ShowValues fills every control from it:
  // interval 10, and in the Add form each kind's addOn switch.
  held_.interval = 10;
  if (add)
    for (const AlertKind& kind : AlertKinds()) held_.*kind.on = kind.addOn;
  ShowValues();
}

QWidget* HostDialog::BuildConfiguration() {
  const auto id = [this](int addId) { return ControlId(variant_, addId); };
  auto* group = new QGroupBox(tr("Configuration"));
  auto* grid = new QGridLayout(group);
  host_ = Named(new QLineEdit, id(1018));
  LimitCharacters(host_, static_cast<int>(kText80));
  grid->addWidget(Labelled(tr("&Host:"), host_), 0, 0);
  grid->addWidget(host_, 0, 1);
  // Every letter of the label is another control's mnemonic already.
  addressFamily_ = AddressFamilyList(id(kAddressFamilyListId));
  grid->addWidget(Labelled(tr("IP version:"), addressFamily_), 1, 0);
  grid->addWidget(addressFamily_, 1, 1, Qt::AlignLeft);

  auto* service = new QGroupBox(tr("Service"));
  auto* serviceGrid = new QGridLayout(service);
  verify_ = Named(new QCheckBox(tr("&Verify")), id(1019));
  // Port 0 is in range; SetValues gives it to each new host.
  port_ = new NumberField(id(1021), 0, 65535);
  portLabel_ = Named(Labelled(tr("&Port:"), port_), id(1020));
  protocol_ = Named(new QComboBox, id(1023));
  protocol_->addItems({QStringLiteral("TCP"), QStringLiteral("UDP")});
  protocolLabel_ = Named(Labelled(tr("Pr&otocol:"), protocol_), id(1022));
  serviceGrid->addWidget(verify_, 0, 0);
  serviceGrid->addWidget(portLabel_, 0, 1);
  serviceGrid->addWidget(port_, 0, 2);
  serviceGrid->addWidget(protocolLabel_, 0, 3);
  serviceGrid->addWidget(protocol_, 0, 4);
  grid->addWidget(service, 2, 0, 1, 2);

  description_ = Named(new QLineEdit, id(1024));
  LimitCharacters(description_, static_cast<int>(kText80));
  grid->addWidget(Labelled(tr("&Description:"), description_), 3, 0);
  grid->addWidget(description_, 3, 1);
  interval_ = AddNumberRow(grid, 4, tr("&Interval:"), id(1025), id(1026), 1, 360,
                           tr("min"));
  // One id in both forms, as the later controls have; no letter is left for
  // a mnemonic.
  dependsOn_ = Named(new QComboBox, 1449);
  grid->addWidget(Labelled(tr("Depends on:"), dependsOn_), 5, 0);
  grid->addWidget(dependsOn_, 5, 1);
  connect(verify_, &QCheckBox::toggled, this, &HostDialog::UpdateServiceEnabling);
  return group;
}

QWidget* HostDialog::BuildIcmpSettings() {
  const auto id = [this](int addId) { return ControlId(variant_, addId); };
  auto* group = new QGroupBox(tr("ICMP Settings"));
  auto* grid = new QGridLayout(group);
  // The number fields hold timeout to 1–20 s, packet size to 8–512 bytes and retries to 0–5.
  timeout_ = AddNumberRow(grid, 0, tr("&Timeout:"), id(1027), id(1028), 1, 20,
                          tr("sec"));
  packetSize_ = AddNumberRow(grid, 1, tr("P&acket size:"), id(1029), id(1030), 8, 512,
                             tr("bytes"));
  retries_ = AddNumberRow(grid, 2, tr("&Retries:"), id(1031), id(1032), 0, 5);
  return group;
}

QWidget* HostDialog::BuildAlerts() {
  auto* group = new QGroupBox(tr("Alerts"));
  auto* grid = new QGridLayout(group);
  for (const KindControls& c : KindControlsTable()) {
    const int alert = static_cast<int>(c.kind);
    alertBoxes_[alert] = Named(new QCheckBox(KindText(c.checkText)),
                               AlertControlId(c, variant_, c.checkId));
    settingsButtons_[alert] = Named(new QPushButton(KindText(c.buttonText)),
                                    AlertControlId(c, variant_, c.buttonId));
    // Five buttons say "Settings...": a screen reader names the alert.
    settingsButtons_[alert]->setAccessibleName(tr("%1 alert settings").arg(KindText(c.pageTitle)));
    // Two kinds per row: kind k goes in row k/2, its box in column 0 or 2 and its button just
    // right of it; for example, kind 3 sits in row 1, columns 2 and 3.
    grid->addWidget(alertBoxes_[alert], alert / 2, (alert % 2) * 2);
    grid->addWidget(settingsButtons_[alert], alert / 2, (alert % 2) * 2 + 1);
    connect(alertBoxes_[alert], &QCheckBox::toggled, this, &HostDialog::UpdateSettingsEnabling);
    connect(settingsButtons_[alert], &QPushButton::clicked, this,
            [this, alert] { EditAlertSettings(alert); });
  }
  // Both forms give these one id: each form is a window of its own.
  notifyRecovery_ = Named(new QCheckBox(tr("Notify recover&y")), 1445);
  countInARow_ = Named(new QCheckBox(tr("Count failures in a ro&w")), 1446);
  // The row below the kind rows: with 5 kinds, for example, (5+1)/2 = 3 follows rows 0 to 2.
  const int belowKinds = (kAlertKindCount + 1) / 2;
  grid->addWidget(notifyRecovery_, belowKinds, 0, 1, 2);
  grid->addWidget(countInARow_, belowKinds, 2, 1, 2);
  return group;
}

void HostDialog::SetValues(const HostRecord& host) {
  // A copy, so the Add overrides below leave the caller's record alone.
  HostRecord given = host;
  if (variant_ == DialogVariant::Add) {
    // Whatever the defaults say, a new host starts like this; only some
    // kinds have switches among the defaults.
    given.interval = 10;
    given.port = 0;
    given.protocol = Tcp;
    given.verify = 0;
    // Kinds that the defaults can switch keep the given state; the others take their addOn value.
    for (const AlertKind& kind : AlertKinds())
      if (!kind.defaultOn) given.*kind.on = kind.addOn;
  }
  held_ = given;
  ShowValues();
}

void HostDialog::SetHostList(std::vector<HostRecord> hosts, std::size_t position) {
  hostList_ = std::move(hosts);
  // Clamped so that a position past the end counts as a new host and no host of the list is
  // skipped; for example, 7 with 5 hosts becomes 5.
  position_ = std::min(position, hostList_.size());
  ShowParentChoices();
}

// "(none)", then every other host as the list names it; a stored parent that
// is no longer in the list stays shown until another is chosen.
void HostDialog::ShowParentChoices() {
  dependsOn_->clear();
  dependsOn_->addItem(tr("(none)"), QString());
  for (std::size_t k = 0; k < hostList_.size(); ++k) {
    // The host being edited is not offered as its own parent.
    if (k == position_) continue;
    const QString reference = QString::fromStdString(HostReference(hostList_[k]));
    dependsOn_->addItem(reference, reference);
  }
  const QString current = QString::fromStdString(held_.dependsOn);
  // An empty dependsOn selects "(none)"; otherwise the item data is matched with MatchFixedString,
  // which ignores case.
  int index = current.isEmpty() ? 0 : dependsOn_->findData(current, Qt::UserRole, Qt::MatchFixedString);
  if (index < 0) {
    // A stored parent that is not found is added as the last item, so it stays selected.
    dependsOn_->addItem(current, current);
    index = dependsOn_->count() - 1;
  }
  dependsOn_->setCurrentIndex(index);
}

void HostDialog::ShowValues() {
  host_->setText(QString::fromStdString(held_.name));
  ShowAddressFamily(*addressFamily_, held_.addressFamily);
  port_->SetNumber(held_.port);
  description_->setText(QString::fromStdString(held_.description));
  interval_->SetNumber(held_.interval);
  timeout_->SetNumber(held_.timeout);
  packetSize_->SetNumber(held_.packetSize);
  retries_->SetNumber(held_.retries);
  echoes_->Load(EchoValues::Of(held_));
  verify_->setChecked(held_.verify != 0);
  // Any protocol but Udp shows TCP.
  protocol_->setCurrentIndex(held_.protocol == Udp ? 1 : 0);
  for (const AlertKind& kind : AlertKinds())
    alertBoxes_[kind.Index()]->setChecked(kind.IsOn(held_));
  notifyRecovery_->setChecked(held_.recovery.notifyRecovery != 0);
  countInARow_->setChecked(held_.recovery.countInARow != 0);
  // Rebuilt here because the selected item depends on held_.dependsOn, which may just have
  // changed.
  ShowParentChoices();
  // Called directly: setChecked emits no toggled when the state does not change, so the enabling
  // would otherwise be skipped.
  UpdateServiceEnabling();
  UpdateSettingsEnabling();
}

void HostDialog::UpdateServiceEnabling() {
  const bool verify = verify_->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{portLabel_, port_, protocolLabel_, protocol_})
    w->setEnabled(verify);
}

void HostDialog::UpdateSettingsEnabling() {
  for (int alert = 0; alert < kAlertKindCount; ++alert)
    settingsButtons_[alert]->setEnabled(alertBoxes_[alert]->isChecked());
}

void HostDialog::EditAlertSettings(int alert) {
  // The kind's editor writes into held_ itself; accept copies held_, so those settings reach
  // Values() when OK succeeds.
  ControlsOf(static_cast<AlertKindId>(alert)).editSettings(variant_, this, held_);
}

bool HostDialog::ReadNumbers(HostRecord& into) {
  EchoValues echoes;
  // && stops at the first field that fails, and echo values are written into the record only after
  // all of them are read.
  if (!(port_->Read(&into.port) && interval_->Read(&into.interval) &&
        timeout_->Read(&into.timeout) && packetSize_->Read(&into.packetSize) &&
        retries_->Read(&into.retries) && echoes_->Read(&echoes)))
    return false;
  echoes.Into(into);
  return true;
}

void HostDialog::accept() {
  const QString host = CleanField(host_, Cleanup::RemoveSpaces);
  if (!RequireText(host_, QString::fromLatin1(kUnrecognizedHostText))) return;
  HostRecord accepted = held_;
  accepted.name = host.toStdString();
  accepted.description = description_->text().toStdString();
  // accepted is a local copy, so any early return here leaves held_ unchanged.
  if (!ReadNumbers(accepted)) return;

  for (const KindControls& c : KindControlsTable()) {
    const int alert = static_cast<int>(c.kind);
    // Checked against held_, where the settings editors write. The check skips kinds with no
    // complete test and kinds whose box is unchecked. The first checked kind that is incomplete
    // gets a message and its settings editor, and the dialog stays open.
    if (!c.complete || !alertBoxes_[alert]->isChecked() || c.complete(held_)) continue;
    ShowFieldMessage(KindText(c.incompleteText), this);
    EditAlertSettings(alert);
    return;
  }
  accepted.addressFamily = addressFamily_->currentIndex();
  accepted.verify = verify_->isChecked() ? 1 : 0;
  accepted.protocol = protocol_->currentIndex() == 1 ? Udp : Tcp;
  for (const AlertKind& kind : AlertKinds())
    accepted.*kind.on = alertBoxes_[kind.Index()]->isChecked() ? 1 : 0;
  accepted.recovery = {notifyRecovery_->isChecked() ? 1 : 0, countInARow_->isChecked() ? 1 : 0};
  // Runs only if a test was set; at this point accepted still carries held_'s dependsOn.
  if (isDuplicate_ && isDuplicate_(accepted)) {
    MessageBoxes::Information(QString::fromLatin1(kDuplicateHostText), this);
    FocusAndSelect(host_);
    return;
  }
  accepted.dependsOn = dependsOn_->currentData().toString().toStdString();
  // A parent no longer in the list may stay: it holds nothing back.
  if (const std::string problem = DependencyProblem(hostList_, position_, accepted);
      problem == kDependsOnSelfText || problem == kDependsInCircleText) {
    MessageBoxes::Information(QString::fromStdString(problem), this);
    dependsOn_->setFocus();
    return;
  }
  // The only place where accept changes held_.
  held_ = accepted;
  QDialog::accept();
}

}  // namespace kestrelon
