#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrelon {

using EchoRtt = std::chrono::microseconds;

// The most echo requests a check may send.
inline constexpr std::uint32_t kMaxEchoes = 20;

// What the echo requests of one check gave, retries included.
struct CheckEchoes {
  std::uint32_t sent = 0;
  std::uint32_t received = 0;
  std::optional<EchoRtt> min;
  std::optional<EchoRtt> median;
  std::optional<EchoRtt> max;
  // The mean difference between answers in a row, in the order sent; empty
  // with fewer than two answers.
  std::optional<EchoRtt> jitter;
  EchoRtt sum{0};

  std::optional<double> LossPercent() const;  // of the requests sent
  bool operator==(const CheckEchoes&) const = default;
};

// The figures of one check's requests, each with its round trip or none
// when it went unanswered.
CheckEchoes SummariseEchoes(const std::vector<std::optional<EchoRtt>>& rtts);

// The checks the Avg RTT and Loss columns cover: the last 20 since
// monitoring started.
inline constexpr std::size_t kEchoWindowChecks = 20;

// This run's echo figures of a host, for the monitor list: never stored.
struct EchoStats {
  using Rtt = EchoRtt;

  std::string address;      // the address the last check used; empty: none
  std::optional<Rtt> last;  // the last check's median; empty when none was answered
  CheckEchoes lastCheck;
  std::vector<CheckEchoes> window;  // the last kEchoWindowChecks checks, oldest first

  void Add(const CheckEchoes& check);
  void RestartWindow() { window.clear(); }
  // Over the window: every answered request's round trip, every request.
  std::optional<Rtt> Average() const;
  std::optional<double> LossPercent() const;
  bool operator==(const EchoStats&) const = default;
};

}  // namespace kestrelon
