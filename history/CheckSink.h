#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/EchoFigures.h"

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
  // The same, with the interval the host is checked at, for a sink that
  // judges gaps in its checks by it; other sinks just record.
  virtual void RecordWithInterval(SeriesKey series, int result, std::optional<std::int64_t> rttUs,
                                  std::int64_t intervalSeconds) {
    (void)intervalSeconds;
    Record(std::move(series), result, rttUs);
  }
  // The same with the figures of the check's echoes (none sent: a service
  // check), for a sink that keeps them; others get their median.
  virtual void RecordCheck(SeriesKey series, int result, const CheckEchoes& echoes,
                           std::int64_t intervalSeconds) {
    const std::optional<std::int64_t> median =
        echoes.median ? std::optional<std::int64_t>(echoes.median->count()) : std::nullopt;
    RecordWithInterval(std::move(series), result, median, intervalSeconds);
  }
  // Every echo request of a recorded check: its round trip in microseconds,
  // none when it went unanswered. For a sink that counts echoes; others
  // keep what Record gives.
  virtual void RecordEchoes(const SeriesKey& series,
                            const std::vector<std::optional<std::int64_t>>& rttsUs) {
    (void)series;
    (void)rttsUs;
  }
  // This machine's own network went down (true) or came back (false) at
  // atUtc (seconds since the epoch), for a sink that keeps such periods.
  virtual void RecordOwnLink(bool down, std::int64_t atUtc) {
    (void)down;
    (void)atUtc;
  }
};

}  // namespace kestrelon
