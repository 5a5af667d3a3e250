#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "model/Profile.h"

namespace kestrelon {

// One problem of the configuration at its place: "Options/Host 3 Interval"
// for a key of the store, "FILE:LINE" for a line of the hosts file.
struct ConfigProblem {
  std::string place;
  std::string text;
  bool operator==(const ConfigProblem&) const = default;
};

struct ConfigReport {
  std::vector<ConfigProblem> problems;
  int storedHosts = 0;
  int fileHosts = 0;
};

// Everything a load would clamp, cut, drop or refuse: stored hosts and
// defaults out of range, empty or doubled hosts, a metrics address that is
// none, and every problem of the hosts file (hostsFile; empty: the one the
// store names, if any).
ConfigReport CheckConfig(Profile& store, const std::string& hostsFile);

// --check-config [FILE]: the report on out, one "PLACE: PROBLEM" line each,
// then a summary; exit status 0 when there is no problem, else 1. Nothing
// when args hold no --check-config (they then stay as they were).
std::optional<int> RunConfigCheckLine(std::vector<std::string>& args, Profile& store,
                                      const std::string& storeName, const std::string& hostsFile,
                                      std::ostream& out);

}  // namespace kestrelon
