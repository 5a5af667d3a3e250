#include "ui/options/OptionsSheets.h"

#include "desktop/Modal.h"
#include "ui/options/DefaultsPages.h"
#include "ui/options/ShowFieldsPage.h"

namespace kestrelon {

CMonitorOptionsSheet::CMonitorOptionsSheet(QWidget* parent, HostDefaults& defaults,
                                           ColumnAccess& monitorColumns, MetricsService* metrics)
    : PropertySheet(parent) {
  AddPage(new CMonitorOptionsShowFieldsPage(monitorColumns), QStringLiteral("Show Fields"));
  AddPage(new CMonitorOptionsTCPIPPage(defaults, metrics), QStringLiteral("TCP/IP"));
  AddPage(new CMonitorOptionsAudiblePage(defaults), QStringLiteral("Audible"));
  AddPage(new CMonitorOptionsMessagePage(defaults), QStringLiteral("Message"));
  AddPage(new CMonitorOptionsEmailPage(defaults), QStringLiteral("E-mail"));
  AddPage(new CMonitorOptionsFilePage(defaults), QStringLiteral("File"));
  AddPage(new CMonitorOptionsNotificationPage(defaults), QStringLiteral("Notification"));
  AddPage(new CMonitorOptionsRecoveryPage(defaults), QStringLiteral("Recovery"));
}

CEventsOptionsSheet::CEventsOptionsSheet(QWidget* parent, ColumnAccess& eventsColumns)
    : PropertySheet(parent) {
  AddPage(new CEventsOptionsShowFieldsPage(eventsColumns), QStringLiteral("Show Fields"));
}

int RunMonitorOptions(QWidget* parent, HostDefaults& defaults, ColumnAccess& monitorColumns,
                      MetricsService* metrics) {
  CMonitorOptionsSheet sheet(parent, defaults, monitorColumns, metrics);
  return RunModal(sheet);
}

int RunEventsOptions(QWidget* parent, ColumnAccess& eventsColumns) {
  CEventsOptionsSheet sheet(parent, eventsColumns);
  return RunModal(sheet);
}

}  // namespace kestrelon
