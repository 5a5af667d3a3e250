/*
 * Builds the file alert's controls and moves their values to and from FileSettings. The
 * constructor puts the execute group, the schedule group and the Test button into StackAlertPanel.
 * It connects every edit to Notify, which emits Edited only while notify_ is set. Load and
 * ValidatePaths turn notify_ off while they rewrite controls themselves. Save and Test both trim
 * the paths first, and Save writes settings only when every check passes.
 */
#include "ui/dialogs/FilePanel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>

#include "desktop/FileDialogs.h"
#include "desktop/FileLauncher.h"
#include "desktop/MessageBoxes.h"
#include "ui/dialogs/DialogControls.h"

namespace kestrelon {

FilePanel::FilePanel(const Ids& ids, const AlertScheduleGroup::Labels& schedule, QWidget* parent)
    : QWidget(parent) {
  auto* execute = new QGroupBox(tr("Exe&cute a File"), this);
  auto* grid = new QGridLayout(execute);
  file_ = Named(new QLineEdit, ids.file);
  browse_ = Named(new QPushButton(QStringLiteral("...")), ids.browse);
  browse_->setMaximumWidth(30);
  // Without this, a screen reader would read only the "..." text.
  browse_->setAccessibleName(kBrowseName);
  file_->setAccessibleName(tr("File to execute"));
  parameters_ = Named(new QLineEdit, ids.parameters);
  startIn_ = Named(new QLineEdit, ids.startIn);
  mode_ = Named(new QComboBox, ids.mode);
  mode_->addItems(
      {tr("Normal window"), tr("Minimized"), tr("Maximized")});
  grid->addWidget(file_, 0, 0, 1, 2);
  grid->addWidget(browse_, 0, 2);
  // Each label's mnemonic moves focus to the widget beside it; these rows fill rows 1 to 3, under
  // the file box.
  const std::pair<QString, QWidget*> rows[] = {{tr("&Parameters:"), parameters_},
                                               {tr("&Start in:"), startIn_},
                                               {tr("&Mode:"), mode_}};
  int row = 1;
  for (const auto& [text, widget] : rows) {
    auto* label = new QLabel(text);
    label->setBuddy(widget);
    grid->addWidget(label, row, 0);
    // Spanning columns 1 and 2 lines each field up with the file box and its browse button
    // together.
    grid->addWidget(widget, row++, 1, 1, 2);
  }

  schedule_ = new AlertScheduleGroup(ids.schedule, schedule, this);
  test_ = Named(new QPushButton(tr("&Test")), ids.test);

  StackAlertPanel(this, execute, schedule_, test_);

  connect(browse_, &QPushButton::clicked, this, &FilePanel::Browse);
  connect(test_, &QPushButton::clicked, this, &FilePanel::Test);
  for (QLineEdit* field : {file_, parameters_, startIn_})
    connect(field, &QLineEdit::textChanged, this, &FilePanel::Notify);
  connect(mode_, &QComboBox::currentIndexChanged, this, &FilePanel::Notify);
  connect(schedule_, &AlertScheduleGroup::Edited, this, &FilePanel::Notify);
}

void FilePanel::Load(const FileSettings& settings) {
  // Restored when Load returns, so neither Load nor the LoadContent it calls emits Edited.
  QScopedValueRollback quiet(notify_, false);
  file_->setText(QString::fromStdString(settings.file));
  parameters_->setText(QString::fromStdString(settings.parameters));
  startIn_->setText(QString::fromStdString(settings.startIn));
  LoadContent(settings);
}

void FilePanel::LoadContent(const FileSettings& settings) {
  // A mode out of range, such as 3 with three items or any negative value, selects no item (-1);
  // Save then reads back -1.
  mode_->setCurrentIndex(settings.mode >= 0 && settings.mode < mode_->count() ? settings.mode : -1);
  schedule_->Set(settings.fileSchedule);
}

bool FilePanel::Save(FileSettings* settings, bool fileRequired) {
  if (!ValidatePaths(fileRequired)) return false;
  // Read into a fresh copy, so a failed schedule read leaves *settings as it was.
  FileSettings read;
  read.file = file_->text().toStdString();
  read.parameters = parameters_->text().toStdString();
  read.startIn = startIn_->text().toStdString();
  read.mode = mode_->currentIndex();
  if (!schedule_->Read(&read.fileSchedule)) return false;
  *settings = read;
  return true;
}

void FilePanel::Test() {
  // Test always needs a file, even where Save would accept an empty one.
  if (!ValidatePaths(true)) return;
  const FileRequest request{file_->text().toStdString(), parameters_->text().toStdString(),
                            startIn_->text().toStdString(), mode_->currentIndex()};
  // A successful start shows nothing; only a failure reports and puts focus on the file box.
  if (FileLauncher::Start(request)) return;
  MessageBoxes::Error(tr("Error occurred during file execution!"), window());
  FocusAndSelect(file_);
}

bool FilePanel::ValidatePaths(bool fileRequired) {
  {
    // notify_ is off only inside this block, so trimming the boxes emits no Edited.
    QScopedValueRollback quiet(notify_, false);
    for (QLineEdit* field : {file_, parameters_, startIn_}) CleanField(field, Cleanup::TrimSpaces);
  }
  // With fileRequired false this passes even when the file box is empty.
  return !fileRequired || RequireText(file_, tr("Unrecognized file data."));
}

// Programs here carry no ".exe", so a filter by that ending would hide them all.
void FilePanel::Browse() {
  const QString path = FileDialogs::GetOpenFileName(this, tr("All Files (*)"));
  // A cancelled dialog gives an empty path and leaves the box as it was; a chosen path goes
  // through textChanged and so emits Edited.
  if (!path.isEmpty()) file_->setText(path);
}

void FilePanel::Notify() {
  if (notify_) emit Edited();
}

}  // namespace kestrelon
