#pragma once

#include <QWidget>

#include "model/HostRecord.h"
#include "ui/dialogs/AlertScheduleGroup.h"

namespace kestrelon {

// The desktop notification's settings, its schedule alone; shared by the
// Notification Settings dialogs and the Notification option page.
class NotificationPanel : public QWidget {
  Q_OBJECT

 public:
  explicit NotificationPanel(int scheduleId, QWidget* parent = nullptr);

  void Load(const NotificationSettings& settings);
  bool Save(NotificationSettings* settings);

 signals:
  void Edited();

 private:
  AlertScheduleGroup* schedule_;
};

}  // namespace kestrelon
