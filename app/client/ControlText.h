#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace kestrelon {

// The command line's plain lines from the control socket's JSON, with tabs
// between the fields as --list has them.

// One host of "status": number, name, port, protocol, status, since, and the
// pause ("until resumed", "until 2026-12-13 14:30" in local time, or empty).
std::string StatusTextLine(const nlohmann::json& host);

// One event of "watch": number, name, port, protocol, then what happened:
// the new status, "Alerts paused until …", "Alerts resumed" or "email alert".
std::string WatchTextLine(const nlohmann::json& event);

// "until resumed" or "until 2026-12-13 14:30", local time.
std::string PauseEndText(std::int64_t until);

}  // namespace kestrelon
