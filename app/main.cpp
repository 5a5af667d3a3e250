/*
 * Starts the desktop monitor. Command-line commands that need no display (info, password, control
 * and host commands) are tried in turn, and each one returns an exit status when it handled the
 * arguments. Only when none of them did does the Qt application start and run its event loop.
 */
#include <iostream>
#include <memory>

#include "app/CMonitorApp.h"
#include "app/client/ControlCommands.h"
#include "app/commands/HostCommands.h"
#include "app/commands/PasswordCommands.h"
#include "app/commands/ProgramInfo.h"
#include "desktop/QtProfile.h"
#include "platform/ControlSocket.h"
#include "platform/TimeText.h"

int main(int argc, char** argv) {
  // The host, password and control commands need no display: they run before the
  // application exists.
  {
    // The argument list without the program name, given to every command runner in turn.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (const auto status = kestrelon::RunInfoOption(args, kestrelon::KestrelonInfo(), std::cout))
      return *status;
    if (const auto status = kestrelon::RunPasswordCommandLine(args, argc, argv)) return *status;
    const auto openStore = [] { return std::make_unique<kestrelon::QtProfile>(); };
    if (const auto status = kestrelon::RunControlCommandLine(args, openStore)) return *status;
    const auto tellRunningCopy = [](const std::vector<std::string>& changedHosts) {
      kestrelon::ReloadRunningCopy(kestrelon::ControlSocketPath(), changedHosts, std::cerr);
    };
    kestrelon::QtProfile store;
    if (const auto status = kestrelon::RunHostCommandLine(args, store, tellRunningCopy)) return *status;
  }

  kestrelon::UseUserTimeLocale();
  kestrelon::CMonitorApp app(argc, argv);
  // A false InitInstance ends the program with status 0 instead of entering the event loop.
  if (!app.InitInstance()) return 0;
  return app.exec();
}
