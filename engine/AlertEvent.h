#pragma once

#include <string>
#include <utility>
#include <vector>

#include "model/HostRecord.h"

namespace kestrelon {

// What happened to a host, as texts a program or a message sent elsewhere
// carries: the same words the event log and the list use.
struct AlertEvent {
  std::string host;
  std::string port;      // "80", or "N/A" without a service check
  std::string protocol;  // "TCP", "UDP" or "N/A"
  std::string description;
  std::string status;  // "No answer from host", ...
  std::string event;   // "down", "recovered", "slow" or "normal"
  std::string since;   // when the outage began
  std::string time;    // when this check ended
  std::string rtt;     // the last echo's round trip in ms ("12.345"); empty: none
};

inline constexpr const char* kEventDown = "down";
inline constexpr const char* kEventRecovered = "recovered";
inline constexpr const char* kEventSlow = "slow";
inline constexpr const char* kEventNormal = "normal";

// since: the outage's first failure; empty means this failure is the first.
AlertEvent DescribeEvent(const HostRecord& host, int result, const char* event,
                         const std::string& since, const std::string& time);

// KESTRELON_HOST, _PORT, _PROTOCOL, _DESCRIPTION, _STATUS, _EVENT, _SINCE.
std::vector<std::pair<std::string, std::string>> EventEnvironment(const AlertEvent& event);

}  // namespace kestrelon
