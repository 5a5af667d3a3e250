/*
 * Tests ListenBindAddress, which turns typed text into a bind address or nothing, and
 * ListenProblem, which tries a bind and returns the system's error text.
 */
#include <gtest/gtest.h>

#include "platform/ListenAddress.h"
#include "tests/support/LoopbackHttp.h"

namespace kestrelon {
namespace {

TEST(ListenAddress, LoopbackUnlessAnAddressIsGivenAndNothingForWhatCannotBeBound) {
  // Blank text gives an empty address, and a port alone or after a colon binds to 127.0.0.1. Ports
  // run from 0 to 65535, and IPv6 needs brackets. Names, bare addresses and lists are refused.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"", ""},
      {"   ", ""},
      {"9917", "127.0.0.1:9917"},
      {":9917", "127.0.0.1:9917"},
      {" 9917 ", "127.0.0.1:9917"},
      {"0", "127.0.0.1:0"},
      {"65535", "127.0.0.1:65535"},
      {"0.0.0.0:9917", "0.0.0.0:9917"},
      {"192.0.2.7:80", "192.0.2.7:80"},
      {"[::1]:9917", "[::1]:9917"},
      {"[::]:9917", "[::]:9917"},
      {"65536", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"-1", std::nullopt},
      {"9917s", std::nullopt},
      {"localhost:9917", std::nullopt},
      {"::1:9917", std::nullopt},
      {"[::1]", std::nullopt},
      {"[127.0.0.1]:9917", std::nullopt},
      {"127.0.0.1:", std::nullopt},
      {"127.0.0.1", std::nullopt},
      {"1.2.3.4:99,5.6.7.8:98", std::nullopt},
      {"12 34", std::nullopt},
  };
  for (const auto& [typed, bound] : cases) EXPECT_EQ(ListenBindAddress(typed), bound) << typed;
}

TEST(ListenAddress, AProblemIsToldInTheSystemsWords) {
  test::HeldPort held;
  ASSERT_NE(held.Port(), 0);
  // HeldPort keeps its port bound, so a second bind there fails. Port 0 takes any free port and
  // reports no problem.
  EXPECT_EQ(ListenProblem("127.0.0.1:" + std::to_string(held.Port())), "Address already in use");
  EXPECT_EQ(ListenProblem("192.0.2.7:9917"), "Cannot assign requested address");
  EXPECT_EQ(ListenProblem("127.0.0.1:0"), "");
  EXPECT_EQ(ListenProblem("[::1]:0"), "");
}

}  // namespace
}  // namespace kestrelon
