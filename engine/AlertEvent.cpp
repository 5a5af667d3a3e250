#include "engine/AlertEvent.h"

#include <charconv>

namespace kestrelon {
namespace {

// Not printf: the tray program runs in the user's locale, and {rtt} goes to
// machines (push bodies, a started program's environment) that want a point.
std::string MillisecondsText(std::chrono::microseconds rtt) {
  char text[32];
  const double ms = static_cast<double>(rtt.count()) / 1000.0;
  const auto end = std::to_chars(text, text + sizeof text, ms, std::chars_format::fixed, 3).ptr;
  return std::string(text, end);
}

}  // namespace

AlertEvent DescribeEvent(const HostRecord& host, int result, const char* event,
                         const std::string& since, const std::string& time) {
  AlertEvent described{host.name,          PortText(host), ProtocolText(host),
                       host.description,   StatusText(result), event,
                       since.empty() ? time : since, time, {}};
  if (host.echo.last) described.rtt = MillisecondsText(*host.echo.last);
  return described;
}

std::vector<std::pair<std::string, std::string>> EventEnvironment(const AlertEvent& event) {
  return {{"KESTRELON_HOST", event.host},
          {"KESTRELON_PORT", event.port},
          {"KESTRELON_PROTOCOL", event.protocol},
          {"KESTRELON_DESCRIPTION", event.description},
          {"KESTRELON_STATUS", event.status},
          {"KESTRELON_EVENT", event.event},
          {"KESTRELON_SINCE", event.since}};
}

}  // namespace kestrelon
