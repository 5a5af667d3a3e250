#include "ui/options/OptionsSheets.h"

#include "desktop/Modal.h"
#include "ui/options/DefaultsPages.h"
#include "ui/options/ShowFieldsPage.h"

namespace kestrelon {

CMonitorOptionsSheet::CMonitorOptionsSheet(QWidget* parent, HostDefaults& defaults,
                                           ColumnAccess& monitorColumns)
    : PropertySheet(parent) {
  AddPage(new CMonitorOptionsShowFieldsPage(monitorColumns), QStringLiteral("Show Fields"));
  AddPage(new CMonitorOptionsTCPIPPage(defaults), QStringLiteral("TCP/IP"));
  AddPage(new CMonitorOptionsAudiblePage(defaults), QStringLiteral("Audible"));
  AddPage(new CMonitorOptionsMessagePage(defaults), QStringLiteral("Message"));
  AddPage(new CMonitorOptionsEmailPage(defaults), QStringLiteral("E-mail"));
  AddPage(new CMonitorOptionsFilePage(defaults), QStringLiteral("File"));
}

CEventsOptionsSheet::CEventsOptionsSheet(QWidget* parent, ColumnAccess& eventsColumns)
    : PropertySheet(parent) {
  AddPage(new CEventsOptionsShowFieldsPage(eventsColumns), QStringLiteral("Show Fields"));
}

int RunMonitorOptions(QWidget* parent, HostDefaults& defaults, ColumnAccess& monitorColumns) {
  CMonitorOptionsSheet sheet(parent, defaults, monitorColumns);
  return RunModal(sheet);
}

int RunEventsOptions(QWidget* parent, ColumnAccess& eventsColumns) {
  CEventsOptionsSheet sheet(parent, eventsColumns);
  return RunModal(sheet);
}

}  // namespace kestrelon
