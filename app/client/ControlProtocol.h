#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "model/HostTable.h"
#include "model/Result.h"

namespace kestrelon {

// The control socket speaks one JSON object per line each way. Every line
// carries "version"; a reply has "ok" and, when false, "error".
inline constexpr int kControlVersion = 1;
// A longer request is refused and its connection closed.
inline constexpr std::size_t kMaxRequestBytes = 64 * 1024;

struct ControlRequest {
  // Show opens or raises the Details window; Quit ends the program as Exit does.
  enum class Kind { Status, Pause, Resume, Check, Reload, Watch, Show, Quit };
  Kind kind = Kind::Status;
  bool all = false;                // Pause, Resume, Check, Reload: every host
  std::vector<std::string> hosts;  // else these, each "NAME[:PORT]"; Reload: those changed
  std::int64_t until = 0;          // Pause: a UTC second or kPausedUntilResumed
};

// The request of one line, or why it is none.
Result<ControlRequest> ParseRequest(const std::string& line);
std::string RequestLine(const ControlRequest& request);

// Reply lines, each ending in a newline.
std::string OkLine(nlohmann::json fields = nlohmann::json::object());
std::string ErrorLine(const std::string& error);

// The positions of the hosts the request names (every host with "all"), in
// list order, or why not when a name is not in the list. Without ":PORT" a
// name stands for every entry of that name.
Result<std::vector<int>> TargetPositions(const HostTable::Records& records, int count,
                                         const ControlRequest& request);

// Does "NAME[:PORT]" stand for this host? Without ":PORT" every entry of that name.
bool IsTarget(const HostRecord& host, const std::string& target);

// One host as "status" lists it and "watch" names it; number is 1-based.
nlohmann::json HostJson(const HostRecord& host, int number, std::int64_t utcNow);

// The "status" reply: whether monitoring runs and every host in list order.
// The control socket and the web endpoint both send this line, so they cannot
// tell two stories.
std::string StatusLine(const HostTable& hosts, bool monitoring, std::int64_t utcNow);

}  // namespace kestrelon
