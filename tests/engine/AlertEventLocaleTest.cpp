// What alerts hand on ({rtt} in push bodies, mails and a started file's
// environment) keeps its decimal point whatever the user's locale: the tray
// program runs in it.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/AlertEvent.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

// German number formatting from glibc, compiled into a folder of the test's
// own; false where the machine has no locale sources to compile.
class GermanNumbers {
 public:
  GermanNumbers() {
    const std::string build = "localedef -i de_DE -f UTF-8 '" + dir_.File("de_DE.UTF-8") +
                              "' >/dev/null 2>&1";
    if (std::system(build.c_str()) != 0) return;
    ::setenv("LOCPATH", dir_.Path().c_str(), 1);
    active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  }
  ~GermanNumbers() {
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
  }
  bool Active() const { return active_; }

 private:
  test::TempDir dir_;
  bool active_ = false;
};

TEST(AlertEventLocale, RoundTripKeepsItsPointUnderAGermanLocale) {
  GermanNumbers german;
  if (!german.Active()) GTEST_SKIP() << "no de_DE locale could be compiled";
  char shown[16];
  std::snprintf(shown, sizeof shown, "%.1f", 1.5);
  ASSERT_STREQ(shown, "1,5") << "the locale is not in effect";

  HostRecord host;
  host.name = "gw";
  for (const auto& [us, text] : {std::pair{1250, "1.250"}, {12345, "12.345"}, {7, "0.007"}}) {
    host.echo.last = std::chrono::microseconds(us);
    EXPECT_EQ(DescribeEvent(host, Alive, "down", "", "").rtt, text);
  }
}

}  // namespace
}  // namespace kestrelon
