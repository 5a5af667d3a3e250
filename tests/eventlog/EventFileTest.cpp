#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "eventlog/EventFile.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

std::string Line(const std::string& time, const std::string& host, const std::string& port,
                 const std::string& protocol, const std::string& description,
                 const std::string& status) {
  return "Time: " + time + " Host: " + host + " Port: " + port + " Protocol: " + protocol +
         " Description: " + description + " Status: " + status + "\n";
}

TEST(EventFile, SplitsWholeResultLinesOnly) {
  struct Case {
    std::string line;
    bool split;
    std::array<std::string, kEventFields> fields;
    bool good;
  };
  const Case cases[] = {
      {Line("12/01/26 10:00:00", "alpha", "N/A", "N/A", "gw", "Host is alive"), true,
       {"12/01/26 10:00:00", "alpha", "N/A", "N/A", "gw", "Host is alive"}, true},
      {Line("t", "web", "80", "TCP", "", "Service failed"), true,
       {"t", "web", "80", "TCP", "", "Service failed"}, false},
      {Line("t", "ns", "53", "UDP", "a b", "Service OK"), true,
       {"t", "ns", "53", "UDP", "a b", "Service OK"}, true},
      {"Kestrelon started at 12/01/26 10:00:00\n", false, {}, false},
      {"\n", false, {}, false},
      {"Time: t Port: 1 Host: h Protocol: TCP Description: d Status: Service OK\n", false, {}, false},
      {"Time: t Host: h Port: 1 Protocol: TCP Status: Service OK\n", false, {}, false},
      {"Time: t Host: h Port: 1 Protocol: TCP Description: d Status: Service O", false, {}, false},
  };
  for (const Case& c : cases) {
    EventRow row;
    ASSERT_EQ(SplitEventLine(c.line, row), c.split) << c.line;
    if (!c.split) continue;
    EXPECT_EQ(row.fields, c.fields) << c.line;
    EXPECT_EQ(row.good, c.good) << c.line;
  }
}

}  // namespace
}  // namespace kestrelon
