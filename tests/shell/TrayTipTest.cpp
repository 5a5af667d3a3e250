/*
 * Checks the tray tip's failing-hosts line. FailingHosts lists the names whose last result failed,
 * and keeps a host or service that is being checked again only if it was failing before.
 * FailingLine fits a count and the names into a given number of characters.
 */
#include <gtest/gtest.h>

#include <memory>

#include "shell/TrayTip.h"

namespace kestrelon {
namespace {

struct Host {
  const char* name;
  int port;  // 0: no service
  int status;
};

// Builds a table through HostTable::Edit, filling records in order and counting them; a nonzero
// port turns on service checking.
std::unique_ptr<HostTable> TableOf(const std::vector<Host>& hosts) {
  auto table = std::make_unique<HostTable>();
  table->Edit([&](HostTable::Records& records, int& count) {
    for (const Host& h : hosts) {
      HostRecord& r = records[static_cast<std::size_t>(count++)];
      r.name = h.name;
      r.verify = h.port ? 1 : 0;
      r.port = h.port;
      r.status = h.status;
    }
  });
  return table;
}

TEST(TrayTip, NamesTheHostsWhoseLastResultFailedAndKeepsThemWhileChecked) {
  const auto table = TableOf({{"gw", 0, NoAnswer}, {"www", 443, ServiceOk},
                                   {"nas", 0, HostUnknown}, {"printer", 631, ServiceFailed},
                                   {"ap", 0, Verifying}, {"new", 0, NotChecked}});
  std::vector<std::string> names;
  // NoAnswer, HostUnknown and ServiceFailed count as failing; ServiceOk, Verifying and NotChecked
  // do not.
  const std::set<std::string> failing = FailingHosts(*table, {}, names);
  EXPECT_EQ(names, (std::vector<std::string>{"gw", "nas", "printer"}));
  EXPECT_EQ(FailingLine(names, 100), "3 hosts failing: gw, nas, printer");

  // gw and the printer's service are checked again: they stay until their result.
  const auto checking = TableOf({{"gw", 0, Verifying}, {"printer", 631, Verifying},
                                      {"printer", 80, Verifying}, {"nas", 0, Alive}});
  names.clear();
  // Keys are the host name, or name:port for a service. printer:80 was not failing before, so
  // checking it adds nothing, and nas dropped out by answering.
  EXPECT_EQ(FailingHosts(*checking, failing, names), (std::set<std::string>{"gw", "printer:631"}));
  EXPECT_EQ(FailingLine(names, 100), "2 hosts failing: gw, printer");
}

TEST(TrayTip, ALineThatWouldNotFitEndsWithAnEllipsisAfterTheLastWholeName) {
  struct Case {
    std::vector<std::string> names;
    int room;
    const char* line;
  };
  // The prefix "3 hosts failing: " is 17 characters, so all three names need 33. At 32, printer
  // gives way to an ellipsis (27 characters). At 26, "gw, nas, …" would need 27, so only gw is
  // kept.
  const Case cases[] = {
      {{"gw"}, 100, "1 host failing: gw"},
      {{"gw", "nas", "printer"}, 33, "3 hosts failing: gw, nas, printer"},
      {{"gw", "nas", "printer"}, 32, "3 hosts failing: gw, nas, …"},
      {{"gw", "nas", "printer"}, 26, "3 hosts failing: gw, …"},
      {{"a-very-long-host-name.example.org"}, 30, "1 host failing: …"},
  };
  for (const Case& c : cases) {
    const QString line = FailingLine(c.names, c.room);
    EXPECT_EQ(line, QString::fromUtf8(c.line)) << c.room;
    EXPECT_LE(line.size(), c.room) << c.line;
  }
}

}  // namespace
}  // namespace kestrelon
