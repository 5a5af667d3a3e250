#include "engine/OwnLink.h"

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/use_awaitable.hpp>

#include "engine/Alerts.h"
#include "engine/CheckRecording.h"
#include "platform/DefaultRoutes.h"

namespace kestrelon {
namespace {

constexpr auto kNoThrow = asio::experimental::as_tuple(asio::use_awaitable);
// In probe seconds: rounds while up, while down or just woken, the echo's
// wait, and how long a wake waits for the link before checking anyway.
constexpr int kUpPeriod = 10;
constexpr int kDownPeriod = 2;
constexpr int kWakingPeriod = 1;
constexpr int kEchoTimeout = 2;
constexpr int kAttempts = 2;
constexpr int kWakeBound = 60;
constexpr std::size_t kLinkEchoBytes = 32;
// In seconds: how old the last answer may be to start a down period.
constexpr std::int64_t kRecentAnswer = 60;

bool Out(OwnLink::State state) {
  return state == OwnLink::State::Down || state == OwnLink::State::Asleep;
}

}  // namespace

// A failure's wait for the next round of the watch.
struct OwnLink::Waiter {
  explicit Waiter(asio::io_context& io) : timer(io, asio::steady_timer::time_point::max()) {}
  asio::steady_timer timer;
};

std::string LinkBackNotice(std::int64_t downSeconds) {
  // Whole minutes from one minute on: the seconds of an outage tell nothing.
  const std::int64_t shown = downSeconds >= 60 ? downSeconds / 60 * 60 : std::max<std::int64_t>(0, downSeconds);
  return "Network connection back after " + DurationText(shown);
}

OwnLink::OwnLink(asio::io_context& io, EchoService& echo, EngineContext& context)
    : io_(io), echo_(echo), context_(context), pause_(io) {}

void OwnLink::Configure(LinkSettings settings) {
  settings_ = std::move(settings);
  if (!settings_.check && state_ != State::Asleep) Enter(State::Unwatched);
  if (!std::exchange(running_, true)) asio::co_spawn(io_, Watch(), asio::detached);
  else WakeWatch();
}

void OwnLink::SetServiceOnline(std::optional<bool> online) {
  if (serviceOnline_ == online) return;
  serviceOnline_ = online;
  WakeWatch();
}

void OwnLink::Sleep() {
  ++epoch_;
  wakeBound_.reset();
  Enter(State::Asleep);
  Release(nextRound_);
  Release(thisRound_);
}

void OwnLink::Wake() {
  if (state_ != State::Asleep) return;
  wakeBound_ = std::chrono::steady_clock::now() + kWakeBound * context_.probeSecond;
  if (!running_) {
    Apply(std::nullopt);
    return;
  }
  WakeWatch();
}

void OwnLink::Stop() {
  stopped_ = true;
  pause_.cancel();
  Release(nextRound_);
  Release(thisRound_);
}

asio::awaitable<bool> OwnLink::AlertsMayGo(std::uint64_t epoch) {
  if (Out(state_)) co_return false;
  if (!running_ || !settings_.check || stopped_) co_return epoch == epoch_;
  Waiter waiter(io_);
  nextRound_.push_back(&waiter);
  struct Leave {
    OwnLink& link;
    Waiter* waiter;
    ~Leave() {
      for (auto* list : {&link.nextRound_, &link.thisRound_})
        list->erase(std::remove(list->begin(), list->end(), waiter), list->end());
    }
  } leave{*this, &waiter};
  WakeWatch();
  auto [error] = co_await waiter.timer.async_wait(kNoThrow);
  (void)error;
  // A check cancelled meanwhile ends here, as anywhere else.
  const auto cancelled = co_await asio::this_coro::cancellation_state;
  if (cancelled.cancelled() != asio::cancellation_type::none)
    throw std::system_error(asio::error::operation_aborted);
  co_return epoch == epoch_ && !Out(state_);
}

void OwnLink::WakeWatch() { pause_.cancel(); }

void OwnLink::Release(std::vector<Waiter*>& waiters) {
  for (Waiter* waiter : waiters) waiter->timer.cancel();
  waiters.clear();
}

asio::awaitable<void> OwnLink::Watch() {
  // The first round at once: the link's state is known from the start.
  for (bool first = true; !stopped_; first = false) {
    if (!first && nextRound_.empty()) {
      const int period = state_ == State::Down     ? kDownPeriod
                         : state_ == State::Asleep ? kWakingPeriod
                                                   : kUpPeriod;
      pause_.expires_after(period * context_.probeSecond);
      co_await pause_.async_wait(kNoThrow);
      if (stopped_) break;
    }
    if (state_ == State::Asleep && !wakeBound_) continue;
    thisRound_.swap(nextRound_);
    const std::optional<bool> answered = co_await Round();
    if (stopped_) break;
    Apply(answered);
    Release(thisRound_);
  }
  Release(nextRound_);
  Release(thisRound_);
}

std::vector<std::string> OwnLink::Targets() {
  if (!settings_.targets.empty()) return settings_.targets;
  std::vector<std::string> gateways = DefaultGateways();
  sawGateway_ = sawGateway_ || !gateways.empty();
  return gateways;
}

// True when a target answered, false when none did or the desktop's network
// service says offline, nothing when there is nothing to judge by.
asio::awaitable<std::optional<bool>> OwnLink::Round() {
  if (!settings_.check) co_return std::nullopt;
  if (serviceOnline_ == false) co_return false;
  const std::vector<std::string> targets = Targets();
  // A machine that had a gateway and has none lost its link; one that never
  // had any (a host-only network) has nothing to watch.
  if (targets.empty()) co_return sawGateway_ ? std::optional<bool>(false) : std::nullopt;
  std::optional<bool> answered;
  for (const std::string& target : targets) {
    const std::optional<bool> one = co_await Answers(target);
    if (one == true) co_return true;
    if (one) answered = false;
  }
  co_return answered;
}

asio::awaitable<std::optional<bool>> OwnLink::Answers(const std::string& target) {
  std::error_code error;
  const asio::ip::address address = asio::ip::make_address(target, error);
  if (error || !echo_.Open(address)) co_return std::nullopt;
  // One echo at a time: a second goes only when the first got no answer.
  const EchoService::Plan plan{1, {}, kEchoTimeout * context_.probeSecond};
  for (int attempt = 0; attempt < kAttempts && !stopped_; ++attempt) {
    const std::vector<std::optional<EchoService::Rtt>> rtts =
        co_await echo_.Echoes(address, kLinkEchoBytes, plan);
    if (rtts.front()) co_return true;
  }
  co_return false;
}

void OwnLink::RecordInHistory(State before, State state, std::int64_t now) {
  // History keeps the time judged down, not the sleep after it. The checks
  // that failed before the round that found it down failed by it too: the
  // period starts with the last round that answered, if that was recent.
  if (!context_.history || (before == State::Down) == (state == State::Down)) return;
  const bool down = state == State::Down;
  const bool recent = lastAnsweredUtc_ && now - *lastAnsweredUtc_ <= kRecentAnswer;
  context_.history->RecordOwnLink(down, down && recent ? *lastAnsweredUtc_ : now);
}

void OwnLink::Apply(std::optional<bool> answered) {
  if (answered == true) lastAnsweredUtc_ = context_.utcNow();
  const State judged = !answered ? State::Unwatched : *answered ? State::Up : State::Down;
  if (state_ == State::Asleep) {
    if (!wakeBound_) return;
    // Just woken: a link still coming up is no outage until the bound.
    if (judged == State::Down && std::chrono::steady_clock::now() < *wakeBound_) return;
    wakeBound_.reset();
    Enter(judged);
    if (context_.resumeChecks) context_.resumeChecks();
    return;
  }
  Enter(judged);
}

void OwnLink::Enter(State state) {
  if (state == state_) return;
  const State before = state_;
  if (Out(before) != Out(state)) ++epoch_;
  state_ = state;
  published_ = static_cast<int>(state);
  const std::int64_t now = context_.utcNow();
  RecordInHistory(before, state, now);
  if (state == State::Down && !notified_) {
    notified_ = true;
    downSinceUtc_ = now;
    context_.frame.ShowNotification(
        {-1, "", kLinkLostNotice, "Alerts of hosts wait until it is back.", true});
    context_.frame.SetTrayIcon(IDI_OWN_LINK_DOWN);
  } else if (!Out(state) && notified_) {
    notified_ = false;
    const std::int64_t down = std::max<std::int64_t>(0, now - downSinceUtc_);
    context_.frame.ShowNotification({-1, "", LinkBackNotice(down), "", false});
    if (context_.monitoring.load() == 1)
      context_.frame.SetTrayIcon(AllHostsGood(context_.hosts) ? IDI_MONITOR_RUNNING
                                                              : IDI_HOST_FAILED);
  }
}

}  // namespace kestrelon
