/*
 * Turns the control socket's JSON into tab-separated lines for the command line: a status host, or
 * a watch event with its host.
 */
#include "app/client/ControlText.h"

#include <ctime>

#include "model/HostRecord.h"

namespace kestrelon {
namespace {

using json = nlohmann::json;

std::string Text(const json& host, const char* field) {
  const auto value = host.find(field);
  // A field that is missing or null prints as "N/A". A string prints as it is and any other value
  // as its JSON text, so a port of 443 prints as "443".
  if (value == host.end() || value->is_null()) return "N/A";
  return value->is_string() ? value->get<std::string>() : value->dump();
}

std::string HostFields(const json& host) {
  return Text(host, "number") + '\t' + Text(host, "name") + '\t' + Text(host, "port") + '\t' +
         Text(host, "protocol");
}

std::string PausedText(const json& host) {
  if (!host.value("paused", false)) return {};
  const json until = host.value("paused_until", json());
  // A paused host without an integer end time, for example a null one, counts as paused until
  // resumed.
  return PauseEndText(until.is_number_integer() ? until.get<std::int64_t>() : kPausedUntilResumed);
}

}  // namespace

std::string PauseEndText(std::int64_t until) {
  if (until == kPausedUntilResumed) return "until resumed";
  const std::time_t when = static_cast<std::time_t>(until);
  std::tm local{};
  // The time is local. Thirty-two bytes hold "YYYY-MM-DD HH:MM" with room to spare.
  localtime_r(&when, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return std::string("until ") + text;
}

std::string StatusTextLine(const json& host) {
  return HostFields(host) + '\t' + host.value("status", "") + '\t' + host.value("since", "") +
         '\t' + PausedText(host);
}

std::string WatchTextLine(const json& event) {
  // An event without a host gives an empty object, so its fields all print as "N/A".
  const json host = event.value("host", json::object());
  const std::string what = event.value("event", "");
  std::string text;
  if (what == "status") text = host.value("status", "");
  else if (what == "pause") text = "Alerts paused " + PausedText(host);
  else if (what == "resume") text = "Alerts resumed";
  else if (what == "alert") text = event.value("kind", "") + " alert";
  // An event of an unknown kind still prints the host fields, followed by an empty text.
  return HostFields(host) + '\t' + text;
}

}  // namespace kestrelon
