#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/web/RecentHistory.h"

namespace kestrelon {

class MetricsCollector;

// A file of the status page as the endpoint sends it.
struct WebFile {
  std::string body;
  const char* type = "";
  bool gzipped = false;
};

// The read-only status page beside /metrics: "/" and its style and script,
// compiled into the program; "/api/v1/status", the control socket's status
// line; and "/api/v1/figures", each host's labels and history figures.
// Answered on the endpoint's thread from what is kept: the status line made
// at most once a second (the table copied under its lock), the history read
// from a read-only connection at most once a minute on a thread of its own,
// never on the monitor's or the engine's thread nor in a scrape's way.
class StatusPage {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // The status line is made at most once in this time, however many browsers ask.
  static constexpr auto kStatusKept = std::chrono::seconds(1);

  explicit StatusPage(const MetricsCollector& collector,
                      Clock clock = std::chrono::steady_clock::now);

  static bool Serves(std::string_view path);
  // gzip: the asker takes it (then the body is gzipped where that could be).
  WebFile Answer(std::string_view path, bool gzip = false);

  // What the page's answers carry besides their type: nothing from elsewhere,
  // no inline script or style, no guessing of types, no framing.
  static constexpr const char* kContentSecurityPolicy =
      "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
      "img-src 'self' data:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

 private:
  // A body made once, and gzipped once when first asked so.
  struct Kept {
    std::string plain;
    std::string packed;
  };
  static WebFile Send(Kept& kept, const char* type, bool gzip);
  Kept& Status();
  Kept& Figures();

  const MetricsCollector& collector_;
  Clock clock_;
  RecentHistory history_;
  Kept status_;
  std::optional<std::chrono::steady_clock::time_point> statusAt_;
  Kept figures_;  // written for the hosts of figuresOf_ after history's figuresReads_ reads
  std::optional<std::string> figuresOf_;  // none before the first
  std::uint64_t figuresReads_ = 0;
  std::map<std::string_view, Kept> assets_;
};

}  // namespace kestrelon
