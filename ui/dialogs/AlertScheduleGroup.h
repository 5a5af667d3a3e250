#pragma once

#include <QCoreApplication>
#include <QGroupBox>

#include "model/HostRecord.h"

namespace kestrelon {

class NumberField;

// The "Alert Schedule" group of every alert dialog and option page: three
// fields from 1 to 100, each followed by its spin, on six consecutive ids.
class AlertScheduleGroup : public QGroupBox {
  Q_OBJECT

 public:
  struct Labels {
    QString firstAfter = AlertScheduleGroup::tr("&First after");
    QString every = AlertScheduleGroup::tr("&Every");
    QString alerts = AlertScheduleGroup::tr("Ale&rts:");
  };

  AlertScheduleGroup(int firstId, const Labels& labels, QWidget* parent = nullptr);

  void Set(const AlertSchedule& schedule);
  // Stops at the first field that is no number or outside 1 to 100.
  bool Read(AlertSchedule* schedule);

 signals:
  void Edited();

 private:
  NumberField* firstAfter_;
  NumberField* every_;
  NumberField* alerts_;
};

}  // namespace kestrelon
