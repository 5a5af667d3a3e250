#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kestrelon {

// A host as the duplicate rule of the host list sees it: the name without
// regard to letter case, and the port and protocol texts of the list ("N/A"
// for both without a service check). One series of history per identity.
struct SeriesKey {
  std::string name;  // lower case
  std::string port;
  std::string protocol;
  bool operator==(const SeriesKey&) const = default;
};

SeriesKey IdentityOf(const std::string& name, int verify, int port, int protocol);

// Where finished checks go. Record returns at once and never waits for the
// disk; it may be called from any thread.
class CheckSink {
 public:
  virtual ~CheckSink() = default;
  // rttUs: the echo's round trip in microseconds, when one was answered.
  virtual void Record(SeriesKey series, int result, std::optional<std::int64_t> rttUs) = 0;
};

}  // namespace kestrelon
