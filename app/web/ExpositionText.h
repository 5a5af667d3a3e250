#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrelon {

// One family of series: its name, help text and type ("gauge", "counter").
struct SeriesFamily {
  std::string_view name;
  std::string_view help;
  std::string_view type;
};

// Prometheus's text exposition format as prometheus-cpp's TextSerializer
// writes it: each family with its HELP and TYPE lines, in the order the
// families get their first line; label values escaped; values as printf's
// "%.16g", with "Nan", "+Inf" and "-Inf". Families are told apart by address,
// so each lives in one constant.
class ExpositionText {
 public:
  // labels: name="value" pairs joined by commas (AppendLabel), or empty; an
  // extra label name, when given, comes after them.
  void Line(const SeriesFamily& family, std::string_view labels, double value,
            std::string_view extraName = {}, std::string_view extraValue = {});
  // A histogram's lines: cumulative counts of observations at most each
  // bound ("le"), then "+Inf", "_sum" and "_count".
  void Histogram(const SeriesFamily& family, std::string_view labels, const double* bounds,
                 const double* cumulative, std::size_t size, double sum, double count);
  std::string Take();

  // Adds name="value" to a label text, with a comma before it when the text
  // has labels already.
  static void AppendLabel(std::string& labels, std::string_view name, std::string_view value);

 private:
  struct Lines {
    const SeriesFamily* family;
    std::string text;
  };
  std::string& LinesOf(const SeriesFamily& family);
  static void Sample(std::string& out, std::string_view name, std::string_view suffix,
                     std::string_view labels, double value, std::string_view extraName,
                     std::string_view extraValue);

  std::vector<Lines> families_;
};

}  // namespace kestrelon
