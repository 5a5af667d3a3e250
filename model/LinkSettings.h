#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/Profile.h"

namespace kestrelon {

// How the own link is watched: on, against the targets given, or the
// default routes' gateways when there are none. The link is down only when
// every target fails.
struct LinkSettings {
  bool check = true;
  std::vector<std::string> targets;
  bool operator==(const LinkSettings&) const = default;
};

// The targets of a "Link Targets" text: words apart by spaces, commas or
// semicolons, each once.
std::vector<std::string> SplitLinkTargets(std::string_view text);

LinkSettings LoadLinkSettings(Profile& profile);

}  // namespace kestrelon
