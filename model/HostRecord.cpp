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

void EchoStats::Add(std::optional<Rtt> rtt) {
  ++sent;
  last = rtt;
  if (!rtt) return;
  ++answered;
  sum += *rtt;
  min = min ? std::min(*min, *rtt) : *rtt;
  max = max ? std::max(*max, *rtt) : *rtt;
}

std::optional<EchoStats::Rtt> EchoStats::Average() const {
  if (answered == 0) return std::nullopt;
  return sum / answered;
}

std::optional<double> EchoStats::LossPercent() const {
  if (sent == 0) return std::nullopt;
  return 100.0 * (sent - answered) / sent;
}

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
