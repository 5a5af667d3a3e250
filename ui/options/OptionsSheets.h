#pragma once

#include "model/HostDefaults.h"
#include "ui/options/ColumnAccess.h"
#include "ui/options/MetricsService.h"
#include "ui/options/PropertySheet.h"

namespace kestrelon {

// "Options" of the Monitor tab: Show Fields, TCP/IP, Audible, Message,
// E-mail and File. The TCP/IP page also sets where metrics are served, when
// there is a metrics service.
class CMonitorOptionsSheet : public PropertySheet {
  Q_OBJECT

 public:
  CMonitorOptionsSheet(QWidget* parent, HostDefaults& defaults, ColumnAccess& monitorColumns,
                       MetricsService* metrics = nullptr);
};

// "Options" of the Events tab: its one Show Fields page.
class CEventsOptionsSheet : public PropertySheet {
  Q_OBJECT

 public:
  CEventsOptionsSheet(QWidget* parent, ColumnAccess& eventsColumns);
};

// The Monitor tab's "Options" sheet: the monitor list's Show Fields page and
// the pages of the defaults for new hosts. Edits `defaults` and the columns
// directly on OK or Apply, and moves the metrics endpoint; returns the
// dialog's result.
int RunMonitorOptions(QWidget* parent, HostDefaults& defaults, ColumnAccess& monitorColumns,
                      MetricsService* metrics = nullptr);

// The Events tab's "Options" sheet with its one Show Fields page.
int RunEventsOptions(QWidget* parent, ColumnAccess& eventsColumns);

}  // namespace kestrelon
