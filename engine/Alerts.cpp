/*
 * Each of the three alert entry points builds an AlertRun from its arguments and awaits one of its
 * methods: Run for a failure, Recover for a recovery, Episode for a slow episode. The run is a
 * local object, so it lasts only until that await ends. DurationText turns a count of seconds into
 * days, hours, minutes and seconds for outage messages.
 */
#include "engine/Alerts.h"

#include <utility>

#include "engine/AlertRun.h"

namespace kestrelon {

asio::awaitable<void> RaiseAlerts(EngineContext& context, Resolver& resolver, int position,
                                  const HostRecord& snapshot, int result,
                                  const std::string& endTime, const SmtpOptions& smtp,
                                  HoldBack found) {
  AlertRun run(context, resolver, position, snapshot, result, endTime, smtp, found);
  co_await run.Run();
}

asio::awaitable<void> AfterRecovery(EngineContext& context, Resolver& resolver, int position,
                                    const HostRecord& snapshot, int result,
                                    const std::string& endTime, const SmtpOptions& smtp) {
  AlertRun run(context, resolver, position, snapshot, result, endTime, smtp);
  co_await run.Recover();
}

asio::awaitable<void> TellEpisode(EngineContext& context, Resolver& resolver, int position,
                                  const HostRecord& snapshot, int result,
                                  const std::string& endTime, const SmtpOptions& smtp,
                                  HoldBack found) {
  AlertRun run(context, resolver, position, snapshot, result, endTime, smtp, found);
  co_await run.Episode();
}

std::string DurationText(std::int64_t seconds) {
  static constexpr std::pair<std::int64_t, const char*> kUnits[] = {
      {86400, "d"}, {3600, "h"}, {60, "min"}, {1, "s"}};
  std::string text;
  for (const auto& [size, unit] : kUnits) {
    // A unit is skipped when less than one of it is left. Seconds are the exception when nothing
    // has been written yet, so 0 gives "0 s" and 3600 gives "1 h" with no trailing "0 s".
    if (seconds < size && !(size == 1 && text.empty())) continue;
    if (!text.empty()) text += ' ';
    // Example: 3903 gives "1 h" with 303 left, then "5 min" with 3 left, then "3 s", for "1 h 5
    // min 3 s".
    text += std::to_string(seconds / size) + ' ' + unit;
    seconds %= size;
  }
  return text;
}

}  // namespace kestrelon
