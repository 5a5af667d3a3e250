// A result line as the log writes it, read back as the Events list reads
// it: one result is one line and gives back the six fields it was made of.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "eventlog/EventFile.h"
#include "eventlog/EventLog.h"
#include "fuzz/FuzzChecks.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/Require.h"
#include "fuzz/ScratchFile.h"
#include "model/HostRecord.h"

namespace kestrelon::fuzz {
namespace {

// A time as the user's locale may write it: digits, separators, blanks and
// the letters of AM/PM or a month.
std::string TimeText(FuzzInput& in) {
  static constexpr std::string_view kChars = "0123456789/:.- APMapmDecJan,";
  std::string time;
  for (std::size_t n = 1 + in.Pick(30); n > 0; --n) time += kChars[in.Pick(kChars.size())];
  return time;
}

// A host name as the host dialog leaves it: one word.
std::string HostName(FuzzInput& in) {
  std::string name = in.Text(200);
  std::erase_if(name, [](char c) { return c == ' ' || c == '\n' || c == '\r'; });
  return name;
}

std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The writer keeps a result on one line: line breaks become blanks.
std::string Blanked(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

// A field reads back whole, or, when it is longer than the list shows, as
// its first 255 characters or more and "…".
bool ReadsBackAs(std::string_view read, std::string_view written) {
  constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
  if (read == written) return true;
  if (!read.ends_with(kEllipsis)) return false;
  const std::string_view kept = read.substr(0, read.size() - kEllipsis.size());
  return kept.size() >= 255 && kept.size() < written.size() && written.starts_with(kept);
}

const char* const kLoggedStatuses[] = {"Host is alive", "No answer from host", "Service OK",
                                       "Service failed"};
constexpr int kLoggedCodes[] = {1, 3, 4, 5};

}  // namespace

void CheckEventLog(std::string_view input) {
  FuzzInput in(input);
  const std::string time = TimeText(in);
  const std::string host = HostName(in);
  const bool verify = in.Bool();
  const std::string port = verify ? std::to_string(in.Int32() & 0xFFFF) : "N/A";
  const std::string protocol = verify ? (in.Bool() ? "UDP" : "TCP") : "N/A";
  const std::size_t status = in.Pick(4);
  const std::string description = in.Rest();

  const std::string path = ScratchFile("Kestrelon.dat");
  std::filesystem::remove(path);
  EventLog log(path);
  log.WriteEventLine(time, host, port, protocol, description, kLoggedCodes[status]);

  const std::string written = FileText(path);
  Require(written.find('\n') == written.size() - 1, "one result is one line", written);
  const std::vector<EventRow> rows = ReadEventFile(path).rows;
  Require(rows.size() == 1, "the line reads back as one row", written);
  const std::array<std::string, kEventFields> expected = {
      time, host, port, protocol, Blanked(description), kLoggedStatuses[status]};
  for (int i = 0; i < kEventFields; ++i)
    Require(ReadsBackAs(rows[0].fields[i], expected[i]), "each field reads back as written",
            written);
  Require(rows[0].good == (status == 0 || status == 2), "good lines are told from bad", written);
}

}  // namespace kestrelon::fuzz
