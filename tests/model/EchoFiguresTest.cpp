/*
 * Checks how one check's echo round-trip times, with lost echoes as nullopt, become sent and
 * received counts, loss, minimum, median, maximum and jitter. It also checks how EchoStats keeps
 * the average and loss of the last 20 checks and holds the last check's median across a window
 * restart.
 */
#include <gtest/gtest.h>

#include "model/EchoFigures.h"

namespace kestrelon {
namespace {

using us = std::chrono::microseconds;
using Rtts = std::vector<std::optional<EchoRtt>>;

TEST(CheckEchoes, FiguresOfOneCheck) {
  struct Case {
    const char* label;
    Rtts rtts;
    std::uint32_t received;
    std::optional<double> loss;
    std::optional<EchoRtt> min, median, max, jitter;
  };
  // Jitter is the mean gap between successive answers in sending order: for 30, 10, 20 it is (20 +
  // 10) / 2 = 15; a single answer gives no jitter.
  const Case cases[] = {
      {"no request", {}, 0, std::nullopt, {}, {}, {}, {}},
      {"all lost", {std::nullopt, std::nullopt}, 0, 100.0, {}, {}, {}, {}},
      {"one answer", {us(420)}, 1, 0.0, us(420), us(420), us(420), std::nullopt},
      {"odd count", {us(30), std::nullopt, us(10), us(20)}, 3, 25.0, us(10), us(20), us(30),
       us(15)},
      {"even count: between the middle two", {us(10), us(40)}, 2, 0.0, us(10), us(25), us(40),
       us(30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const CheckEchoes check = SummariseEchoes(c.rtts);
    EXPECT_EQ(check.sent, c.rtts.size());
    EXPECT_EQ(check.received, c.received);
    EXPECT_EQ(check.LossPercent(), c.loss);
    EXPECT_EQ(check.min, c.min);
    EXPECT_EQ(check.median, c.median);
    EXPECT_EQ(check.max, c.max);
    EXPECT_EQ(check.jitter, c.jitter);
  }
}

TEST(EchoStats, AverageAndLossCoverTheLast20ChecksSinceTheStart) {
  EchoStats stats;
  EXPECT_FALSE(stats.Average() || stats.LossPercent());
  // A lossy first check that slides out of the window.
  stats.Add(SummariseEchoes({std::nullopt, std::nullopt, us(9000)}));
  EXPECT_EQ(stats.LossPercent(), 100.0 * 2 / 3);
  for (int i = 0; i < 19; ++i) stats.Add(SummariseEchoes({us(100), us(300)}));
  // The average is every received RTT over their count: the 9000 plus 19 checks of 100 and 300,
  // which is 39 answers.
  EXPECT_EQ(stats.Average(), us((9000 + 19 * 400) / 39));
  stats.Add(SummariseEchoes({us(100), std::nullopt}));
  EXPECT_EQ(stats.last, us(100)) << "the last check's median";
  EXPECT_EQ(stats.Average(), us((19 * 400 + 100) / 39));
  // The first check has slid out of the window, leaving 40 sent with one lost.
  EXPECT_EQ(stats.LossPercent(), 100.0 / 40);

  stats.RestartWindow();
  EXPECT_FALSE(stats.Average() || stats.LossPercent());
  EXPECT_EQ(stats.last, us(100)) << "the RTT column keeps the last check";
  stats.Add(SummariseEchoes({std::nullopt}));
  EXPECT_EQ(stats.last, std::nullopt);
  EXPECT_EQ(stats.LossPercent(), 100.0);
}

}  // namespace
}  // namespace kestrelon
