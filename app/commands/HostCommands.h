#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "model/Profile.h"
#include "platform/SingleInstance.h"

namespace kestrelon {

// The host list from the command line, the same in both programs:
//   --list                      one host per line: number, name, port, protocol,
//                               description, interval, separated by tabs
//   --add NAME [--port N --tcp|--udp] [--description TEXT] [--interval MIN]
//         [--depends-on PARENT]  PARENT: NAME or NAME:PORT/tcp|udp of a host in the list
//   --remove NAME[:PORT]        every entry of that name (and port); hosts
//                               that depended on one lose that link, said on out
//   --import FILE               lines "NAME [PORT/tcp|PORT/udp] [depends-on=PARENT]
//                               [description]"
//                               (model/HostLines.h); a FILE.yaml or FILE.yml
//                               is a hosts file (model/HostsFile.h), with
//                               interval and timeout
//   --export                    the list in the import format
// The dialogs' rules hold: spaces removed, duplicates and a 501st host refused
// with the dialogs' messages; a name or description with a control character
// is refused too, and so is a parent not in the list, the host itself or a
// circle of parents.
struct HostCommand {
  enum class Kind { List, Add, Remove, Import, Export } kind = Kind::List;
  std::string name;         // Add: as typed; Remove: NAME[:PORT]
  std::string port;         // Add, as typed; empty without a service check
  bool udp = false;
  std::string description;
  std::string interval;     // Add, as typed; empty gives 10
  std::string dependsOn;    // Add, as typed; empty: none
  std::string file;         // Import
};

// Takes the host command's arguments out of args and leaves the others.
// Nothing when args hold none; a usage message in error when they are wrong.
std::optional<HostCommand> TakeHostCommand(std::vector<std::string>& args, std::string& error);

struct HostCommandResult {
  int exitStatus = 0;     // non-zero when anything was refused
  bool changed = false;   // the store now holds another host list
  std::vector<std::string> changedHosts;  // added or removed, each NAME or NAME:PORT
};

// Runs the command on the settings store: output to out, refusals to err.
HostCommandResult RunHostCommand(const HostCommand& command, Profile& store, std::ostream& out,
                                 std::ostream& err);

// Tells the running copy, if any, which hosts changed in the store.
using TellRunningCopy = std::function<void(const std::vector<std::string>& changedHosts)>;

// The whole host command of a program's command line: runs it on the store,
// tells the running copy (by tell, or without one by NotifyRunningCopy), and
// gives the exit status. Nothing when args hold no host command (they then
// stay as they were).
std::optional<int> RunHostCommandLine(std::vector<std::string>& args, Profile& store,
                                      const TellRunningCopy& tell = {});

}  // namespace kestrelon
