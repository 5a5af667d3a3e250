/*
 * Ties each alert kind to its host-dialog controls, its settings dialog and its defaults-page
 * panel through the table kControls. KindPanelOf adapts a kind's typed panel to the KindPanel
 * interface. It fixes, as a template argument, the HostRecord member the panel reads and writes,
 * and picks at compile time which Save and factory-load forms to call. EditSettings runs the
 * kind's Add or Edit dialog on a record the caller holds and copies the values back only on OK.
 * ControlsOf indexes kControls by AlertKindId's numeric value, and KindText translates the table's
 * texts in the "KindPanels" context that its QT_TRANSLATE_NOOP marks name.
 */
#include "ui/dialogs/KindPanels.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include "desktop/Modal.h"
#include "ui/dialogs/AlertSettingsDialogs.h"

namespace kestrelon {
namespace {

// The file's texts in the user's language.
struct Text {
  // Gives tr() the context "KindPanels", the one every QT_TRANSLATE_NOOP in kControls names, so
  // KindText finds their translations.
  Q_DECLARE_TR_FUNCTIONS(KindPanels)
};

// A kind's typed panel shown on a host record's member.
template <class Panel, class Settings, Settings HostRecord::*Member>
class KindPanelOf final : public KindPanel {
 public:
  // The panel goes into a zero-margin layout, which makes this widget its parent and owner, and
  // its Edited is relayed as this KindPanel's own Edited.
  explicit KindPanelOf(Panel* panel) : panel_(panel) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins({});
    layout->addWidget(panel);
    connect(panel, &Panel::Edited, this, &KindPanel::Edited);
  }

  void Load(const HostRecord& host) override { panel_->Load(host.*Member); }

  // Panels whose Save takes a required flag, as PushPanel's does, get it; MessagePanel and
  // NotificationPanel take only the settings, so required is dropped for them.
  bool Save(HostRecord* host, bool required) override {
    if constexpr (requires { panel_->Save(&(host->*Member), required); })
      return panel_->Save(&(host->*Member), required);
    else
      return panel_->Save(&(host->*Member));
  }

  // A panel that has LoadContent, such as PushPanel, gets only the part it keeps as content, so
  // the target the user set stays; a panel without it reloads the factory's member whole.
  void LoadFactory(const HostRecord& factory) override {
    if constexpr (requires { panel_->LoadContent(factory.*Member); })
      panel_->LoadContent(factory.*Member);
    else
      panel_->Load(factory.*Member);
  }

 private:
  Panel* panel_;
};

// Opens the alert dialog of the variant on held's member; it changes only
// when that dialog ends with OK.
template <class AddDialog, class EditDialog, class Settings, Settings HostRecord::*Member>
void EditSettings(DialogVariant variant, QWidget* parent, HostRecord& held) {
  // Generic so one body serves both dialog classes; held's member is written only when RunModal
  // reports Accepted, so Cancel leaves it as it was.
  auto run = [&](auto& dialog) {
    dialog.SetValues(held.*Member);
    if (RunModal(dialog) == QDialog::Accepted) held.*Member = dialog.Values();
  };
  if (variant == DialogVariant::Add) {
    AddDialog dialog(parent);
    run(dialog);
  } else {
    EditDialog dialog(parent);
    run(dialog);
  }
}

// The audible dialog takes its two switches as 0 or 1.
void EditAudible(DialogVariant variant, QWidget* parent, HostRecord& held) {
  // Any nonzero value becomes 1 (5 becomes 1, 0 stays 0); this normalization stays in held
  // whatever the dialog's result.
  held.audible.playWavFile = held.audible.playWavFile != 0;
  held.audible.playSoundRepeatedly = held.audible.playSoundRepeatedly != 0;
  EditSettings<CMonitorAddAudibleSettingsDlg, CMonitorEditAudibleSettingsDlg, AudibleSettings,
               &HostRecord::audible>(variant, parent, held);
}

// The e-mail alert needs a server, a sender and a recipient; any one of them empty makes the kind
// incomplete.
bool MailComplete(const HostRecord& host) {
  const EmailSettings& email = host.email;
  return !email.server.empty() && !email.sender.empty() && !email.recipient.empty();
}

// Complete as soon as a file is named.
bool FileComplete(const HostRecord& host) { return !host.file.file.empty(); }

// The defaults pages' panels, with the pages' own ids.
KindPanel* AudiblePagePanel() {
  // Each factory returns a new KindPanel without a parent, which owns its typed panel through its
  // layout; the id list and the texts are passed positionally into the panel's own structs.
  return new KindPanelOf<AudiblePanel, AudibleSettings, &HostRecord::audible>(
      new AudiblePanel({1177, 1178, 1179, 1180, 1181, 1182, 1188},
                       {Text::tr("Pla&y sound repeatedly"), {}}));
}

KindPanel* MessagePagePanel() {
  // The ten ids fill MessagePanel::Ids in member order, icon first and test last; the texts fill
  // iconLabel, alwaysOnTop and closeManually, and the schedule's labels are left default.
  return new KindPanelOf<MessagePanel, MessageSettings, &HostRecord::messageBox>(
      new MessagePanel({1190, 1191, 1192, 1193, 1194, 1195, 1196, 1197, 1198, 1204},
                       {Text::tr("&Icon:"), Text::tr("A&lways on top "),
                        Text::tr("Cl&ose manually"), {}}));
}

KindPanel* EmailPagePanel() {
  return new KindPanelOf<EmailPanel, EmailSettings, &HostRecord::email>(new EmailPanel(
      {1206, 1207, 1208, 1209, 1210, 1211, 1217, 1420, 1421, {1425, 1426, 1427}},
      {Text::tr("&First after"), Text::tr("E&very"), Text::tr("A&lerts:")}));
}

KindPanel* FilePagePanel() {
  return new KindPanelOf<FilePanel, FileSettings, &HostRecord::file>(new FilePanel(
      {1219, 1220, 1221, 1222, 1223, 1224, 1230},
      {Text::tr("&First after"), Text::tr("&Every"), Text::tr("A&lerts:")}));
}

// The notification panel takes only its schedule's id.
KindPanel* NotificationPagePanel() {
  return new KindPanelOf<NotificationPanel, NotificationSettings, &HostRecord::notification>(
      new NotificationPanel(1462));
}

// A URL is always needed and a room only for Matrix: service "matrix" with an empty room is
// incomplete, while "ntfy" with an empty room is complete.
bool PushComplete(const HostRecord& host) {
  return !host.push.url.empty() && (host.push.service != "matrix" || !host.push.room.empty());
}

KindPanel* PushPagePanel() {
  // From first 1660 the panel numbers its ten controls 1660 to 1669 and its schedule from 1670.
  return new KindPanelOf<PushPanel, PushSettings, &HostRecord::push>(new PushPanel(1660));
}

// Sized by kAlertKindCount and read by position, so each entry must sit at its AlertKindId's
// index. Texts stay untranslated until KindText; a null complete and incompleteText mean any
// settings can raise the kind, and a null switchText with switchId 0 marks a page without a
// new-host switch.
const KindControls kControls[kAlertKindCount] = {
    {.kind = AlertKindId::Audible,
     .checkText = QT_TRANSLATE_NOOP("KindPanels", "A&udible"),
     .checkId = 1033,
     .buttonText = QT_TRANSLATE_NOOP("KindPanels", "&Settings..."),
     .buttonId = 1034,
     .sameIdInBothForms = false,
     .incompleteText = nullptr,
     .complete = nullptr,
     .editSettings = EditAudible,
     .pageTitle = QT_TRANSLATE_NOOP("KindPanels", "Audible"),
     .pageId = 116,
     .switchText = nullptr,
     .switchId = 0,
     .useDefaultText = QT_TRANSLATE_NOOP("KindPanels", "&Use Default"),
     .useDefaultId = 1189,
     .makePagePanel = AudiblePagePanel},
    {.kind = AlertKindId::Message,
     .checkText = QT_TRANSLATE_NOOP("KindPanels", "&Message"),
     .checkId = 1047,
     .buttonText = QT_TRANSLATE_NOOP("KindPanels", "S&ettings..."),
     .buttonId = 1048,
     .sameIdInBothForms = false,
     .incompleteText = nullptr,
     .complete = nullptr,
     .editSettings = EditSettings<CMonitorAddMessageSettingsDlg, CMonitorEditMessageSettingsDlg,
                                  MessageSettings, &HostRecord::messageBox>,
     .pageTitle = QT_TRANSLATE_NOOP("KindPanels", "Message"),
     .pageId = 117,
     .switchText = nullptr,
     .switchId = 0,
     .useDefaultText = QT_TRANSLATE_NOOP("KindPanels", "&Use Default"),
     .useDefaultId = 1205,
     .makePagePanel = MessagePagePanel},
    {.kind = AlertKindId::Email,
     .checkText = QT_TRANSLATE_NOOP("KindPanels", "E-mai&l"),
     .checkId = 1064,
     .buttonText = QT_TRANSLATE_NOOP("KindPanels", "Setti&ngs..."),
     .buttonId = 1065,
     .sameIdInBothForms = false,
     .incompleteText = QT_TRANSLATE_NOOP("KindPanels", "Unrecognized e-mail data."),
     .complete = MailComplete,
     .editSettings = EditSettings<CMonitorAddEmailSettingsDlg, CMonitorEditEmailSettingsDlg,
                                  EmailSettings, &HostRecord::email>,
     .pageTitle = QT_TRANSLATE_NOOP("KindPanels", "E-mail"),
     .pageId = 118,
     .switchText = QT_TRANSLATE_NOOP("KindPanels", "Send new hosts' failures &by e-mail"),
     .switchId = 1470,
     .useDefaultText = QT_TRANSLATE_NOOP("KindPanels", "Use &Default"),
     .useDefaultId = 1218,
     .makePagePanel = EmailPagePanel},
    {.kind = AlertKindId::File,
     .checkText = QT_TRANSLATE_NOOP("KindPanels", "&File"),
     .checkId = 1078,
     .buttonText = QT_TRANSLATE_NOOP("KindPanels", "Settin&gs..."),
     .buttonId = 1079,
     .sameIdInBothForms = false,
     .incompleteText = QT_TRANSLATE_NOOP("KindPanels", "Unrecognized file data."),
     .complete = FileComplete,
     .editSettings = EditSettings<CMonitorAddFileSettingsDlg, CMonitorEditFileSettingsDlg,
                                  FileSettings, &HostRecord::file>,
     .pageTitle = QT_TRANSLATE_NOOP("KindPanels", "File"),
     .pageId = 119,
     .switchText = QT_TRANSLATE_NOOP("KindPanels", "E&xecute the file on new hosts' failures"),
     .switchId = 1471,
     .useDefaultText = QT_TRANSLATE_NOOP("KindPanels", "&Use Default"),
     .useDefaultId = 1231,
     .makePagePanel = FilePagePanel},
    // Every letter of "Settings..." is taken by the other kinds and the
    // host's fields: its button has no mnemonic. Both forms give its
    // controls one id: each form is a window of its own.
    {.kind = AlertKindId::Notification,
     .checkText = QT_TRANSLATE_NOOP("KindPanels", "Notifi&cation"),
     .checkId = 1447,
     .buttonText = QT_TRANSLATE_NOOP("KindPanels", "Settings..."),
     .buttonId = 1448,
     .sameIdInBothForms = true,
     .incompleteText = nullptr,
     .complete = nullptr,
     .editSettings =
         EditSettings<CMonitorAddNotificationSettingsDlg, CMonitorEditNotificationSettingsDlg,
                      NotificationSettings, &HostRecord::notification>,
     .pageTitle = QT_TRANSLATE_NOOP("KindPanels", "Notification"),
     .pageId = 1460,
     .switchText = QT_TRANSLATE_NOOP("KindPanels", "&Notify new hosts' failures on the desktop"),
     .switchId = 1461,
     .useDefaultText = QT_TRANSLATE_NOOP("KindPanels", "&Use Default"),
     .useDefaultId = 1468,
     .makePagePanel = NotificationPagePanel},
    // No letter of the host dialog is free for it either.
    {.kind = AlertKindId::Push,
     .checkText = QT_TRANSLATE_NOOP("KindPanels", "Push"),
     .checkId = 1650,
     .buttonText = QT_TRANSLATE_NOOP("KindPanels", "Settings..."),
     .buttonId = 1651,
     .sameIdInBothForms = true,
     .incompleteText = QT_TRANSLATE_NOOP("KindPanels", "Unrecognized push data."),
     .complete = PushComplete,
     .editSettings = EditSettings<CMonitorAddPushSettingsDlg, CMonitorEditPushSettingsDlg,
                                  PushSettings, &HostRecord::push>,
     .pageTitle = QT_TRANSLATE_NOOP("KindPanels", "Push"),
     .pageId = 1652,
     .switchText = QT_TRANSLATE_NOOP("KindPanels", "Push new hosts' failures to a phone or &chat"),
     .switchId = 1653,
     .useDefaultText = QT_TRANSLATE_NOOP("KindPanels", "&Use Default"),
     .useDefaultId = 1654,
     .makePagePanel = PushPagePanel},
};

}  // namespace

// Null gives an empty QString, which the table uses for absent texts; anything else is translated
// in this file's context.
QString KindText(const char* text) {
  return text ? Text::tr(text) : QString();
}

std::span<const KindControls> KindControlsTable() { return kControls; }

// The enum's value is used directly as the array index.
const KindControls& ControlsOf(AlertKindId id) { return kControls[static_cast<std::size_t>(id)]; }

}  // namespace kestrelon
