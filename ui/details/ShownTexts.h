#pragma once

#include <QString>
#include <optional>
#include <string>

namespace kestrelon {

// The lists keep the English texts the store, the log and the editor compare;
// these are what the user sees of them, in the user's language and with the
// locale's decimal point.

QString ShownColumnTitle(const char* title);
// A monitor-list cell: status, "N/A", "Yes"/"No", "5 min", "1.25 ms", "3 %".
// The host and its description (the first and fourth columns) stay as typed.
QString ShownMonitorText(int column, const std::string& text);
// An events-list cell: the status (its last column) translated, the rest as read.
QString ShownEventText(int column, const std::string& text);
// A share of good checks: "98.31 %", "98,31 %" in German; empty when unknown.
QString ShownPercent(const std::optional<double>& percent);

}  // namespace kestrelon
