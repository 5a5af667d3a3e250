#include "eventlog/EventFile.h"

#include <fstream>
#include <iterator>


namespace kestrelon {
namespace {

struct Label {
  std::string_view text;
  std::size_t skip;  // label, colon and the blank after it
};

constexpr std::array<Label, kEventFields> kLabels = {{{"Time:", 6},
                                                      {"Host:", 6},
                                                      {"Port:", 6},
                                                      {"Protocol:", 10},
                                                      {"Description:", 13},
                                                      {"Status:", 8}}};

bool IsGoodStatusText(std::string_view status) {
  return status == "Host is alive" || status == "Service OK";
}

}  // namespace

bool SplitEventLine(std::string_view line, EventRow& row) {
  // Each field runs from after its label and one blank up to the blank before
  // the next label; the status up to the line feed. Every label is found by
  // its first occurrence, as the log's readers always have.
  std::array<std::size_t, kEventFields + 1> at{};
  for (int i = 0; i < kEventFields; ++i) {
    at[i] = line.find(kLabels[i].text);
    if (at[i] == std::string_view::npos) return false;
  }
  at[kEventFields] = line.find('\n');
  if (at[kEventFields] == std::string_view::npos) return false;

  for (int i = 0; i < kEventFields; ++i) {
    const std::size_t begin = at[i] + kLabels[i].skip;
    const std::size_t separator = i + 1 < kEventFields ? 1 : 0;
    if (at[i + 1] < begin + separator) return false;
    row.fields[i].assign(line.substr(begin, at[i + 1] - separator - begin));
  }
  row.good = IsGoodStatusText(row.fields[5]);
  return true;
}

std::vector<EventRow> ReadEventFile(const std::string& path) {
  std::vector<EventRow> rows;
  std::ifstream in(path, std::ios::binary);
  if (!in) return rows;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  std::string_view rest(text);
  EventRow row;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::size_t length = end == std::string_view::npos ? rest.size() : end + 1;
    if (SplitEventLine(rest.substr(0, length), row)) rows.push_back(std::move(row));
    rest.remove_prefix(length);
  }
  return rows;
}

}  // namespace kestrelon
