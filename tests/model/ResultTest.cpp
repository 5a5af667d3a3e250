/*
 * Tests Result, which converts to true with a value read through *, or to false with the text of
 * the Failure it was built from. Error() is empty on success.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/Result.h"

namespace kestrelon {
namespace {

Result<int> Half(int n) {
  // Odd input returns a Failure and even input returns the half: 8 gives 4, while 7 gives the text
  // "7 is odd.".
  if (n % 2 != 0) return Failure{std::to_string(n) + " is odd."};
  return n / 2;
}

TEST(Result, HoldsTheValueOrWhyNot) {
  const Result<int> half = Half(8);
  ASSERT_TRUE(half);
  EXPECT_EQ(*half, 4);
  EXPECT_EQ(half.Error(), "");
  const Result<int> odd = Half(7);
  EXPECT_FALSE(odd);
  EXPECT_EQ(odd.Error(), "7 is odd.");
}

// A text value and a failure's text are not mixed up.
TEST(Result, ATextValueIsNoFailure) {
  const Result<std::string> empty = std::string();
  EXPECT_TRUE(empty);
  EXPECT_EQ(*empty, "");
  const Result<std::string> failed = Failure{"no text"};
  EXPECT_FALSE(failed);
  EXPECT_EQ(failed.Error(), "no text");
}

// A move-only value can be taken out through *, and a default-built Result<void> counts as
// success.
TEST(Result, MovesOnlyValuesAndVoid) {
  Result<std::unique_ptr<int>> owned = std::make_unique<int>(3);
  ASSERT_TRUE(owned);
  const std::unique_ptr<int> taken = std::move(*owned);
  EXPECT_EQ(*taken, 3);
  const Result<void> done;
  EXPECT_TRUE(done);
  const Result<void> refused = Failure{"refused"};
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.Error(), "refused");
}

}  // namespace
}  // namespace kestrelon
