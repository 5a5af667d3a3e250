#pragma once

#include <QString>
#include <cstdint>

#include "model/PauseLengths.h"

class QMenu;

namespace kestrelon {

// Tray commands that pause and resume the alerts of every host.
inline constexpr int ID_PAUSE_ALERTS_FIRST = 32790;  // one id per pause length
inline constexpr int ID_RESUME_ALERTS = 32794;

// The "&Pause Alerts" submenu, the menus' pause lengths with the ids firstPauseId onwards,
// and "Res&ume Alerts" with resumeId. Each item's id is its object name and data.
void AddPauseMenu(QMenu& menu, int firstPauseId, int resumeId, bool enabled = true);

// The "Paused" column: "until 14:30" in the user's time format, "until
// resumed", or empty while not paused.
QString PausedText(std::int64_t pausedUntil, std::int64_t utcNow);

}  // namespace kestrelon
