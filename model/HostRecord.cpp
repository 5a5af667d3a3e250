#include "model/HostRecord.h"

#include <algorithm>

namespace kestrelon {

const char* StatusText(int status) {
  switch (status) {
    case Verifying: return "Verifying host...";
    case Alive: return "Host is alive";
    case HostUnknown: return "Unknown host";
    case NoAnswer: return "No answer from host";
    case ServiceOk: return "Service OK";
    case ServiceFailed: return "Service failed";
    default: return "";
  }
}

bool IsGoodStatus(int status) { return status == Alive || status == ServiceOk; }
bool IsFailureStatus(int status) { return status == NoAnswer || status == ServiceFailed; }

bool IsPaused(const HostRecord& host, std::int64_t utcNow) {
  return host.pausedUntil == kPausedUntilResumed || host.pausedUntil > utcNow;
}

std::string PortText(const HostRecord& host) {
  return host.verify == 1 ? std::to_string(static_cast<unsigned>(host.port)) : "N/A";
}

std::string ProtocolText(const HostRecord& host) {
  if (host.verify != 1) return "N/A";
  return host.protocol != 0 ? "UDP" : "TCP";
}

}  // namespace kestrelon
