#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/Result.h"
#include "model/UserText.h"

namespace kestrelon {

// The lengths a pause of alerts can be given, shared by the menus, the
// notification's action and the command line.
struct PauseLength {
  const char* menuText;  // "1&5 minutes"; null where no menu offers it
  const char* word;      // on the command line: "15m"
  std::int64_t seconds;  // 0: until resumed
};

inline constexpr PauseLength kPauseLengths[] = {
    {KESTRELON_TEXT("PauseMenu", "1&5 minutes"), "15m", 15 * 60},
    {KESTRELON_TEXT("PauseMenu", "&1 hour"), "1h", 60 * 60},
    {KESTRELON_TEXT("PauseMenu", "&4 hours"), "4h", 4 * 60 * 60},
    {KESTRELON_TEXT("PauseMenu", "&Until resumed"), "until-resumed", 0},
    {nullptr, "2d", 2 * 24 * 60 * 60},
};
// The first ones, in this order, are the menus' choices.
inline constexpr int kPauseChoices = 4;
// What the notification's "Pause 1 hour" gives.
inline constexpr int kNotificationPause = 1;

// "Paused Until" for pause length index at utcNow: kPausedUntilResumed or a
// UTC second; 0 (not paused) for an index out of range.
std::int64_t PauseUntil(int index, std::int64_t utcNow);

// A pause's end from the command line: a length word ("15m", "1h", "4h",
// "2d", "until-resumed"), a local time "HH:MM" (its next coming) or a local
// date and time "YYYY-MM-DDTHH:MM[:SS]" (or with a blank for the T), which
// must lie ahead; why not for anything else.
Result<std::int64_t> ParsePauseEnd(const std::string& text, std::int64_t utcNow);

}  // namespace kestrelon
