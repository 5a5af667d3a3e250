// The host list's line format: what a line reads as, and the line a host is written as.
#include <gtest/gtest.h>

#include <string>

#include "model/HostLines.h"

namespace kestrelon {
namespace {

// isHost is false for blank and comment lines; when error is non-empty, the other fields are not
// compared.
struct ReadCase {
  std::string line;
  bool isHost;
  std::string name, port;
  bool udp;
  std::string description, error;
};

TEST(HostLines, ALineReadsAsItsFieldsOrIsRefusedWithWhy) {
  // Each port-field message opens with the field in double quotes, followed by this text.
  const std::string malformed = "\": give PORT/tcp or PORT/udp, or the description in double quotes.";
  const std::string control =
      "The line contains a tab or another control character; separate the fields by spaces.";
  // A trailing \r is dropped as a line end, but a \r elsewhere is refused; 24/7 is refused as a
  // port field, while and/or is read as description; the protocol matches in any case; ten digits
  // are refused by range even though their value is 80.
  const ReadCase cases[] = {
      {"", false, "", "", false, "", ""},
      {"   ", false, "", "", false, "", ""},
      {"  # comment\twith a tab", false, "", "", false, "", ""},
      {"gate", true, "gate", "", false, "", ""},
      {"  web 80/tcp Front  door  ", true, "web", "80", false, "Front  door", ""},
      {"dns 53/UDP resolver", true, "dns", "53", true, "resolver", ""},
      {"NAME 8080/tcp", true, "NAME", "8080", false, "", ""},
      {"NAME 8080/tcp   ", true, "NAME", "8080", false, "", ""},
      {"printer second floor", true, "printer", "", false, "second floor", ""},
      {"gate\r", true, "gate", "", false, "", ""},
      {"web 80/tcp Front door\r", true, "web", "80", false, "Front door", ""},
      {"x 24 hours", true, "x", "", false, "24 hours", ""},
      {"x and/or", true, "x", "", false, "and/or", ""},
      {"\"#hash\" \"  padded \"", true, "#hash", "", false, "  padded ", ""},
      {R"(a "8080/tcp is \"no\" port \\")", true, "a", "", false, R"(8080/tcp is "no" port \)", ""},
      {R"(a 22/tcp "quoted")", true, "a", "22", false, "quoted", ""},
      {"host -1/tcp", true, "host", "", false, "", "Malformed port field \"-1/tcp" + malformed},
      {"host 80/tcpx", true, "host", "", false, "", "Malformed port field \"80/tcpx" + malformed},
      {"host /udp", true, "host", "", false, "", "Malformed port field \"/udp" + malformed},
      {"host 80/", true, "host", "", false, "", "Malformed port field \"80/" + malformed},
      {"x 24/7 support", true, "x", "", false, "", "Malformed port field \"24/7" + malformed},
      {"x 70000/tcp", true, "x", "", false, "", "Please enter an integer between 0 and 65535."},
      {"x 0000000080/tcp", true, "x", "", false, "", "Please enter an integer between 0 and 65535."},
      {"gate\t80/tcp\tweb", true, "", "", false, "", control},
      {std::string("ga\0te", 5), true, "", "", false, "", control},
      {"gate\r\rx", true, "", "", false, "", control},
      {"\"open", true, "", "", false, "", "A double quote is not closed."},
      {"\"a\"b", true, "", "", false, "", "Only a space may follow a closing double quote."},
      {"a \"b\" c", true, "a", "", false, "",
       "Nothing may follow the closing double quote of the description."},
  };
  for (const ReadCase& c : cases) {
    const ImportLine line = ParseImportLine(c.line);
    EXPECT_EQ(line.isHost, c.isHost) << c.line;
    EXPECT_EQ(line.error, c.error) << c.line;
    if (!c.error.empty()) continue;
    EXPECT_EQ(line.name, c.name) << c.line;
    EXPECT_EQ(line.port, c.port) << c.line;
    EXPECT_EQ(line.udp, c.udp) << c.line;
    EXPECT_EQ(line.description, c.description) << c.line;
  }
}

// With verify 1 the port goes on the line; with 0 the port is not written even when set, as the
// 443/udp case shows.
HostRecord Host(std::string name, int verify, int port, int protocol, std::string description) {
  HostRecord h;
  h.name = std::move(name);
  h.verify = verify;
  h.port = port;
  h.protocol = protocol;
  h.description = std::move(description);
  return h;
}

// Plain hosts are written as they always were; only what would read back as
// something else is quoted.
TEST(HostLines, AHostIsWrittenPlainUnlessItWouldReadBackOtherwise) {
  const std::pair<HostRecord, std::string> cases[] = {
      {Host("gate", 0, 0, Tcp, ""), "gate"},
      {Host("web", 1, 80, Tcp, "Front door"), "web 80/tcp Front door"},
      {Host("dns", 1, 53, Udp, "a \"quoted\" word"), "dns 53/udp a \"quoted\" word"},
      {Host("x", 0, 443, Udp, "# not a comment"), "x # not a comment"},
      {Host("#hash", 0, 0, Tcp, ""), "\"#hash\""},
      {Host("\"q", 0, 0, Tcp, ""), R"("\"q")"},
      {Host("a", 0, 0, Tcp, " lead"), "a \" lead\""},
      {Host("a", 0, 0, Tcp, "trail "), "a \"trail \""},
      {Host("a", 0, 0, Tcp, "\"starts\" so"), R"(a "\"starts\" so")"},
      {Host("a", 0, 0, Tcp, "8080/tcp port-like"), "a \"8080/tcp port-like\""},
      {Host("a", 1, 22, Tcp, "8080/tcp after a port"), "a 22/tcp 8080/tcp after a port"},
      {Host("a", 0, 0, Tcp, "24/7 \\ desk"), R"(a "24/7 \\ desk")"},
  };
  for (const auto& [host, line] : cases) {
    EXPECT_EQ(FormatImportLine(host), line);
    const ImportLine read = ParseImportLine(line);
    EXPECT_EQ(read.error, "") << line;
    EXPECT_EQ(read.name, host.name) << line;
    EXPECT_EQ(read.description, host.description) << line;
    // The port reads back only when verify is 1.
    EXPECT_EQ(read.port, host.verify == 1 ? std::to_string(host.port) : "") << line;
  }
}

// The parent rides in a token after the port field; a reader that knows no
// parents takes it for the start of the description, never for a host.
TEST(HostLines, AParentIsATokenBeforeTheDescription) {
  struct Case {
    HostRecord host;
    std::string dependsOn, line;
  };
  // A description that itself starts with depends-on= is quoted, so it never reads back as a
  // parent.
  const Case cases[] = {
      {Host("web", 1, 80, Tcp, "Front door"), "gate", "web 80/tcp depends-on=gate Front door"},
      {Host("app", 0, 0, Tcp, ""), "web:80/tcp", "app depends-on=web:80/tcp"},
      {Host("y", 0, 0, Tcp, "8080/tcp after a parent"), "gate",
       "y depends-on=gate 8080/tcp after a parent"},
      {Host("x", 0, 0, Tcp, "depends-on=me"), "", "x \"depends-on=me\""},
      {Host("x", 1, 22, Udp, "depends-on=me too"), "", "x 22/udp \"depends-on=me too\""},
  };
  // Taken by value, so dependsOn can be set on a copy.
  for (Case c : cases) {
    c.host.dependsOn = c.dependsOn;
    EXPECT_EQ(FormatImportLine(c.host), c.line);
    const ImportLine read = ParseImportLine(c.line);
    EXPECT_EQ(read.error, "") << c.line;
    EXPECT_EQ(read.name, c.host.name) << c.line;
    EXPECT_EQ(read.dependsOn, c.dependsOn) << c.line;
    EXPECT_EQ(read.description, c.host.description) << c.line;
  }
  // An empty parent is refused.
  EXPECT_EQ(ParseImportLine("web depends-on= x").error,
            "Give the host it depends on after depends-on=.");
  EXPECT_EQ(ParseImportLine("web x depends-on=gate").description, "x depends-on=gate")
      << "only the word after the port field's place is the parent";
}

}  // namespace
}  // namespace kestrelon
