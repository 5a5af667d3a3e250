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

#include "ui/dialogs/AudiblePanel.h"
#include "ui/dialogs/DialogControls.h"
#include "ui/dialogs/EmailPanel.h"
#include "ui/dialogs/FilePanel.h"
#include "ui/dialogs/MessagePanel.h"
#include "ui/options/MetricsGroup.h"
#include "ui/dialogs/NotificationPanel.h"

namespace kestrelon {

DefaultsPage::DefaultsPage(HostDefaults& defaults, int dialogId, QWidget* parent)
    : PropertyPage(parent), defaults_(defaults) {
  setObjectName(QString::number(dialogId));
}

void DefaultsPage::SetContent(QWidget* content, const QString& useDefaultText, int useDefaultId) {
  auto* useDefault = Named(new QPushButton(useDefaultText), useDefaultId);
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
  layout->addStretch();
}

void DefaultsPage::AddBelow(QWidget* group) {
  auto* box = static_cast<QVBoxLayout*>(layout());
  box->insertWidget(box->count() - 1, group);
}

QWidget* DefaultsPage::WithSwitch(QCheckBox* on, QWidget* settings) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins({});
  column->addWidget(on);
  column->addWidget(settings);
  connect(on, &QCheckBox::clicked, this, &PropertyPage::Changed);
  return content;
}

// --- TCP/IP

CMonitorOptionsTCPIPPage::CMonitorOptionsTCPIPPage(HostDefaults& defaults,
                                                   MetricsService* metrics, QWidget* parent)
    : DefaultsPage(defaults, 115, parent) {
  auto* group = new QGroupBox(QStringLiteral("ICMP Settings"));
  auto* grid = new QGridLayout(group);
  timeout_ =
      AddNumberRow(grid, 0, QStringLiteral("&Timeout:"), 1170, 1171, 1, 20, QStringLiteral("sec"));
  packetSize_ = AddNumberRow(grid, 1, QStringLiteral("&Packet size:"), 1172, 1173, 8, 512,
                             QStringLiteral("bytes"));
  retries_ = AddNumberRow(grid, 2, QStringLiteral("&Retries:"), 1174, 1175, 0, 5);
  addressFamily_ = AddressFamilyList(kAddressFamilyListId + 1);
  auto* familyLabel = new QLabel(QStringLiteral("IP &version:"));
  familyLabel->setBuddy(addressFamily_);
  grid->addWidget(familyLabel, 3, 0);
  grid->addWidget(addressFamily_, 3, 1, 1, -1, Qt::AlignLeft);
  const auto changed = [this] {
    if (!loading_) emit Changed();
  };
  for (NumberField* field : {timeout_, packetSize_, retries_})
    connect(field, &QLineEdit::textChanged, this, changed);
  connect(addressFamily_, &QComboBox::currentIndexChanged, this, changed);
  SetContent(group, QStringLiteral("&Use Default"), 1176);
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
  QScopedValueRollback quiet(loading_, true);
  timeout_->SetNumber(values_.timeout);
  packetSize_->SetNumber(values_.packetSize);
  retries_->SetNumber(values_.retries);
  ShowAddressFamily(*addressFamily_, values_.addressFamily);
}

bool CMonitorOptionsTCPIPPage::Leave() {
  HostDefaults read = values_;
  if (!timeout_->Read(&read.timeout) || !packetSize_->Read(&read.packetSize) ||
      !retries_->Read(&read.retries))
    return false;
  read.addressFamily = addressFamily_->currentIndex();
  values_ = read;
  return !metrics_ || metrics_->Leave();
}

bool CMonitorOptionsTCPIPPage::Commit() { return !metrics_ || metrics_->Commit(); }

void CMonitorOptionsTCPIPPage::Apply() {
  defaults_.timeout = values_.timeout;
  defaults_.packetSize = values_.packetSize;
  defaults_.retries = values_.retries;
  defaults_.addressFamily = values_.addressFamily;
}

void CMonitorOptionsTCPIPPage::UseDefault() {
  const HostDefaults factory = HostDefaults::Factory();
  values_.timeout = factory.timeout;
  values_.packetSize = factory.packetSize;
  values_.retries = factory.retries;
  values_.addressFamily = factory.addressFamily;
  Load();
}

// --- Audible

CMonitorOptionsAudiblePage::CMonitorOptionsAudiblePage(HostDefaults& defaults, QWidget* parent)
    : DefaultsPage(defaults, 116, parent),
      panel_(new AudiblePanel({1177, 1178, 1179, 1180, 1181, 1182, 1188},
                              {QStringLiteral("Pla&y sound repeatedly"), {}})) {
  connect(panel_, &AudiblePanel::Edited, this, &PropertyPage::Changed);
  SetContent(panel_, QStringLiteral("&Use Default"), 1189);
}

void CMonitorOptionsAudiblePage::Initialize() {
  values_.audible = defaults_.audible;
  panel_->Load(values_.audible);
}

bool CMonitorOptionsAudiblePage::Leave() { return panel_->Save(&values_.audible); }

void CMonitorOptionsAudiblePage::Apply() { defaults_.audible = values_.audible; }

void CMonitorOptionsAudiblePage::UseDefault() {
  values_.audible = HostDefaults::Factory().audible;
  panel_->Load(values_.audible);
}

// --- Message

CMonitorOptionsMessagePage::CMonitorOptionsMessagePage(HostDefaults& defaults, QWidget* parent)
    : DefaultsPage(defaults, 117, parent),
      panel_(new MessagePanel({1190, 1191, 1192, 1193, 1194, 1195, 1196, 1197, 1198, 1204},
                              {QStringLiteral("&Icon:"),
                               QStringLiteral("A&lways on top "),
                               QStringLiteral("Cl&ose manually"),
                               {}})) {
  connect(panel_, &MessagePanel::Edited, this, &PropertyPage::Changed);
  SetContent(panel_, QStringLiteral("&Use Default"), 1205);
}

void CMonitorOptionsMessagePage::Initialize() {
  values_.messageBox = defaults_.messageBox;
  panel_->Load(values_.messageBox);
}

bool CMonitorOptionsMessagePage::Leave() { return panel_->Save(&values_.messageBox); }

void CMonitorOptionsMessagePage::Apply() { defaults_.messageBox = values_.messageBox; }

void CMonitorOptionsMessagePage::UseDefault() {
  values_.messageBox = HostDefaults::Factory().messageBox;
  panel_->Load(values_.messageBox);
}

// --- E-mail

CMonitorOptionsEmailPage::CMonitorOptionsEmailPage(HostDefaults& defaults, QWidget* parent)
    : DefaultsPage(defaults, 118, parent),
      on_(Named(new QCheckBox(QStringLiteral("Send new hosts' failures &by e-mail")), 1470)),
      panel_(new EmailPanel(
          {1206, 1207, 1208, 1209, 1210, 1211, 1217, 1420, 1421, {1425, 1426, 1427}},
          {QStringLiteral("&First after"), QStringLiteral("E&very"), QStringLiteral("A&lerts:")})) {
  connect(panel_, &EmailPanel::Edited, this, &PropertyPage::Changed);
  SetContent(WithSwitch(on_, panel_), QStringLiteral("Use &Default"), 1218);
}

void CMonitorOptionsEmailPage::Initialize() {
  values_.emailAlert = defaults_.emailAlert;
  values_.email = defaults_.email;
  on_->setChecked(values_.emailAlert != 0);
  panel_->Load(values_.email);
}

// Where to send is asked for only once new hosts would send.
bool CMonitorOptionsEmailPage::Leave() {
  const bool on = on_->isChecked();
  if (!panel_->Save(&values_.email, on)) return false;
  values_.emailAlert = on ? 1 : 0;
  return true;
}

void CMonitorOptionsEmailPage::Apply() {
  defaults_.emailAlert = values_.emailAlert;
  defaults_.email = values_.email;
}

// Server, sender and recipient are the user's own and stay.
void CMonitorOptionsEmailPage::UseDefault() {
  on_->setChecked(HostDefaults::Factory().emailAlert != 0);
  panel_->LoadContent(HostDefaults::Factory().email);
}

// --- File

CMonitorOptionsFilePage::CMonitorOptionsFilePage(HostDefaults& defaults, QWidget* parent)
    : DefaultsPage(defaults, 119, parent),
      on_(Named(new QCheckBox(QStringLiteral("E&xecute the file on new hosts' failures")), 1471)),
      panel_(new FilePanel(
          {1219, 1220, 1221, 1222, 1223, 1224, 1230},
          {QStringLiteral("&First after"), QStringLiteral("&Every"), QStringLiteral("A&lerts:")})) {
  connect(panel_, &FilePanel::Edited, this, &PropertyPage::Changed);
  SetContent(WithSwitch(on_, panel_), QStringLiteral("&Use Default"), 1231);
}

void CMonitorOptionsFilePage::Initialize() {
  values_.fileAlert = defaults_.fileAlert;
  values_.file = defaults_.file;
  on_->setChecked(values_.fileAlert != 0);
  panel_->Load(values_.file);
}

// The file is asked for only once new hosts would start it.
bool CMonitorOptionsFilePage::Leave() {
  const bool on = on_->isChecked();
  if (!panel_->Save(&values_.file, on)) return false;
  values_.fileAlert = on ? 1 : 0;
  return true;
}

void CMonitorOptionsFilePage::Apply() {
  defaults_.fileAlert = values_.fileAlert;
  defaults_.file = values_.file;
}

// File, parameters and start-in are the user's own and stay.
void CMonitorOptionsFilePage::UseDefault() {
  on_->setChecked(HostDefaults::Factory().fileAlert != 0);
  panel_->LoadContent(HostDefaults::Factory().file);
}

// --- Notification

CMonitorOptionsNotificationPage::CMonitorOptionsNotificationPage(HostDefaults& defaults,
                                                                 QWidget* parent)
    : DefaultsPage(defaults, 1460, parent),
      on_(Named(new QCheckBox(QStringLiteral("&Notify new hosts' failures on the desktop")),
                1461)),
      panel_(new NotificationPanel(1462)) {
  connect(panel_, &NotificationPanel::Edited, this, &PropertyPage::Changed);
  SetContent(WithSwitch(on_, panel_), QStringLiteral("&Use Default"), 1468);
}

void CMonitorOptionsNotificationPage::Initialize() {
  values_.notificationAlert = defaults_.notificationAlert;
  values_.notification = defaults_.notification;
  Load();
}

void CMonitorOptionsNotificationPage::Load() {
  on_->setChecked(values_.notificationAlert != 0);
  panel_->Load(values_.notification);
}

bool CMonitorOptionsNotificationPage::Leave() {
  values_.notificationAlert = on_->isChecked() ? 1 : 0;
  return panel_->Save(&values_.notification);
}

void CMonitorOptionsNotificationPage::Apply() {
  defaults_.notificationAlert = values_.notificationAlert;
  defaults_.notification = values_.notification;
}

void CMonitorOptionsNotificationPage::UseDefault() {
  const HostDefaults factory = HostDefaults::Factory();
  values_.notificationAlert = factory.notificationAlert;
  values_.notification = factory.notification;
  Load();
}

// --- Recovery

CMonitorOptionsRecoveryPage::CMonitorOptionsRecoveryPage(HostDefaults& defaults, QWidget* parent)
    : DefaultsPage(defaults, 1435, parent),
      notifyRecovery_(Named(new QCheckBox(QStringLiteral("&Notify recovery by e-mail when a host "
                                                         "that alerted is back")),
                            1436)),
      countInARow_(Named(new QCheckBox(QStringLiteral("&Count failures in a row: a good result "
                                                      "starts the alert schedules again")),
                         1437)) {
  auto* group = new QGroupBox(QStringLiteral("When a Host Is Back"));
  auto* column = new QVBoxLayout(group);
  column->addWidget(notifyRecovery_);
  column->addWidget(countInARow_);
  for (QCheckBox* box : {notifyRecovery_, countInARow_})
    connect(box, &QCheckBox::clicked, this, &PropertyPage::Changed);
  SetContent(group, QStringLiteral("&Use Default"), 1438);
}

void CMonitorOptionsRecoveryPage::Initialize() {
  values_.recovery = defaults_.recovery;
  Load();
}

void CMonitorOptionsRecoveryPage::Load() {
  notifyRecovery_->setChecked(values_.recovery.notifyRecovery != 0);
  countInARow_->setChecked(values_.recovery.countInARow != 0);
}

bool CMonitorOptionsRecoveryPage::Leave() {
  values_.recovery = {notifyRecovery_->isChecked() ? 1 : 0, countInARow_->isChecked() ? 1 : 0};
  return true;
}

void CMonitorOptionsRecoveryPage::Apply() { defaults_.recovery = values_.recovery; }

void CMonitorOptionsRecoveryPage::UseDefault() {
  values_.recovery = HostDefaults::Factory().recovery;
  Load();
}

}  // namespace kestrelon
