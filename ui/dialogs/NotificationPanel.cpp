/*
 * Shows a fixed explanation above an AlertScheduleGroup; Load and Save pass only the notification
 * schedule through, and the group's Edited is relayed.
 */
#include "ui/dialogs/NotificationPanel.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kestrelon {

NotificationPanel::NotificationPanel(int scheduleId, QWidget* parent)
    : QWidget(parent), schedule_(new AlertScheduleGroup(scheduleId, {})) {
  auto* layout = new QVBoxLayout(this);
  auto* about = new QLabel(tr(
      "A notification in the desktop's notification area, with the actions Details and "
      "Pause 1 hour; the tray icon's balloon where the desktop has no notification service."));
  about->setWordWrap(true);
  layout->addWidget(about);
  layout->addWidget(schedule_);
  connect(schedule_, &AlertScheduleGroup::Edited, this, &NotificationPanel::Edited);
}

void NotificationPanel::Load(const NotificationSettings& settings) {
  schedule_->Set(settings.notificationSchedule);
}

bool NotificationPanel::Save(NotificationSettings* settings) {
  // The result is the schedule's own read.
  return schedule_->Read(&settings->notificationSchedule);
}

}  // namespace kestrelon
