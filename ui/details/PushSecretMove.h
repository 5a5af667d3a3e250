#pragma once

#include <string>
#include <vector>

#include "model/HostRecord.h"

namespace kestrelon {

// After an edit gave a push target another URL, its token or password goes
// with it to the new push:// account, unless one is kept there already, and
// leaves the old account once no other target (another host, the defaults)
// pushes there. The keyring's problem, or empty.
std::string MovePushSecret(const PushSettings& before, const PushSettings& after,
                           const std::vector<PushSettings>& others);

}  // namespace kestrelon
