#pragma once

#include <QString>
#include <set>
#include <string>
#include <vector>

#include "model/HostTable.h"

namespace kestrelon {

// The tray tip holds at most this many characters.
inline constexpr int kTipLength = 127;

// The keys ("NAME", or "NAME:PORT" for a service) of the hosts whose last
// result failed ("Unknown host", "No answer from host", "Service failed"),
// their names in list order into names. A host being checked again counts
// as it did in before, so the tip does not flicker with each check.
std::set<std::string> FailingHosts(const HostTable& hosts, const std::set<std::string>& before,
                                   std::vector<std::string>& names);

// "1 host failing: gw" or "3 hosts failing: gw, nas, printer", cut after
// the last name that fits in room characters and then ending in ", …".
QString FailingLine(const std::vector<std::string>& names, int room);

}  // namespace kestrelon
