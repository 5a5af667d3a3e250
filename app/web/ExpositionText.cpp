/*
 * Builds Prometheus text exposition one family at a time. Each family gets its own buffer, which
 * starts with its HELP and TYPE header on first use, and samples append to that buffer. Take joins
 * the buffers in first-use order and empties them, so the next exposition starts fresh.
 */
#include "app/web/ExpositionText.h"

#include <charconv>
#include <cmath>

namespace kestrelon {
namespace {

void AppendEscaped(std::string& out, std::string_view value) {
  for (const char c : value) {
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    // A backslash or a double quote gets a backslash in front of it, and a newline becomes the two
    // characters \n. Every other byte passes unchanged; for example, a"b becomes a\"b.
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
}

void AppendValue(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "Nan";
  } else if (std::isinf(value)) {
    out += value < 0 ? "-Inf" : "+Inf";
  } else {
    char digits[32];
    // General format with 16 significant digits: 0.1 gives "0.1" and 1e20 gives "1e+20". 32 bytes
    // hold the longest such text.
    const auto end = std::to_chars(digits, digits + sizeof digits, value,
                                   std::chars_format::general, 16).ptr;
    out.append(digits, end);
  }
}

}  // namespace

void ExpositionText::AppendLabel(std::string& labels, std::string_view name,
                                 std::string_view value) {
  if (!labels.empty()) labels += ',';
  labels += name;
  labels += "=\"";
  AppendEscaped(labels, value);
  labels += '"';
}

std::string& ExpositionText::LinesOf(const SeriesFamily& family) {
  // Families are matched by address, not by name, so every line of a family must come from the
  // same SeriesFamily object.
  for (Lines& lines : families_)
    if (lines.family == &family) return lines.text;
  std::string header;
  header.append("# HELP ").append(family.name).append(" ").append(family.help);
  header.append("\n# TYPE ").append(family.name).append(" ").append(family.type).append("\n");
  return families_.emplace_back(Lines{&family, std::move(header)}).text;
}

void ExpositionText::Line(const SeriesFamily& family, std::string_view labels, double value,
                          std::string_view extraName, std::string_view extraValue) {
  Sample(LinesOf(family), family.name, {}, labels, value, extraName, extraValue);
}

void ExpositionText::Histogram(const SeriesFamily& family, std::string_view labels,
                               const double* bounds, const double* cumulative, std::size_t size,
                               double sum, double count) {
  std::string& out = LinesOf(family);
  std::string bound;
  for (std::size_t i = 0; i < size; ++i) {
    bound.clear();
    AppendValue(bound, bounds[i]);
    // Each bound is formatted like a value; for example, 0.005 gives le="0.005".
    Sample(out, family.name, "_bucket", labels, cumulative[i], "le", bound);
  }
  // The +Inf bucket carries the total count, so it includes observations above the last bound.
  Sample(out, family.name, "_bucket", labels, count, "le", "+Inf");
  Sample(out, family.name, "_sum", labels, sum, {}, {});
  Sample(out, family.name, "_count", labels, count, {}, {});
}

void ExpositionText::Sample(std::string& out, std::string_view name, std::string_view suffix,
                            std::string_view labels, double value, std::string_view extraName,
                            std::string_view extraValue) {
  out += name;
  out += suffix;
  // Braces appear only when there is a label. For example, name foo with labels host="a" and extra
  // label le 0.1 gives foo_bucket{host="a",le="0.1"} 3.
  if (!labels.empty() || !extraName.empty()) {
    out += '{';
    out += labels;
    if (!extraName.empty()) {
      if (!labels.empty()) out += ',';
      out.append(extraName).append("=\"");
      AppendEscaped(out, extraValue);
      out += '"';
    }
    out += '}';
  }
  out += ' ';
  AppendValue(out, value);
  out += '\n';
}

std::string ExpositionText::Take() {
  std::size_t size = 0;
  for (const Lines& lines : families_) size += lines.text.size();
  std::string all;
  all.reserve(size);
  for (const Lines& lines : families_) all += lines.text;
  // The buffers are cleared, so a later Take starts again with headers.
  families_.clear();
  return all;
}

}  // namespace kestrelon
