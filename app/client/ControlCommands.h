#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/Profile.h"

namespace kestrelon {

// The commands for scripts, the same in both programs; they ask the running
// copy through its control socket:
//   --status [--json]          every host; exit 0 when none fails, 1 when any
//                              does, 3 when no Kestrelon runs
//   --pause TARGET DURATION    TARGET: NAME[:PORT] or --all; DURATION: 15m,
//                              1h, 4h, 2d, until-resumed, HH:MM or a date and time
//   --resume TARGET
//   --check TARGET             check now
//   --watch [--json]           one line per change until the program ends
//   --quit                     ends the program as Exit does, and waits for it
// With no copy running, --pause and --resume write the store instead.
// A wrong command line or a refused request: exit 2, saying why.
struct ControlCommand {
  enum class Kind { Status, Pause, Resume, Check, Watch, Quit } kind = Kind::Status;
  bool json = false;
  std::string target;    // "--all" or NAME[:PORT]
  std::string duration;  // Pause, as typed
};

// Takes the command's arguments out of args; nothing when they hold none,
// a usage message in error when they are wrong.
std::optional<ControlCommand> TakeControlCommand(std::vector<std::string>& args,
                                                 std::string& error);

// The settings store, opened only where no copy runs to ask.
using StoreOpener = std::function<std::unique_ptr<Profile>()>;

// Runs it against the socket at socketPath, else (pause, resume) on the store.
int RunControlCommand(const ControlCommand& command, const std::string& socketPath,
                      const StoreOpener& openStore, std::ostream& out, std::ostream& err);

// Asks the copy at socketPath to open or raise its Details window; false,
// with why in error, when none answers yes.
bool AskToShow(const std::string& socketPath, std::string& error);

// The whole command of a program's command line, with the user's control
// socket; nothing when args hold none (they then stay as they were).
std::optional<int> RunControlCommandLine(std::vector<std::string>& args,
                                         const StoreOpener& openStore);

// Tells the copy listening at socketPath that these hosts (NAME or NAME:PORT)
// changed in the store, or with none that the whole list did: it reads the
// list again and checks them at once. A copy that does not answer there gets
// SIGUSR1. Its refusal goes to err.
void ReloadRunningCopy(const std::string& socketPath, const std::vector<std::string>& changedHosts,
                       std::ostream& err);

}  // namespace kestrelon
