/*
 * Builds the two options dialogs from their pages and runs each one modally, returning the
 * dialog's result. The monitor sheet's tabs follow the order the pages are added: Show Fields,
 * TCP/IP, one alert page per entry of KindControlsTable, then Recovery.
 */
#include "ui/options/OptionsSheets.h"

#include "desktop/Modal.h"
#include "ui/dialogs/KindPanels.h"
#include "ui/options/DefaultsPages.h"
#include "ui/options/ShowFieldsPage.h"

namespace kestrelon {

CMonitorOptionsSheet::CMonitorOptionsSheet(QWidget* parent, HostDefaults& defaults,
                                           ColumnAccess& monitorColumns, MetricsService* metrics)
    : PropertySheet(parent) {
  AddPage(new CMonitorOptionsShowFieldsPage(monitorColumns), tr("Show Fields"));
  // The metrics service, possibly null, is passed to the TCP/IP page only.
  AddPage(new CMonitorOptionsTCPIPPage(defaults, metrics), tr("TCP/IP"));
  for (const KindControls& kind : KindControlsTable())
    AddPage(new AlertKindPage(kind.kind, defaults), KindText(kind.pageTitle));
  AddPage(new CMonitorOptionsRecoveryPage(defaults), tr("Recovery"));
}

CEventsOptionsSheet::CEventsOptionsSheet(QWidget* parent, ColumnAccess& eventsColumns)
    : PropertySheet(parent) {
  AddPage(new CEventsOptionsShowFieldsPage(eventsColumns), tr("Show Fields"));
}

int RunMonitorOptions(QWidget* parent, HostDefaults& defaults, ColumnAccess& monitorColumns,
                      MetricsService* metrics) {
  // The sheet lives only for the modal run; pages write through the references they were given
  // before it returns.
  CMonitorOptionsSheet sheet(parent, defaults, monitorColumns, metrics);
  return RunModal(sheet);
}

int RunEventsOptions(QWidget* parent, ColumnAccess& eventsColumns) {
  CEventsOptionsSheet sheet(parent, eventsColumns);
  return RunModal(sheet);
}

}  // namespace kestrelon
