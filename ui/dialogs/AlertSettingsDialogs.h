/*
 * Defines the alert-settings dialogs. AlertSettingsDialog supplies the window, its numeric name
 * and the OK and Cancel buttons. AlertSettingsDialogOf ties one panel type to one settings type
 * and owns the copy of the values. Callers construct a dialog, call SetValues, run it, and read
 * Values after OK. Each kind's constructor is protected and takes a variant. The macro near the
 * end makes the public classes, each of which fixes the variant.
 */
#pragma once

#include <QDialog>

#include "ui/dialogs/AudiblePanel.h"
#include "ui/dialogs/DialogVariant.h"
#include "ui/dialogs/EmailPanel.h"
#include "ui/dialogs/FilePanel.h"
#include "ui/dialogs/MessagePanel.h"
#include "ui/dialogs/NotificationPanel.h"
#include "ui/dialogs/PushPanel.h"

namespace kestrelon {

// OK and Cancel below one alert panel; OK closes only when the panel
// accepts what the user entered.
class AlertSettingsDialog : public QDialog {
  Q_OBJECT

 protected:
  AlertSettingsDialog(int dialogId, const QString& caption, QWidget* parent);
  void SetPanel(QWidget* panel);
};

// Panel must offer Load(const Settings&) and Save(Settings*) returning bool. Settings must be
// default-constructible and copyable.
template <class Panel, class Settings>
class AlertSettingsDialogOf : public AlertSettingsDialog {
 public:
  // Keeps a copy before loading, so Values returns these settings unchanged if the user cancels.
  void SetValues(const Settings& settings) {
    values_ = settings;
    panel_->Load(settings);
  }
  // The values given, or those accepted by OK.
  Settings Values() const { return values_; }

  // OK reaches here through the button box's accepted signal. AudiblePanel and EmailPanel write
  // *settings only after all their checks pass, so with them a refused OK leaves values_ as it was
  // and the dialog stays open.
  void accept() override {
    if (panel_->Save(&values_)) QDialog::accept();
  }

 protected:
  // panel_ is set before SetPanel runs, so the panel is in place by the time the dialog lays it
  // out.
  AlertSettingsDialogOf(int dialogId, const QString& caption, Panel* panel, QWidget* parent)
      : AlertSettingsDialog(dialogId, caption, parent), panel_(panel) {
    SetPanel(panel);
  }

 private:
  Panel* panel_;
  // Default-constructed until SetValues or a successful OK.
  Settings values_;
};

class AudibleSettingsDlg : public AlertSettingsDialogOf<AudiblePanel, AudibleSettings> {
 protected:
  AudibleSettingsDlg(DialogVariant variant, QWidget* parent);
};

class MessageSettingsDlg : public AlertSettingsDialogOf<MessagePanel, MessageSettings> {
 protected:
  MessageSettingsDlg(DialogVariant variant, QWidget* parent);
};

class EmailSettingsDlg : public AlertSettingsDialogOf<EmailPanel, EmailSettings> {
 protected:
  EmailSettingsDlg(DialogVariant variant, QWidget* parent);
};

class FileSettingsDlg : public AlertSettingsDialogOf<FilePanel, FileSettings> {
 protected:
  FileSettingsDlg(DialogVariant variant, QWidget* parent);
};

class NotificationSettingsDlg
    : public AlertSettingsDialogOf<NotificationPanel, NotificationSettings> {
 protected:
  NotificationSettingsDlg(DialogVariant variant, QWidget* parent);
};

class PushSettingsDlg : public AlertSettingsDialogOf<PushPanel, PushSettings> {
 protected:
  PushSettingsDlg(DialogVariant variant, QWidget* parent);
};

// Each generated class is public, takes only an optional parent, and passes its fixed variant to
// the protected base constructor.
#define KESTRELON_ALERT_DIALOG(Name, Base, Variant)                                    \
  class Name : public Base {                                                           \
   public:                                                                             \
    explicit Name(QWidget* parent = nullptr) : Base(DialogVariant::Variant, parent) {} \
  };

// The trailing dialog numbers follow DialogId: each Edit form's id is its Add form's id plus 4.
KESTRELON_ALERT_DIALOG(CMonitorAddAudibleSettingsDlg, AudibleSettingsDlg, Add)    // dialog 106
KESTRELON_ALERT_DIALOG(CMonitorEditAudibleSettingsDlg, AudibleSettingsDlg, Edit)  // dialog 110
KESTRELON_ALERT_DIALOG(CMonitorAddMessageSettingsDlg, MessageSettingsDlg, Add)    // dialog 107
KESTRELON_ALERT_DIALOG(CMonitorEditMessageSettingsDlg, MessageSettingsDlg, Edit)  // dialog 111
KESTRELON_ALERT_DIALOG(CMonitorAddEmailSettingsDlg, EmailSettingsDlg, Add)        // dialog 108
KESTRELON_ALERT_DIALOG(CMonitorEditEmailSettingsDlg, EmailSettingsDlg, Edit)      // dialog 112
KESTRELON_ALERT_DIALOG(CMonitorAddFileSettingsDlg, FileSettingsDlg, Add)          // dialog 109
KESTRELON_ALERT_DIALOG(CMonitorEditFileSettingsDlg, FileSettingsDlg, Edit)        // dialog 113
KESTRELON_ALERT_DIALOG(CMonitorAddNotificationSettingsDlg, NotificationSettingsDlg, Add)  // 1440
KESTRELON_ALERT_DIALOG(CMonitorEditNotificationSettingsDlg, NotificationSettingsDlg, Edit)  // 1444

KESTRELON_ALERT_DIALOG(CMonitorAddPushSettingsDlg, PushSettingsDlg, Add)    // 1600
KESTRELON_ALERT_DIALOG(CMonitorEditPushSettingsDlg, PushSettingsDlg, Edit)  // 1604

#undef KESTRELON_ALERT_DIALOG

}  // namespace kestrelon
