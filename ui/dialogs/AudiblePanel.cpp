/*
 * Holds the audible alert's controls: a choice between the system sound and a WAV file, the file's
 * path, Browse, a repeat box, the schedule group, and Test. Load fills the controls with notify_
 * off, so filling them raises no Edited. Save checks and reads into a local copy and writes the
 * caller's settings only when everything passes. Test shares the WAV-path check with Save. While a
 * repeating test plays it holds looping_ and a "Stop Sound" caption. The stop button, Load, and
 * the destructor all clear that state through StopLoopingSound.
 */
#include "ui/dialogs/AudiblePanel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>

#include "desktop/FileDialogs.h"
#include "desktop/Sound.h"
#include "ui/dialogs/DialogControls.h"

namespace kestrelon {
namespace {

// These captions are marked for translation under the panel's context and translated at the point
// of use with tr. That lets Test switch between the two captions at run time.
const char* const kTestCaption = QT_TRANSLATE_NOOP("kestrelon::AudiblePanel", "&Test");
const char* const kStopCaption = QT_TRANSLATE_NOOP("kestrelon::AudiblePanel", "&Stop Sound");

}  // namespace

AudiblePanel::AudiblePanel(const Ids& ids, const Texts& texts, QWidget* parent) : QWidget(parent) {
  auto* action = new QGroupBox(tr("Action"), this);
  systemSound_ =
      Named(new QRadioButton(tr("&Play the system alert sound")), ids.systemSound);
  wavSound_ = Named(new QRadioButton(tr("P&lay WAV file:")), ids.wavSound);
  wavFile_ = Named(new QLineEdit, ids.wavFile);
  browse_ = Named(new QPushButton(QStringLiteral("...")), ids.browse);
  browse_->setMaximumWidth(30);
  // Read out by what they are, not by their group or their caption.
  browse_->setAccessibleName(kBrowseName);
  wavFile_->setAccessibleName(tr("WAV file"));
  repeat_ = Named(new QCheckBox(texts.repeat), ids.repeat);
  // Putting the two radio buttons in a group makes them exclusive, so checking one unchecks the
  // other.
  auto* group = new QButtonGroup(this);
  group->addButton(systemSound_);
  group->addButton(wavSound_);

  auto* grid = new QGridLayout(action);
  grid->addWidget(systemSound_, 0, 0, 1, 3);
  grid->addWidget(wavSound_, 1, 0);
  grid->addWidget(wavFile_, 1, 1);
  grid->addWidget(browse_, 1, 2);
  grid->addWidget(repeat_, 2, 1, 1, 2);

  schedule_ = new AlertScheduleGroup(ids.schedule, texts.schedule, this);
  test_ = Named(new QPushButton(tr(kTestCaption)), ids.test);

  StackAlertPanel(this, action, schedule_, test_);

  // Every switch toggles both radio buttons, so watching one of them is enough to update the
  // enabling.
  connect(systemSound_, &QRadioButton::toggled, this, &AudiblePanel::UpdateEnabling);
  connect(browse_, &QPushButton::clicked, this, &AudiblePanel::Browse);
  connect(test_, &QPushButton::clicked, this, &AudiblePanel::Test);
  // Each switch toggles wavSound_ exactly once, so connecting only it reports one edit per switch.
  connect(wavSound_, &QRadioButton::toggled, this, &AudiblePanel::Notify);
  connect(repeat_, &QCheckBox::toggled, this, &AudiblePanel::Notify);
  connect(schedule_, &AlertScheduleGroup::Edited, this, &AudiblePanel::Notify);
  connect(wavFile_, &QLineEdit::textChanged, this, &AudiblePanel::Notify);
}

AudiblePanel::~AudiblePanel() { StopLoopingSound(); }

void AudiblePanel::Load(const AudibleSettings& settings) {
  // The rollback puts notify_ back to its old value on every return, so edits after Load are
  // reported again.
  QScopedValueRollback quiet(notify_, false);
  (settings.playWavFile ? wavSound_ : systemSound_)->setChecked(true);
  wavFile_->setText(QString::fromStdString(settings.wavFile));
  repeat_->setChecked(settings.playSoundRepeatedly != 0);
  schedule_->Set(settings.audibleSchedule);
  // UpdateEnabling is called outright because toggled fires only on a change. Example: on a fresh
  // panel neither button is checked. Loading a WAV choice then checks wavSound_, while
  // systemSound_ stays unchecked and never signals.
  UpdateEnabling();
}

// A failing check returns before *settings is touched. With the system sound chosen, the path is
// saved as it stands, without trimming or checks.
bool AudiblePanel::Save(AudibleSettings* settings) {
  AudibleSettings read;
  read.playWavFile = wavSound_->isChecked() ? 1 : 0;
  if (read.playWavFile && !CleanWavPath()) return false;
  read.wavFile = wavFile_->text().toStdString();
  read.playSoundRepeatedly = repeat_->isChecked() ? 1 : 0;
  if (!schedule_->Read(&read.audibleSchedule)) return false;
  *settings = read;
  return true;
}

// A second click while a loop plays only stops it. Without repeat, looping_ stays false and the
// file plays once with Test keeping its caption.
void AudiblePanel::Test() {
  if (looping_) {
    StopLoopingSound();
    return;
  }
  if (systemSound_->isChecked()) {
    Sound::PlayErrorBeep();
    return;
  }
  if (!CleanWavPath()) return;
  if (repeat_->isChecked()) {
    test_->setText(tr(kStopCaption));
    looping_ = true;
  }
  Sound::PlayWav(wavFile_->text(), looping_);
}

// The trim is done with notify_ off, so rewriting the field raises no Edited. RequireText then
// runs with notification back on.
bool AudiblePanel::CleanWavPath() {
  {
    QScopedValueRollback quiet(notify_, false);
    CleanField(wavFile_, Cleanup::TrimSpaces);
  }
  return RequireText(wavFile_, tr("Unrecognized file data."));
}

void AudiblePanel::Notify() {
  if (notify_) emit Edited();
}

void AudiblePanel::UpdateEnabling() {
  const bool wav = wavSound_->isChecked();
  wavFile_->setEnabled(wav);
  browse_->setEnabled(wav);
  repeat_->setEnabled(wav);
}

// An empty path means the dialog was cancelled, which leaves the field as it was.
void AudiblePanel::Browse() {
  const QString path =
      FileDialogs::GetOpenFileName(this, tr("WAV Files (*.wav);;All Files (*)"));
  if (!path.isEmpty()) wavFile_->setText(path);
}

// Returns early when nothing loops, so the destructor calls no sound function in that case.
void AudiblePanel::StopLoopingSound() {
  if (!looping_) return;
  Sound::StopAll();
  looping_ = false;
  test_->setText(tr(kTestCaption));
}

}  // namespace kestrelon
