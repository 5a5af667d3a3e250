/*
 * Tests how a typed pause length or clock time becomes the second a pause ends, how wrong text is
 * refused with a reason, and how a menu choice index maps to an end. Each case is measured from
 * the fixed kNow. The fixture pins the zone to UTC for every test and restores the caller's TZ
 * afterwards, so a local clock time like 09:30 is exactly 30 minutes after kNow.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <string>

#include "model/HostRecord.h"
#include "model/PauseLengths.h"

namespace kestrelon {
namespace {

// 2026-12-13 09:00:00 UTC, read in UTC so local times are literal.
constexpr std::int64_t kNow = 1797152400;

class PauseLengthsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Held as an optional so that a TZ that was never set is unset again, rather than set to an
    // empty value.
    if (const char* tz = std::getenv("TZ")) oldTz_ = tz;
    setenv("TZ", "UTC", 1);
    // tzset makes the C library re-read TZ, so later local-time conversions use UTC.
    tzset();
  }
  void TearDown() override {
    if (oldTz_) setenv("TZ", oldTz_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> oldTz_;
};

TEST_F(PauseLengthsTest, CommandLineLengthsAndTimesGiveTheirEnd) {
  struct Case {
    const char* text;
    std::int64_t until;
  };
  // A clock time at or before now rolls to the next day: 08:59 is 60 s short of a day, giving
  // 86340, and 09:00 is a full 86400. A full date and time one day on at 10:15 is 86400 + 4500 =
  // 90900 s ahead, and its 30 seconds add on.
  const Case cases[] = {
      {"15m", kNow + 900},
      {"1h", kNow + 3600},
      {"4h", kNow + 14400},
      {"2d", kNow + 172800},
      {"until-resumed", kPausedUntilResumed},
      {"09:30", kNow + 1800},                  // later today
      {"08:59", kNow + 86340},                 // passed today: tomorrow
      {"09:00", kNow + 86400},                 // now is not ahead
      {"2026-12-14T10:15", kNow + 90900},
      {"2026-12-14 10:15:30", kNow + 90930},
  };
  for (const Case& c : cases) {
    const Result<std::int64_t> end = ParsePauseEnd(c.text, kNow);
    ASSERT_TRUE(end) << c.text << ": " << end.Error();
    EXPECT_EQ(*end, c.until) << c.text;
  }
}

TEST_F(PauseLengthsTest, WrongLengthsSayWhy) {
  struct Case {
    const char* text;
    const char* why;
  };
  // Only part of each message is matched. Empty text is answered with the list of accepted
  // lengths, and a full time already past is quoted back.
  const Case cases[] = {
      {"", "is not a pause length: give 15m, 1h, 4h, 2d, until-resumed"},
      {"1x", "is not a pause length"},
      {"90m", "is not a pause length"},
      {"24:00", "is not a pause length"},
      {"9:30", "is not a pause length"},
      {"-1:30", "is not a pause length"},
      {"2026-02-30T10:00", "is not a pause length"},
      {"2026-12-14T10:15Z", "is not a pause length"},
      {"2026-12-13T08:00", "\"2026-12-13T08:00\" has already passed."},
  };
  for (const Case& c : cases) {
    const Result<std::int64_t> end = ParsePauseEnd(c.text, kNow);
    EXPECT_FALSE(end) << c.text;
    EXPECT_NE(end.Error().find(c.why), std::string::npos) << c.text << ": " << end.Error();
  }
}

TEST_F(PauseLengthsTest, TheNotificationPausesAnHourAndTheLastMenuChoiceUntilResumed) {
  EXPECT_EQ(PauseUntil(kNotificationPause, kNow), kNow + 3600);
  EXPECT_EQ(PauseUntil(kPauseChoices - 1, kNow), kPausedUntilResumed);
  // An index past the menu choices yields 0.
  EXPECT_EQ(PauseUntil(99, kNow), 0);
}

}  // namespace
}  // namespace kestrelon
