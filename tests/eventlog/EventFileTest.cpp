/*
 * Checks the event-file reader. SplitEventLine takes one result line, in the writer's fixed label
 * order, into kEventFields fields and a good flag; ReadEvents reads a stream of such lines into
 * rows, skipping lines that are not whole result lines. Reading bounds what it keeps: each field
 * is cut to kEventFieldChars characters, a huge line is read without holding it all, and an
 * optional memory budget drops the oldest rows and counts them in olderRowsLeftOut. ReadEventFile
 * does the same for a path.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "eventlog/EventFile.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

// The writer's format: labels in this order, one space around each value, and a closing newline.
// An empty value leaves two spaces between its label and the next.
std::string Line(const std::string& time, const std::string& host, const std::string& port,
                 const std::string& protocol, const std::string& description,
                 const std::string& status) {
  return "Time: " + time + " Host: " + host + " Port: " + port + " Protocol: " + protocol +
         " Description: " + description + " Status: " + status + "\n";
}

TEST(EventFile, SplitsWholeResultLinesOnly) {
  // split is what SplitEventLine returns; fields and good are compared only when it is true.
  struct Case {
    std::string line;
    bool split;
    std::array<std::string, kEventFields> fields;
    bool good;
  };
  // good is true only for "Host is alive" and "Service OK". Refused lines are the start banner, a
  // blank line, Port before Host, a missing Description label, and a line cut off inside its
  // status with no newline.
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

// The expected fields show the split is decided by the writer's labels in order, not by the first
// label-like text: "Backup Status: see wiki" stays whole as the description.
TEST(EventFile, TheWritersLabelsWinOverLabelLikeTextInFields) {
  struct Case {
    std::string host, description, status;
  };
  const Case cases[] = {
      {"nas", "Backup Status: see wiki", "Host is alive"},
      {"xDescription:y", "d", "Service OK"},
      {"Status:Port:", "Time: 1 Host: h", "No answer from host"},
      {"db", "old Port: 80 Protocol: TCP Description: moved", "Service failed"},
      {"h", "ends with Status: ", "Host is alive"},
  };
  for (const Case& c : cases) {
    EventRow row;
    const std::string line = Line("10:00", c.host, "N/A", "N/A", c.description, c.status);
    ASSERT_TRUE(SplitEventLine(line, row)) << line;
    EXPECT_EQ(row.fields, (std::array<std::string, kEventFields>{"10:00", c.host, "N/A", "N/A",
                                                                  c.description, c.status}))
        << line;
    EXPECT_EQ(row.good, c.status == "Host is alive" || c.status == "Service OK") << line;
  }
}

TEST(EventFile, CrLfLineEndsFromWindowsCopiesReadAsLf) {
  std::string line = Line("t", "web", "80", "TCP", "shop", "Service OK");
  // Puts '\r' just before the final '\n', as a CRLF copy would have it; the status must come back
  // without it and still count as good.
  line.insert(line.size() - 1, "\r");
  EventRow row;
  ASSERT_TRUE(SplitEventLine(line, row));
  EXPECT_EQ(row.fields[5], "Service OK");
  EXPECT_TRUE(row.good);
}

TEST(EventFile, LongFieldsAreCutWithAnEllipsisNeverInsideACharacter) {
  std::string euros;
  // 300 characters of three bytes each, 900 bytes. The expected cut keeps kEventFieldChars whole
  // characters, so the limit counts characters and no three-byte sequence is split.
  for (int i = 0; i < 300; ++i) euros += "\xE2\x82\xAC";
  std::string euros255;
  for (std::size_t i = 0; i < kEventFieldChars; ++i) euros255 += "\xE2\x82\xAC";
  // A field of exactly the limit is held whole, with no marker.
  const std::string exactly(kEventFieldChars, 'h');
  std::istringstream in(Line("t", exactly, "N/A", "N/A", euros, "Host is alive") +
                        Line("t", "h", "N/A", "N/A", std::string(10 << 20, 'd'), "Service OK"));
  const EventFileContents read = ReadEvents(in);
  ASSERT_EQ(read.rows.size(), 2u);
  EXPECT_EQ(read.rows[0].fields[1], exactly) << "a field of the limit is held whole";
  EXPECT_EQ(read.rows[0].fields[4], euros255 + "\xE2\x80\xA6");
  EXPECT_EQ(read.rows[1].fields[4], std::string(kEventFieldChars, 'd') + "\xE2\x80\xA6");
  EXPECT_EQ(read.rows[1].fields[5], "Service OK");
  EXPECT_TRUE(read.rows[1].good);
}

TEST(EventFile, AHugeLineTakesBoundedMemoryAndStillReadsWhole) {
  // A host of 3 MB: the reader keeps the line's start and its end only.
  const std::string host(3 << 20, 'h');
  // The banner and the blank line give no rows. The host of 3 << 20 = 3145728 bytes is cut like
  // any long field, while its later fields and the next line still parse.
  std::istringstream in("Kestrelon started at t\n\n" +
                        Line("1", host, "53", "UDP", "ns", "Service failed") +
                        Line("2", "after", "N/A", "N/A", "", "Host is alive"));
  const EventFileContents read = ReadEvents(in);
  ASSERT_EQ(read.rows.size(), 2u);
  EXPECT_EQ(read.rows[0].fields[1], std::string(kEventFieldChars, 'h') + "\xE2\x80\xA6");
  EXPECT_EQ(read.rows[0].fields[2], "53");
  EXPECT_EQ(read.rows[0].fields[4], "ns");
  EXPECT_EQ(read.rows[0].fields[5], "Service failed");
  EXPECT_EQ(read.rows[1].fields[1], "after");
}

TEST(EventFile, ALogLargerThanItsBudgetKeepsItsNewestResults) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += Line(std::to_string(i), "h", "N/A", "N/A", "", "Host is alive");
  std::istringstream whole(text);
  EXPECT_EQ(ReadEvents(whole).rows.size(), 1000u);

  std::istringstream in(text);
  // A budget of 100 rows' worth of EventRow plus 64 bytes each. How many rows fit depends on the
  // reader's accounting, so only the shape of the result is checked.
  const EventFileContents read = ReadEvents(in, 100 * (sizeof(EventRow) + 64));
  ASSERT_FALSE(read.rows.empty());
  ASSERT_LT(read.rows.size(), 1000u);
  // Kept rows are the newest and contiguous: if 900 were left out, the rows run from time "900" to
  // "999".
  EXPECT_EQ(read.olderRowsLeftOut + read.rows.size(), 1000u);
  EXPECT_EQ(read.rows.back().fields[0], "999");
  EXPECT_EQ(read.rows.front().fields[0], std::to_string(read.olderRowsLeftOut));
}

TEST(EventFile, AFileThatCannotBeOpenedReadsEmpty) {
  test::TempDir dir;
  // A path that cannot be opened gives no rows rather than an error.
  EXPECT_TRUE(ReadEventFile(dir.File("missing.log")).rows.empty());
  std::ofstream(dir.File("Kestrelon.dat")) << Line("t", "h", "N/A", "N/A", "", "Host is alive");
  EXPECT_EQ(ReadEventFile(dir.File("Kestrelon.dat")).rows.size(), 1u);
}

}  // namespace
}  // namespace kestrelon
