/*
 * Builds the message alert's controls, its schedule group and a Test button, and moves
 * MessageSettings in and out of them. Load writes every control with notify_ turned off, so its
 * own writes raise no Edited, and then enables the seconds row only for "Close after". Save reads
 * into a local copy and overwrites the caller's settings only when both the seconds and the
 * schedule read. Test checks the seconds on its own terms and shows a box styled by
 * MessageBoxStyle.
 */
#include "ui/dialogs/MessagePanel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>

#include "desktop/MessageBoxes.h"
#include "ui/dialogs/DialogControls.h"
#include "ui/dialogs/TestMessageBox.h"

namespace kestrelon {

// Maps the icon index, in the combo's order, to a box icon and falls back to error. Icon 2 gives
// MB_ICONWARNING, plus MB_TOPMOST when on top; icon -1 or 7 gives MB_ICONERROR.
unsigned MessageBoxStyle(int icon, bool alwaysOnTop) {
  static constexpr unsigned kIconStyles[] = {MB_ICONERROR, MB_ICONQUESTION, MB_ICONWARNING,
                                             MB_ICONINFORMATION};
  const unsigned style = icon >= 0 && icon < 4 ? kIconStyles[icon] : MB_ICONERROR;
  return alwaysOnTop ? style | MB_TOPMOST : style;
}

MessagePanel::MessagePanel(const Ids& ids, const Texts& texts, QWidget* parent) : QWidget(parent) {
  auto* configuration = new QGroupBox(tr("Configuration"), this);
  auto* grid = new QGridLayout(configuration);
  icon_ = Named(new QComboBox, ids.icon);
  icon_->addItems({tr("Error"), tr("Question"), tr("Warning"), tr("Information")});
  auto* iconLabel = new QLabel(texts.iconLabel);
  iconLabel->setBuddy(icon_);
  text_ = Named(new QPlainTextEdit, ids.text);
  text_->setTabChangesFocus(true);
  auto* textLabel = new QLabel(tr("&Text:"));
  textLabel->setBuddy(text_);
  alwaysOnTop_ = Named(new QCheckBox(texts.alwaysOnTop), ids.alwaysOnTop);
  closeAfter_ = Named(new QRadioButton(tr("&Close after")), ids.closeAfter);
  closeManually_ = Named(new QRadioButton(texts.closeManually), ids.closeManually);
  // The group is exclusive, so checking one radio button unchecks the other.
  auto* group = new QButtonGroup(this);
  group->addButton(closeAfter_);
  group->addButton(closeManually_);

  grid->addWidget(iconLabel, 0, 0);
  grid->addWidget(icon_, 0, 1);
  grid->addWidget(textLabel, 1, 0, Qt::AlignTop);
  grid->addWidget(text_, 1, 1);
  grid->addWidget(alwaysOnTop_, 2, 1);
  auto* secondsGrid = new QGridLayout;
  grid->addLayout(secondsGrid, 3, 1);
  secondsGrid->addWidget(closeAfter_, 0, 0);
  auto* secondsRow = new QGridLayout;
  secondsGrid->addLayout(secondsRow, 0, 1);
  // The row helper's own label stays empty: the radio button names the field.
  seconds_ = AddNumberRow(secondsRow, 0, {}, ids.seconds, ids.secondsSpin, 1, 600,
                          tr("sec"), &secLabel_, &secondsSpin_);
  // The row has no label of its own, so screen readers get this name instead.
  seconds_->setAccessibleName(tr("Seconds before the message closes"));
  secLabel_->setObjectName(QString::number(ids.secLabel));
  secondsGrid->addWidget(closeManually_, 1, 0);
  // Column 2 takes the spare width, which keeps the radio buttons and the number together at the
  // left.
  secondsGrid->setColumnStretch(2, 1);

  schedule_ = new AlertScheduleGroup(ids.schedule, texts.schedule, this);
  test_ = Named(new QPushButton(tr("Te&st")), ids.test);

  StackAlertPanel(this, configuration, schedule_, test_);

  // Because the two radio buttons exclude each other, closeAfter_'s toggled fires whichever one
  // the user picks, so this one connection covers both, here and for Notify below.
  connect(closeAfter_, &QRadioButton::toggled, this, &MessagePanel::UpdateEnabling);
  connect(test_, &QPushButton::clicked, this, &MessagePanel::Test);
  connect(icon_, &QComboBox::currentIndexChanged, this, &MessagePanel::Notify);
  connect(text_, &QPlainTextEdit::textChanged, this, &MessagePanel::Notify);
  connect(alwaysOnTop_, &QCheckBox::toggled, this, &MessagePanel::Notify);
  connect(closeAfter_, &QRadioButton::toggled, this, &MessagePanel::Notify);
  connect(seconds_, &QLineEdit::textChanged, this, &MessagePanel::Notify);
  connect(schedule_, &AlertScheduleGroup::Edited, this, &MessagePanel::Notify);
}

void MessagePanel::Load(const MessageSettings& settings) {
  // notify_ stays false until Load returns and is then restored, so signals fired by the setters
  // report no edit.
  QScopedValueRollback quiet(notify_, false);
  // An out-of-range icon leaves the combo with no selection; Save then stores -1, which
  // MessageBoxStyle shows as an error icon.
  icon_->setCurrentIndex(settings.icon >= 0 && settings.icon < icon_->count() ? settings.icon : -1);
  text_->setPlainText(QString::fromStdString(settings.text));
  alwaysOnTop_->setChecked(settings.alwaysOnTop != 0);
  (settings.closeManually ? closeManually_ : closeAfter_)->setChecked(true);
  seconds_->SetNumber(settings.sec);
  schedule_->Set(settings.messageSchedule);
  UpdateEnabling();
}

bool MessagePanel::Save(MessageSettings* settings) {
  MessageSettings read;
  read.icon = icon_->currentIndex();
  read.text = text_->toPlainText().toStdString();
  read.alwaysOnTop = alwaysOnTop_->isChecked() ? 1 : 0;
  read.closeManually = closeManually_->isChecked() ? 1 : 0;
  // The seconds are read first and the schedule only if they pass; on either failure the caller's
  // settings are left untouched.
  if (!seconds_->Read(&read.sec) || !schedule_->Read(&read.messageSchedule)) return false;
  *settings = read;
  return true;
}

void MessagePanel::Test() {
  // The button stays off through the check and the box, and comes back on whatever the check
  // returned. A box to be closed by hand gets 0 seconds.
  test_->setEnabled(false);
  const unsigned style = MessageBoxStyle(icon_->currentIndex(), alwaysOnTop_->isChecked());
  int seconds = 0;
  if (ReadTestSeconds(&seconds))
    ShowTestMessageBox(style, text_->toPlainText(), closeAfter_->isChecked() ? seconds : 0,
                       window());
  test_->setEnabled(true);
}

// The Test's own reading of the seconds: a sign is taken, and the field is
// checked even when the box is to be closed by hand.
bool MessagePanel::ReadTestSeconds(int* seconds) {
  bool ok = false;
  // toLongLong accepts a sign: "+5" gives 5, and "-3" parses but then fails the range. Text that
  // does not parse, such as "abc", only moves the focus; a range failure also selects the text.
  const long long value = seconds_->text().toLongLong(&ok);
  if (!ok) {
    ShowFieldMessage(NumberMessage(), window());
    seconds_->setFocus(Qt::OtherFocusReason);
    return false;
  }
  // These are the same bounds, 1 to 600, that the number row was given.
  if (value < 1 || value > 600) {
    ShowFieldMessage(RangeMessage(1, 600), window());
    FocusAndSelect(seconds_);
    return false;
  }
  *seconds = static_cast<int>(value);
  return true;
}

void MessagePanel::Notify() {
  if (notify_) emit Edited();
}

void MessagePanel::UpdateEnabling() {
  const bool timed = closeAfter_->isChecked();
  seconds_->setEnabled(timed);
  secondsSpin_->setEnabled(timed);
  // The field, its spin buttons and the "sec" label follow the radio choice together.
  secLabel_->setEnabled(timed);
}

}  // namespace kestrelon
