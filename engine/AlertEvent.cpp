#include "engine/AlertEvent.h"

#include <cstdio>

namespace kestrelon {
namespace {

std::string MillisecondsText(std::chrono::microseconds rtt) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(rtt.count()) / 1000.0);
  return text;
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
