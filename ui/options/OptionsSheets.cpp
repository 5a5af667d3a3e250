#include "ui/options/OptionsSheets.h"

#include "desktop/Modal.h"
#include "ui/dialogs/KindPanels.h"
#include "ui/options/DefaultsPages.h"
#include "ui/options/ShowFieldsPage.h"

namespace kestrelon {

CMonitorOptionsSheet::CMonitorOptionsSheet(QWidget* parent, HostDefaults& defaults,
                                           ColumnAccess& monitorColumns, MetricsService* metrics)
    : PropertySheet(parent) {
  AddPage(new CMonitorOptionsShowFieldsPage(monitorColumns), QStringLiteral("Show Fields"));
  AddPage(new CMonitorOptionsTCPIPPage(defaults, metrics), QStringLiteral("TCP/IP"));
  for (const KindControls& kind : KindControlsTable())
    AddPage(new AlertKindPage(kind.kind, defaults), QString::fromUtf8(kind.pageTitle));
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
