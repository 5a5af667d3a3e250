#pragma once

// Every dialog of the program, made as the program makes it, for the tests
// that walk them all; the Details window and Help are made by those tests.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/CAboutDlg.h"
#include "tests/ui/details/FakeDetailsFrame.h"
#include "ui/details/CDetailsDlg.h"
#include "ui/dialogs/AlertSettingsDialogs.h"
#include "ui/dialogs/HostDialog.h"
#include "ui/history/CHistoryDlg.h"
#include "ui/options/OptionsSheets.h"

namespace kestrelon::test {

struct Window {
  const char* name;
  std::function<std::unique_ptr<QWidget>()> make;
};

// The sheets take their defaults and columns from these, which must outlive them.
inline std::vector<Window> EveryDialog(HostDefaults& defaults, CDetailsDlg& details) {
  return {
      {"Add", [] { return std::make_unique<CMonitorAddDlg>(); }},
      {"Edit", [] { return std::make_unique<CMonitorEditDlg>(); }},
      {"Audible Settings", [] { return std::make_unique<CMonitorAddAudibleSettingsDlg>(); }},
      {"Message Settings", [] { return std::make_unique<CMonitorAddMessageSettingsDlg>(); }},
      {"E-mail Settings", [] { return std::make_unique<CMonitorAddEmailSettingsDlg>(); }},
      {"E-mail Settings (Edit)", [] { return std::make_unique<CMonitorEditEmailSettingsDlg>(); }},
      {"File Settings", [] { return std::make_unique<CMonitorAddFileSettingsDlg>(); }},
      {"Notification Settings",
       [] { return std::make_unique<CMonitorAddNotificationSettingsDlg>(); }},
      {"Push Settings", [] { return std::make_unique<CMonitorAddPushSettingsDlg>(); }},
      {"Options",
       [&] {
         return std::make_unique<CMonitorOptionsSheet>(nullptr, defaults, details.MonitorColumns());
       }},
      {"Events Options",
       [&] { return std::make_unique<CEventsOptionsSheet>(nullptr, details.EventsColumns()); }},
      {"History",
       [] {
         return std::make_unique<CHistoryDlg>(MakeHost("gw"), std::string(), HistoryStatus{},
                                              [] { return std::int64_t{1797152400}; });
       }},
      {"About", [] { return std::make_unique<CAboutDlg>(); }},
  };
}

}  // namespace kestrelon::test
