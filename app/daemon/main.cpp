#include <QCoreApplication>
#include <clocale>
#include <iostream>

#include "app/client/ControlCommands.h"
#include "app/commands/ConfigCheck.h"
#include "app/commands/HostCommands.h"
#include "app/commands/PasswordCommands.h"
#include "app/commands/ProgramInfo.h"
#include "app/daemon/Daemon.h"
#include "desktop/Translations.h"
#include "platform/ControlSocket.h"
#include "platform/TimeText.h"

// kestrelond: Kestrelon without a desktop, in the foreground, for systemd.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (const auto status = kestrelon::RunInfoOption(args, kestrelon::KestrelondInfo(), std::cout))
    return *status;
  std::string error;
  const kestrelon::DaemonOptions options = kestrelon::TakeDaemonOptions(args, error);
  if (!error.empty()) return std::cerr << "kestrelond: " << error << '\n', 2;
  if (const auto status = kestrelon::RunPasswordCommandLine(args, argc, argv)) return *status;
  // These run without the lock: a running copy is asked through its socket
  // or re-reads its hosts.
  const auto openStore = [&options]() -> std::unique_ptr<kestrelon::Profile> {
    return kestrelon::OpenStore(options);
  };
  if (const auto status = kestrelon::RunControlCommandLine(args, openStore)) return *status;
  const auto tellRunningCopy = [](const std::vector<std::string>& changedHosts) {
    kestrelon::ReloadRunningCopy(kestrelon::ControlSocketPath(), changedHosts, std::cerr);
  };
  const auto store = kestrelon::OpenStore(options);
  if (const auto status = kestrelon::RunConfigCheckLine(
          args, *store, store->Settings().fileName().toStdString(), options.hostsFile, std::cout))
    return *status;
  if (const auto status = kestrelon::RunHostCommandLine(args, *store, tellRunningCopy)) return *status;
  if (!args.empty()) return std::cerr << "kestrelond: unknown option " << args.front() << ".\n", 2;

  kestrelon::UseUserTimeLocale();
  QCoreApplication app(argc, argv);
  // Its notifications speak the user's language; what it prints and serves
  // keeps the point in its numbers.
  std::setlocale(LC_NUMERIC, "C");
  kestrelon::InstallTranslations(app);
  return kestrelon::RunDaemon(options, *store);
}
