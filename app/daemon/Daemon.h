#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/web/MetricsServer.h"
#include "desktop/QtProfile.h"

namespace kestrelon {

// kestrelond's own options; the host commands come on top.
struct DaemonOptions {
  std::string config;  // the settings store; empty: the user's, as the tray program's
  std::string logDir;  // where the event log and the history live; empty: the
                       // working directory and the user's data folder
  MetricsOptions metrics;  // --metrics-listen, --metrics-password-file
  // Each --password-file: FILE, or ACCOUNT=FILE, for mail passwords the
  // keyring lacks.
  std::vector<std::string> passwordFiles;
  // --hosts-file: hosts kept in a YAML file, watched; empty: the one the
  // store names under "Hosts File"/"Path", if any.
  std::string hostsFile;
};

// Takes the daemon's options out of args; a usage message in error when
// they are wrong.
DaemonOptions TakeDaemonOptions(std::vector<std::string>& args, std::string& error);

// The settings store the options name.
std::unique_ptr<QtProfile> OpenStore(const DaemonOptions& options);

// The daemon's run after its options: the lock, the checks until SIGTERM or
// SIGINT, then the terminate banner and the archive. The exit status.
int RunDaemon(const DaemonOptions& options, QtProfile& store);

}  // namespace kestrelon
