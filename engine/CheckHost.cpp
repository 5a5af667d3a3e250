#include "engine/CheckHost.h"

#include <algorithm>
#include <asio/this_coro.hpp>
#include <new>
#include <optional>
#include <system_error>

#include "engine/AlertRun.h"
#include "engine/Alerts.h"
#include "engine/AsyncUi.h"
#include "engine/CheckRecording.h"
#include "engine/OwnLink.h"
#include "engine/ServiceCheck.h"
#include "platform/TimeText.h"

namespace kestrelon {
namespace {

asio::awaitable<void> ShowError(EngineContext& context, const char* text) {
  MessageBoxRequest request;
  request.text = text;
  co_await AwaitMessageBox(context.frame, co_await asio::this_coro::executor, request);
}

// While the own link is down the alarm icon is the link's.
int FailedIcon(const OwnLink& link) {
  return link.Down() ? IDI_OWN_LINK_DOWN : IDI_HOST_FAILED;
}

// The stop-sign beep and the alarm icon, after every unknown-host result
// while monitoring; a host whose alerts are held back keeps quiet.
asio::awaitable<void> AfterUnknownHost(EngineContext& context, OwnLink& link,
                                       std::uint64_t epoch, const HostRecord& host) {
  if (context.monitoring.load() != 1) co_return;
  const bool linkHolds = co_await link.AlertsMayGo(epoch);
  if (linkHolds && FailureHeldBack(context, host) == HoldBack::None)
    context.frame.MessageBeep();
  context.frame.SetTrayIcon(FailedIcon(link));
  context.frame.PostToDetails(WM_PROGRAM_STATUS, 0, 0);
}

// Did the check start or end the host's episode, or has it an alert due?
bool EpisodeHasNews(const HostTable& hosts, int position, const HostRecord& snapshot) {
  return hosts.Read([&](const HostTable::Records& records, int count) {
    if (!HoldsHost(records, count, position, snapshot.name)) return false;
    const SlowEpisode& now = records[static_cast<std::size_t>(position)].episode;
    return now.slow != snapshot.episode.slow || now.alertDue || now.normalDue;
  });
}

asio::awaitable<void> AfterResult(EngineContext& context, ProbeTools tools, int position,
                                  const CheckStart& start, std::uint64_t epoch, int result,
                                  const std::string& endTime) {
  if (context.monitoring.load() != 1) co_return;
  const SmtpOptions standard;  // named: GCC 12 mishandles a temporary kept over a co_await
  if (IsGoodStatus(result)) {
    if (AllHostsGood(context.hosts)) {
      context.frame.SetTrayIcon(IDI_MONITOR_RUNNING);
      context.frame.PostToDetails(WM_PROGRAM_STATUS, 0, 0);
    }
    co_await AfterRecovery(context, tools.resolver, position, start.snapshot, result, endTime,
                           standard);
    if (EpisodeHasNews(context.hosts, position, start.snapshot)) {
      const bool linkHolds = co_await tools.link.AlertsMayGo(epoch);
      co_await TellEpisode(context, tools.resolver, position, start.snapshot, result, endTime,
                           standard, OwnLinkHoldBack(!linkHolds));
    }
  } else if (IsFailureStatus(result)) {
    const bool linkHolds = co_await tools.link.AlertsMayGo(epoch);
    context.frame.SetTrayIcon(FailedIcon(tools.link));
    context.frame.PostToDetails(WM_PROGRAM_STATUS, 0, 0);
    co_await RaiseAlerts(context, tools.resolver, position, start.snapshot, result, endTime,
                         standard, OwnLinkHoldBack(!linkHolds));
  }
}

// A check cancelled by shutdown ends before it records anything.
asio::awaitable<void> EndIfCancelled() {
  const auto state = co_await asio::this_coro::cancellation_state;
  if (state.cancelled() != asio::cancellation_type::none)
    throw std::system_error(asio::error::operation_aborted);
}

struct ProbeOutcome {
  int result = NoAnswer;
  EchoRound round;
};

EchoService::Plan PlanOf(const HostRecord& host, std::chrono::milliseconds second) {
  EchoService::Plan plan;
  plan.count = std::clamp<std::uint32_t>(host.echoes, 1, kMaxEchoes);
  plan.spacing = std::chrono::milliseconds(std::max(host.echoSpacing, 0));
  plan.timeout = host.timeout * second;
  return plan;
}

// The echo attempts, each of the host's echoes, and, once one is answered,
// the service check.
asio::awaitable<ProbeOutcome> Probe(EchoService& echo, const HostRecord& host,
                                    asio::ip::address destination, std::size_t dataSize,
                                    std::chrono::milliseconds second) {
  const EchoService::Plan plan = PlanOf(host, second);
  const std::chrono::milliseconds timeout = plan.timeout;
  ProbeOutcome outcome;
  outcome.round.address = destination.to_string();
  for (std::uint32_t attempt = 0; attempt <= host.retries; ++attempt) {
    const auto rtts = co_await echo.Echoes(destination, dataSize, plan);
    outcome.round.rtts.insert(outcome.round.rtts.end(), rtts.begin(), rtts.end());
    if (std::ranges::none_of(rtts, [](const auto& rtt) { return rtt.has_value(); })) continue;
    outcome.result =
        host.verify == 1
            ? co_await CheckService(destination, host.port, host.protocol, timeout, second)
            : Alive;
    break;
  }
  co_return outcome;
}

// The check after BeginCheck; epoch: the own link's when it began.
asio::awaitable<void> RunCheck(EngineContext& context, ProbeTools tools, int position,
                               const CheckStart& start, std::uint64_t epoch) {
  const HostRecord& host = start.snapshot;
  context.frame.PostToDetails(WM_HOST_STATUS, position, Verifying);

  const std::optional<asio::ip::address> address =
      co_await tools.resolver.Resolve(host.name, host.addressFamily);
  if (!address) {
    const std::optional<int> at = RecordUnknownHost(context.hosts, position, start, FormatNow());
    if (!at) co_return;
    RecordInHistory(context.history, host, HostUnknown);
    context.frame.PostToDetails(WM_HOST_STATUS, *at, HostUnknown);
    co_await AfterUnknownHost(context, tools.link, epoch, host);
    co_return;
  }

  if (!tools.echo.Open(*address)) {
    co_await ShowError(context, kUnableToOpenPing);
    co_return;
  }
  // Stored sizes beyond the request buffer are cut to it.
  const auto dataSize = static_cast<std::size_t>(std::clamp(host.packetSize, 0, int(kMaxEchoData)));
  std::optional<ProbeOutcome> outcome;
  try {
    outcome = co_await Probe(tools.echo, host, *address, dataSize, context.probeSecond);
  } catch (const std::bad_alloc&) {
  }
  if (!outcome) {
    co_await ShowError(context, kUnableToAllocate);
    co_return;
  }
  co_await EndIfCancelled();
  const std::string endTime = FormatNow();

  const int result = outcome->result;
  // Where the host is now: a reload while it was checked may have moved it.
  const std::optional<int> at =
      RecordResult(context.hosts, context.log, position, start, result, endTime, outcome->round);
  if (!at) co_return;
  RecordInHistory(context.history, host, result, outcome->round.rtts);
  context.frame.PostToDetails(WM_HOST_STATUS, *at, result);
  co_await AfterResult(context, tools, *at, start, epoch, result, endTime);
}

}  // namespace

asio::awaitable<void> CheckHost(EngineContext& context, ProbeTools tools, int position) {
  const std::optional<CheckStart> start = BeginCheck(context.hosts, position, FormatNow());
  if (!start) co_return;
  const std::uint64_t epoch = tools.link.Epoch();
  try {
    co_await RunCheck(context, tools, position, *start, epoch);
  } catch (const std::system_error& error) {
    // Dropped before a sleep: the host shows what it showed before. At exit
    // it stays as it is.
    if (error.code() == asio::error::operation_aborted && tools.link.Asleep())
      if (const std::optional<int> at = AbandonCheck(context.hosts, position, *start))
        context.frame.PostToDetails(WM_HOST_STATUS, *at, start->previous);
    throw;
  }
}

}  // namespace kestrelon
