/*
 * Builds the six kinds of alert dialog, each in an Add and an Edit form. Every constructor works
 * out three things from the variant: the dialog id through DialogId, the caption, and a panel
 * whose control ids come from ControlId. The base constructor names the window by its dialog id.
 * The template constructor then hands the panel to SetPanel, which puts the scrolling panel above
 * OK and Cancel. Worked example for Edit: dialog 106 becomes 110, and control 1035 becomes 1109.
 */
#include "ui/dialogs/AlertSettingsDialogs.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/ScreenFit.h"

#include "ui/dialogs/DialogControls.h"

namespace kestrelon {
namespace {

bool IsEdit(DialogVariant variant) { return variant == DialogVariant::Edit; }

// The Edit form's dialog id is the Add form's id plus 4, so 107 becomes 111. This differs from the
// +74 shift that ControlId applies to control ids.
int DialogId(DialogVariant variant, int addDialog) {
  return IsEdit(variant) ? addDialog + 4 : addDialog;
}

// The seven ids go in the order of AudiblePanel::Ids, from systemSound through test. The empty
// second text keeps AlertScheduleGroup's default labels.
AudiblePanel* MakeAudiblePanel(DialogVariant v) {
  const auto id = [v](int addId) { return ControlId(v, addId); };
  return new AudiblePanel({id(1035), id(1036), id(1037), id(1038), id(1039), id(1040), id(1046)},
                          {AlertSettingsDialog::tr("Pl&ay sound repeatedly"), {}});
}

// Only the Edit form's icon caption ends in a colon. The trailing empty text again leaves the
// schedule labels at their defaults.
MessagePanel* MakeMessagePanel(DialogVariant v) {
  const auto id = [v](int addId) { return ControlId(v, addId); };
  return new MessagePanel({id(1049), id(1050), id(1051), id(1052), id(1053), id(1054), id(1055),
                           id(1056), id(1057), id(1063)},
                          {IsEdit(v) ? AlertSettingsDialog::tr("&Icon:")
                                     : AlertSettingsDialog::tr("&Icon"),
                           AlertSettingsDialog::tr("&Always on top "),
                           AlertSettingsDialog::tr("C&lose manually"),
                           {}});
}

EmailPanel* MakeEmailPanel(DialogVariant v) {
  const auto id = [v](int addId) { return ControlId(v, addId); };
  // The sign-in controls came later still, in a range of their own per variant.
  const int signIn = IsEdit(v) ? 1490 : 1410;
  // The email schedule swaps in its own labels, "E&very" and "&Alerts:", in place of the defaults.
  // The sign-in ids skip ControlId and are used as given: 1410 to 1412 for Add, 1490 to 1492 for
  // Edit.
  return new EmailPanel(
      {id(1066), id(1067), id(1068), id(1069), id(1070), id(1071), id(1077), id(1400), id(1401),
       {signIn, signIn + 1, signIn + 2}},
      {AlertSettingsDialog::tr("&First after"), AlertSettingsDialog::tr("E&very"),
       AlertSettingsDialog::tr("&Alerts:")});
}

FilePanel* MakeFilePanel(DialogVariant v) {
  const auto id = [v](int addId) { return ControlId(v, addId); };
  // The file panel gets seven shifted ids and default texts.
  return new FilePanel({id(1080), id(1081), id(1082), id(1083), id(1084), id(1085), id(1091)}, {});
}

}  // namespace

AlertSettingsDialog::AlertSettingsDialog(int dialogId, const QString& caption, QWidget* parent)
    : QDialog(parent) {
  // Every dialog carries its numeric id as its object name, as every control does.
  setObjectName(QString::number(dialogId));
  setWindowTitle(caption);
}

// Runs once, from the template constructor, after the panel exists. The panel scrolls above the
// button row, and FitOnShow sizes the window when it is shown.
void AlertSettingsDialog::SetPanel(QWidget* panel) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ScrollingBody(panel));
  layout->addWidget(OkCancelButtons(this));
  FitOnShow(*this);
}

AudibleSettingsDlg::AudibleSettingsDlg(DialogVariant v, QWidget* parent)
    : AlertSettingsDialogOf(DialogId(v, 106), AlertSettingsDialog::tr("Audible Settings"),
                            MakeAudiblePanel(v), parent) {}

// Only the caption's wording depends on the variant here; the panel's ids still shift through
// MakeMessagePanel.
MessageSettingsDlg::MessageSettingsDlg(DialogVariant v, QWidget* parent)
    : AlertSettingsDialogOf(
          DialogId(v, 107),
          IsEdit(v) ? AlertSettingsDialog::tr("Message Setting")
                    : AlertSettingsDialog::tr("Message Settings"),
          MakeMessagePanel(v), parent) {}

EmailSettingsDlg::EmailSettingsDlg(DialogVariant v, QWidget* parent)
    : AlertSettingsDialogOf(DialogId(v, 108), AlertSettingsDialog::tr("E-mail Settings"),
                            MakeEmailPanel(v),
                            parent) {}

// Both forms give the notification panel the same first id, 1450. Only the dialog id tells them
// apart: 1440 for Add, 1444 for Edit.
NotificationSettingsDlg::NotificationSettingsDlg(DialogVariant v, QWidget* parent)
    : AlertSettingsDialogOf(DialogId(v, 1440), AlertSettingsDialog::tr("Notification Settings"),
                            new NotificationPanel(1450), parent) {}

// Each form's controls in a range of their own.
PushSettingsDlg::PushSettingsDlg(DialogVariant v, QWidget* parent)
    : AlertSettingsDialogOf(DialogId(v, 1600), AlertSettingsDialog::tr("Push Settings"),
                            new PushPanel(IsEdit(v) ? 1630 : 1610), parent) {}

// Ids shift as for the other panels made through a Make function.
FileSettingsDlg::FileSettingsDlg(DialogVariant v, QWidget* parent)
    : AlertSettingsDialogOf(DialogId(v, 109), AlertSettingsDialog::tr("File Settings"),
                            MakeFilePanel(v),
                            parent) {}

}  // namespace kestrelon
