/*
 * Reads how the own link is watched from the Network section. The check is on when its key is
 * missing, and the targets come from SplitLinkTargets.
 */
#include "model/LinkSettings.h"

#include <algorithm>

#include "model/SettingsKeys.h"

namespace kestrelon {

std::vector<std::string> SplitLinkTargets(std::string_view text) {
  std::vector<std::string> targets;
  constexpr std::string_view kSeparators = " \t,;";
  std::size_t at = 0;
  while ((at = text.find_first_not_of(kSeparators, at)) != std::string_view::npos) {
    // At the last word find_first_of gives npos, which min turns into the text's end. For example,
    // "a, b;a" gives a and b, with the repeated a dropped.
    const std::size_t end = std::min(text.find_first_of(kSeparators, at), text.size());
    std::string target(text.substr(at, end - at));
    if (std::find(targets.begin(), targets.end(), target) == targets.end())
      targets.push_back(std::move(target));
    at = end;
  }
  return targets;
}

LinkSettings LoadLinkSettings(Profile& profile) {
  LinkSettings settings;
  settings.check = profile.GetInt(kNetworkSection, kLinkCheckKey, 1) != 0;
  settings.targets = SplitLinkTargets(profile.GetString(kNetworkSection, kLinkTargetsKey));
  return settings;
}

}  // namespace kestrelon
