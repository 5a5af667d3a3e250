// Any file a user opens as an event log: the reader never gives a row that
// is not a result line of the file as the log writes them.
#include <optional>
#include <sstream>

#include "eventlog/EventFile.h"
#include "fuzz/FuzzChecks.h"
#include "fuzz/Require.h"

namespace kestrelon::fuzz {
namespace {

constexpr std::string_view kLabels[kEventFields] = {"Time:", "Host:", "Port:", "Protocol:",
                                                    "Description:", "Status:"};

bool IsGoodStatus(std::string_view status) {
  return status == "Host is alive" || status == "Service OK";
}

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
constexpr std::size_t kShownChars = 255;

// The start of a field the list cut: at least 255 characters, then "…".
std::optional<std::string_view> KeptOfCut(std::string_view field) {
  if (!field.ends_with(kEllipsis) || field.size() < kShownChars + kEllipsis.size())
    return std::nullopt;
  return field.substr(0, field.size() - kEllipsis.size());
}

// Whether line is the row as written from label i on: each label, one
// separator, its field, one separator before the next label. Readers have
// always taken the separators on trust, so any character passes for one; a
// cut field stands for its start and whatever follows it.
bool Matches(std::string_view line, const EventRow& row, int i = 0) {
  if (i == kEventFields) return line.empty();
  if (!line.starts_with(kLabels[i]) || line.size() <= kLabels[i].size()) return false;
  line.remove_prefix(kLabels[i].size() + 1);
  const auto restMatches = [&](std::string_view after) {
    if (i + 1 == kEventFields) return after.empty();
    return !after.empty() && Matches(after.substr(1), row, i + 1);
  };
  const std::string& field = row.fields[i];
  if (line.starts_with(field) && restMatches(line.substr(field.size()))) return true;
  const std::optional<std::string_view> kept = KeptOfCut(field);
  if (!kept || !line.starts_with(*kept)) return false;
  for (std::size_t end = kept->size() + 1; end <= line.size(); ++end)
    if (restMatches(line.substr(end))) return true;
  return false;
}

// The row is the end of a line of the text from a "Time:" on (readers have
// always looked for the label anywhere), with or without a CR before the LF.
bool IsLineOf(std::string_view text, const EventRow& row) {
  for (std::size_t begin = 0; begin <= text.size();) {
    const std::size_t end = std::min(text.find('\n', begin), text.size());
    const std::string_view line = text.substr(begin, end - begin);
    for (std::size_t at = line.find(kLabels[0]); at != std::string_view::npos;
         at = line.find(kLabels[0], at + 1)) {
      const std::string_view rest = line.substr(at);
      if (Matches(rest, row)) return true;
      if (rest.ends_with('\r') && Matches(rest.substr(0, rest.size() - 1), row)) return true;
    }
    begin = end + 1;
  }
  return false;
}

void RequireRowOf(std::string_view text, const EventRow& row) {
  for (const std::string& field : row.fields)
    Require(field.find('\n') == std::string::npos, "no field holds a line end", field);
  Require(row.good == IsGoodStatus(row.fields[5]), "good rows are those of good statuses",
          row.fields[5]);
  Require(IsLineOf(text, row), "a row is a line of the file", row.fields[0]);
}

}  // namespace

void CheckEventFile(std::string_view input) {
  std::size_t resultLines = 0;
  for (std::size_t begin = 0; begin < input.size();) {
    const std::size_t end = std::min(input.find('\n', begin), input.size() - 1) + 1;
    const std::string_view line = input.substr(begin, end - begin);
    if (line.find("Time:") != std::string_view::npos) ++resultLines;
    EventRow row;
    if (SplitEventLine(line, row)) RequireRowOf(line, row);
    begin = end;
  }
  std::istringstream file{std::string(input)};
  const std::vector<EventRow> rows = ReadEvents(file).rows;
  Require(rows.size() <= resultLines, "at most one row per line with \"Time:\"");
  for (const EventRow& row : rows) RequireRowOf(input, row);
}

}  // namespace kestrelon::fuzz
