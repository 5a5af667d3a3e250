/*
 * Maps status codes to their shown text, sorts statuses into good and failure, decides whether a
 * host's alerts are paused at a given UTC time, and renders the port and protocol columns, which
 * read "N/A" unless the service check is on.
 */
#include "model/HostRecord.h"

#include <algorithm>

#include "model/UserText.h"

namespace kestrelon {

const char* StatusText(int status) {
  switch (status) {
    case Verifying: return KESTRELON_TEXT("Status", "Verifying host...");
    case Alive: return KESTRELON_TEXT("Status", "Host is alive");
    case HostUnknown: return KESTRELON_TEXT("Status", "Unknown host");
    case NoAnswer: return KESTRELON_TEXT("Status", "No answer from host");
    case ServiceOk: return KESTRELON_TEXT("Status", "Service OK");
    case ServiceFailed: return KESTRELON_TEXT("Status", "Service failed");
    default: return "";
  }
}

bool IsGoodStatus(int status) { return status == Alive || status == ServiceOk; }
bool IsFailureStatus(int status) { return status == NoAnswer || status == ServiceFailed; }

bool IsPaused(const HostRecord& host, std::int64_t utcNow) {
  // kPausedUntilResumed (-1) pauses with no end; any other value pauses only while it lies after
  // utcNow, so 0 or a past time means not paused.
  return host.pausedUntil == kPausedUntilResumed || host.pausedUntil > utcNow;
}

std::string PortText(const HostRecord& host) {
  return host.verify == 1 ? std::to_string(static_cast<unsigned>(host.port))
                           : KESTRELON_TEXT("HostRow", "N/A");
}

std::string ProtocolText(const HostRecord& host) {
  if (host.verify != 1) return "N/A";
  return host.protocol != 0 ? "UDP" : "TCP";
}

}  // namespace kestrelon
