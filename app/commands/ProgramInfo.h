#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace kestrelon {

// What a program tells about itself: its name, version and command line.
struct ProgramInfo {
  std::string name;     // as typed to start it, "kestrelon"
  std::string version;  // "1.0.0"
  std::string usage;    // the --help text
};

// The tray program's: its options are the host commands.
ProgramInfo KestrelonInfo();
// The daemon's: the host commands, its settings file and log folder.
ProgramInfo KestrelondInfo();

// --help or --version anywhere in args: prints the usage or "NAME VERSION" to
// out and gives exit status 0. Nothing when args hold neither.
std::optional<int> RunInfoOption(const std::vector<std::string>& args, const ProgramInfo& info,
                                 std::ostream& out);

}  // namespace kestrelon
