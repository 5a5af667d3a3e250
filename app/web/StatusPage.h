#pragma once

#include <string>
#include <string_view>

#include "app/web/RecentHistory.h"

namespace kestrelon {

class MetricsCollector;

// A file of the status page as the endpoint sends it.
struct WebFile {
  std::string body;
  const char* type = "";
};

// The read-only status page beside /metrics: "/" and its style and script,
// compiled into the program; "/api/v1/status", the control socket's status
// line; and "/api/v1/figures", each host's labels and history figures.
// Answered on the endpoint's thread: the table is read under its lock as a
// scrape reads it, the history from a read-only connection at most once a
// minute, never on the monitor's or the engine's thread.
class StatusPage {
 public:
  explicit StatusPage(const MetricsCollector& collector);

  static bool Serves(std::string_view path);
  WebFile Answer(std::string_view path);

  // What the page's answers carry besides their type: nothing from elsewhere,
  // no inline script or style, no guessing of types, no framing.
  static constexpr const char* kContentSecurityPolicy =
      "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
      "img-src 'self' data:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

 private:
  std::string Figures();

  const MetricsCollector& collector_;
  RecentHistory history_;
};

}  // namespace kestrelon
