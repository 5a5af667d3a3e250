/*
 * Turns kestrelond's command line into its options and runs the daemon. Before writing anything,
 * it refuses to start when another copy holds the lock, ICMP cannot be opened, a password option
 * is wrong or the metrics settings fail their check. It then builds the keyring-backed passwords,
 * the headless services and the monitor core. One reload path is shared by SIGHUP, SIGUSR1, a
 * changed hosts file and the control server. Last it starts the metrics endpoint, loads the hosts,
 * listens for scripts and runs the Qt event loop until it is told to quit.
 */
#include "app/daemon/Daemon.h"

#include <QDBusConnection>
#include <QCoreApplication>
#include <csignal>
#include <memory>

#include "app/control/ControlServer.h"
#include "app/web/MetricsServer.h"
#include "app/monitor/MonitorCore.h"
#include "app/monitor/SignalEvents.h"
#include "app/daemon/DaemonPasswords.h"
#include "app/daemon/DaemonServices.h"
#include "desktop/Keyring.h"
#include "engine/Engine.h"
#include "eventlog/EventLog.h"
#include "history/HistoryStore.h"
#include "model/HostStore.h"
#include "platform/ControlSocket.h"
#include "platform/SingleInstance.h"

namespace kestrelon {
namespace {

std::string LogPath(const DaemonOptions& options) {
  // Without a folder the log name stays relative, so the log lands in the working directory.
  if (options.logDir.empty()) return kEventLogFile;
  return options.logDir + "/" + kEventLogFile;
}

// Beside the log when a folder is given: a service's home may not be writable.
std::string HistoryPath(const DaemonOptions& options) {
  if (options.logDir.empty()) return DefaultHistoryPath();
  return options.logDir + "/history.sqlite";
}

std::string HolderText() {
  const auto holder = SingleInstance::FindHolder();
  // When the holder cannot be found, the message names no program or process.
  if (!holder) return "Kestrelon already runs for this user";
  return "Kestrelon already runs for this user: " + holder->program + ", process " +
         std::to_string(holder->pid);
}

// The accounts the stored hosts sign in to, before the monitor reads them.
std::set<std::string> StoredAccounts(QtProfile& store) {
  // Read into a table of its own, apart from the core's, so the accounts are known before the core
  // exists.
  const auto hosts = std::make_unique<HostTable>();
  LoadHostTable(store, *hosts);
  return SigningInAccounts(*hosts);
}

// What ends the daemon before it writes anything; empty when nothing does.
std::string Refusal(const SingleInstance& instance, const GivenPasswords& given, QtProfile& store,
                    const MetricsOptions& metrics) {
  // Checked in this order, and the first reason wins: the lock, ICMP, the password options, the
  // unbound password's reach, then the metrics settings.
  if (!instance.IsFirst())
    return HolderText() + "; one copy at a time keeps the host list and the log whole.";
  std::string why;
  if (!Engine::CanOpenIcmp(&why)) return why;
  if (!given.error.empty()) return given.error;
  if (std::string unbound = UnboundProblem(given, StoredAccounts(store)); !unbound.empty())
    return unbound;
  return MetricsServer::Check(store, metrics).Error();
}

std::string HostsText(int count) {
  // A count of 1 gives "1 host"; 0 and 2 give "0 hosts" and "2 hosts".
  return std::to_string(count) + (count == 1 ? " host" : " hosts");
}

void NoteStart(MonitorCore& core, QtProfile& store, const GivenPasswords& given) {
  Diagnostic(PasswordSourcesNote(given, SigningInAccounts(core.Hosts())));
  const std::string hostsFile = core.HostsFile().empty() ? "" : " and " + core.HostsFile();
  Diagnostic(HostsText(core.Hosts().Count()) + " from " +
             store.Settings().fileName().toStdString() + hostsFile + ", monitoring " +
             (core.Monitoring() ? "started" : "stopped") + ", event log " + core.Log().Path() + ".");
}

}  // namespace

std::unique_ptr<QtProfile> OpenStore(const DaemonOptions& options) {
  if (options.config.empty()) return std::make_unique<QtProfile>();
  return std::make_unique<QtProfile>(QString::fromStdString(options.config));
}

DaemonOptions TakeDaemonOptions(std::vector<std::string>& args, std::string& error) {
  DaemonOptions options;
  std::vector<std::string> others;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Each --password-file adds a fresh entry before the value pointer is chosen, so repeats
    // accumulate while the other options keep their last value.
    if (args[i] == "--password-file") options.passwordFiles.emplace_back();
    std::string* value = args[i] == "--config"                  ? &options.config
                         : args[i] == "--log-dir"               ? &options.logDir
                         : args[i] == "--metrics-listen"        ? &options.metrics.listen
                         : args[i] == "--metrics-password-file" ? &options.metrics.passwordFile
                         : args[i] == "--password-file"         ? &options.passwordFiles.back()
                         : args[i] == "--hosts-file"            ? &options.hostsFile
                                                                : nullptr;
    if (!value) {
      others.push_back(args[i]);
    } else if (i + 1 >= args.size() || args[i + 1].empty()) {
      error = args[i] + " needs a value.";
      return options;
    } else {
      *value = args[++i];
    }
  }
  // Example: --log-dir /var/k check --password-file a --password-file b leaves logDir /var/k,
  // passwordFiles a and b, and args holding only check.
  args = std::move(others);
  return options;
}

int RunDaemon(const DaemonOptions& options, QtProfile& store) {
  // The command line may ask the lock's holder to re-read its hosts before
  // the handler is in place; the hosts are read after that anyway.
  std::signal(SIGUSR1, SIG_IGN);
  const SingleInstance instance(SingleInstance::DefaultLockPath(), "kestrelond");
  const GivenPasswords given = ReadGivenPasswords(options.passwordFiles);
  // Refused before the keyring, services or core exist, so a second copy leaves the first one's
  // log and hosts untouched.
  if (const std::string why = Refusal(instance, given, store, options.metrics); !why.empty()) {
    Diagnostic(why);
    return 1;
  }
  Keyring keyring;
  DaemonPasswords passwords(keyring, given);
  DaemonServices services;
  MonitorCore core(store, services, LogPath(options), HistoryPath(options), &passwords);
  // Set right after the core exists, before any check can ask for a password.
  passwords.WatchHosts(core.Hosts());
  services.onPauseAction = [&core](int position, const std::string& name) {
    core.PauseFromNotification(position, name);
  };
  // The core tells the operator the new count and how many it checked at once.
  const auto reload = [&core, &given](const MonitorCore::HostFilter& changed) {
    // After each reload the unbound password's reach is checked again, because the new hosts may
    // add a second account without its own password. That is only reported, and the daemon keeps
    // running.
    const Result<int> checked = core.ReloadHosts(changed);
    if (!checked) Diagnostic(checked.Error());
    if (const auto problem = UnboundProblem(given, SigningInAccounts(core.Hosts()));
        !problem.empty())
      Diagnostic(problem);
    return checked;
  };
  // SIGUSR1 and SIGHUP re-read the hosts. SIGTERM and SIGINT end the event loop, so RunDaemon goes
  // on to Shutdown.
  SignalEvents signalEvents({SIGTERM, SIGINT, SIGHUP, SIGUSR1}, [&](int signal) {
    if (signal == SIGUSR1 || signal == SIGHUP) {
      reload({});
    } else {
      QCoreApplication::quit();
    }
  });
  // Sound and message boxes are skipped here: none of theirs is raised.
  core.Metrics()->SetWithoutDesktop();
  MetricsServer metrics(store, core.Metrics(),
                        [&keyring](const std::string& account) { return keyring.FindNow(account); });
  metrics.onNote = Diagnostic;
  // An endpoint that cannot start ends the daemon with status 1 before any host is loaded.
  if (const Result<void> started = metrics.Start(options.metrics); !started) {
    Diagnostic(started.Error());
    return 1;
  }
  if (metrics.Port() != 0) Diagnostic("metrics at " + metrics.Url() + ".");
  if (!metrics.Waiting().empty()) Diagnostic(metrics.Waiting());
  core.UseHostsFile(options.hostsFile);
  // A changed hosts file takes the same reload path as SIGHUP.
  QObject::connect(&core, &MonitorCore::HostsFileChanged, [&reload] { reload({}); });
  if (!core.Load()) {
    Diagnostic("Unable to start monitor!");
    return 1;
  }
  // On a server without logind or NetworkManager the link check alone applies.
  core.WatchSystem(QDBusConnection::systemBus());
  ControlServer control(core, reload);
  control.onQuit = [] { QCoreApplication::quit(); };
  // Monitoring goes on without it; only scripts lose their way in.
  if (const Result<void> listening = control.Listen(ControlSocketPath()); !listening)
    Diagnostic(listening.Error());
  else
    Diagnostic("scripts reach it at " + ControlSocketPath() + ".");
  NoteStart(core, store, given);
  const int status = QCoreApplication::exec();
  // Called while the control server and the metrics endpoint still exist; the core's destructor
  // later finds the work already done.
  core.Shutdown();
  return status;
}

}  // namespace kestrelon
