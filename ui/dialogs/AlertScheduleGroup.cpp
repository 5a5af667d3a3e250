/*
 * A group of three number rows for an alert schedule, each allowing 1 to 100, with the first two
 * counted in failures. Set fills the fields, Read takes all three, and any text change emits
 * Edited.
 */
#include "ui/dialogs/AlertScheduleGroup.h"

#include <QGridLayout>

#include "ui/dialogs/DialogControls.h"

namespace kestrelon {

AlertScheduleGroup::AlertScheduleGroup(int firstId, const Labels& labels, QWidget* parent)
    : QGroupBox(tr("Alert Schedule"), parent) {
  auto* grid = new QGridLayout(this);
  const QString failures = tr("failures");
  // Each row takes two consecutive ids, so the group uses firstId through firstId + 5.
  firstAfter_ = AddNumberRow(grid, 0, labels.firstAfter, firstId, firstId + 1, 1, 100, failures);
  every_ = AddNumberRow(grid, 1, labels.every, firstId + 2, firstId + 3, 1, 100, failures);
  alerts_ = AddNumberRow(grid, 2, labels.alerts, firstId + 4, firstId + 5, 1, 100);
  for (NumberField* field : {firstAfter_, every_, alerts_})
    connect(field, &QLineEdit::textChanged, this, &AlertScheduleGroup::Edited);
}

void AlertScheduleGroup::Set(const AlertSchedule& schedule) {
  firstAfter_->SetNumber(schedule.firstAfter);
  every_->SetNumber(schedule.every);
  alerts_->SetNumber(schedule.alerts);
}

bool AlertScheduleGroup::Read(AlertSchedule* schedule) {
  AlertSchedule read;
  // If any field fails to read, schedule stays untouched, because it is written only after all
  // three succeed.
  if (!firstAfter_->Read(&read.firstAfter) || !every_->Read(&read.every) ||
      !alerts_->Read(&read.alerts))
    return false;
  *schedule = read;
  return true;
}

}  // namespace kestrelon
