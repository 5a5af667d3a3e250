/*
 * Turns the round trips of one check's echo requests into a CheckEchoes summary, and keeps a
 * host's last kEchoWindowChecks summaries in EchoStats for the monitor list's average and loss.
 * SummariseEchoes drops unanswered requests, takes jitter from the answers in the order sent, then
 * sorts them for min, median and max. Average divides the window's summed round trips by its
 * answered requests, so every answer weighs the same however many each check got.
 */
#include "model/EchoFigures.h"

#include <algorithm>

namespace kestrelon {
namespace {

std::optional<double> Loss(std::uint64_t sent, std::uint64_t received) {
  // No requests sent gives no figure instead of a division by zero; 4 sent and 3 received gives
  // 25.0.
  if (sent == 0) return std::nullopt;
  return 100.0 * static_cast<double>(sent - received) / static_cast<double>(sent);
}

// Takes the answers already sorted and not empty; an even count averages the two middle values, so
// 10, 20, 30, 40 µs gives 25 µs.
EchoRtt MedianOf(std::vector<EchoRtt> sorted) {
  const std::size_t middle = sorted.size() / 2;
  if (sorted.size() % 2) return sorted[middle];
  return (sorted[middle - 1] + sorted[middle]) / 2;
}

std::optional<EchoRtt> JitterOf(const std::vector<EchoRtt>& inOrder) {
  // The mean absolute step between neighbours: 10, 30, 20 µs gives (20 + 10) / 2 = 15 µs.
  if (inOrder.size() < 2) return std::nullopt;
  EchoRtt total{0};
  for (std::size_t i = 1; i < inOrder.size(); ++i)
    total += inOrder[i] > inOrder[i - 1] ? inOrder[i] - inOrder[i - 1] : inOrder[i - 1] - inOrder[i];
  return total / static_cast<long>(inOrder.size() - 1);
}

}  // namespace

std::optional<double> CheckEchoes::LossPercent() const { return Loss(sent, received); }

CheckEchoes SummariseEchoes(const std::vector<std::optional<EchoRtt>>& rtts) {
  CheckEchoes check;
  check.sent = static_cast<std::uint32_t>(rtts.size());
  std::vector<EchoRtt> answered;
  for (const auto& rtt : rtts)
    if (rtt) answered.push_back(*rtt);
  check.received = static_cast<std::uint32_t>(answered.size());
  // With no answers, min, median, max and jitter stay empty and sum stays zero.
  if (answered.empty()) return check;
  // Jitter is taken before the sort, since it needs the order sent.
  check.jitter = JitterOf(answered);
  for (EchoRtt rtt : answered) check.sum += rtt;
  std::sort(answered.begin(), answered.end());
  check.min = answered.front();
  check.max = answered.back();
  check.median = MedianOf(std::move(answered));
  return check;
}

void EchoStats::Add(const CheckEchoes& check) {
  last = check.median;
  lastCheck = check;
  // Drops the oldest check once full, so the window never holds more than kEchoWindowChecks.
  if (window.size() == kEchoWindowChecks) window.erase(window.begin());
  window.push_back(check);
}

std::optional<EchoRtt> EchoStats::Average() const {
  EchoRtt sum{0};
  std::uint64_t received = 0;
  for (const CheckEchoes& check : window) {
    sum += check.sum;
    received += check.received;
  }
  if (received == 0) return std::nullopt;
  return sum / static_cast<long>(received);
}

std::optional<double> EchoStats::LossPercent() const {
  std::uint64_t sent = 0, received = 0;
  for (const CheckEchoes& check : window) {
    sent += check.sent;
    received += check.received;
  }
  return Loss(sent, received);
}

}  // namespace kestrelon
