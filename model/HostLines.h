#pragma once

#include <string>
#include <string_view>

#include "model/HostRecord.h"

namespace kestrelon {

// The host list as text, one host a line, as --export writes and --import reads:
//   NAME [PORT/tcp|PORT/udp] [depends-on=PARENT] [DESCRIPTION]
// with the fields separated by spaces; PARENT names a host as "Depends On"
// does (model/HostParents.h). A reader that knows no parents takes that
// token for the start of the description. Blank lines and lines whose first
// word starts with "#" are comments; a line may end in a carriage return.
// A name or description that would read back as something else (a name that
// starts with "#" or a double quote; a description with spaces at either end,
// one that starts with a double quote or "depends-on=", or, on a host without
// a port or parent, one whose first word reads as a port field) is written in double quotes, with
// \" and \\ inside.

// One line read; a refusal message when it cannot be a host.
struct ImportLine {
  bool isHost = false;  // false for blank lines and comments
  std::string name, port, dependsOn, description;
  bool udp = false;
  std::string error;
};
ImportLine ParseImportLine(std::string_view line);

// The line of a host, without its line end.
std::string FormatImportLine(const HostRecord& host);

}  // namespace kestrelon
