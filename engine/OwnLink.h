#pragma once

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/LinkSettings.h"
#include "engine/EchoService.h"
#include "engine/Engine.h"

namespace kestrelon {

// "Network connection lost" and "Network connection back after 12 min".
inline constexpr const char* kLinkLostNotice = "Network connection lost";
std::string LinkBackNotice(std::int64_t downSeconds);

// Watches this machine's own link: echoes to the targets of LinkSettings (the
// default routes' gateways without any), and the desktop's network service
// where there is one. While the link is down, or the machine sleeps or has
// just woken, host failures raise no alert. Engine thread only, except
// Published().
class OwnLink {
 public:
  enum class State { Unwatched, Up, Down, Asleep };

  OwnLink(asio::io_context& io, EchoService& echo, EngineContext& context);

  // Starts the watch; a changed setting applies from the next round.
  void Configure(LinkSettings settings);
  // The desktop's network service: false offline, nothing when it says nothing.
  void SetServiceOnline(std::optional<bool> online);
  // Before the machine sleeps; checks started before it raise no alert.
  void Sleep();
  // After it woke: checking resumes through context.resumeChecks once the
  // link answers, or after a bound.
  void Wake();
  void Stop();

  // Changes whenever the link goes down or comes back and at every sleep: a
  // check that began in another epoch spanned one of them.
  std::uint64_t Epoch() const { return epoch_; }
  bool Down() const { return state_ == State::Down; }
  bool Asleep() const { return state_ == State::Asleep; }
  // May a failure of a check that began in epoch raise alerts? Waits for a
  // round of the watch that starts after the call.
  asio::awaitable<bool> AlertsMayGo(std::uint64_t epoch);
  // The state for other threads (metrics, the tray).
  static State Published(const std::atomic<int>& published) {
    return static_cast<State>(published.load());
  }
  const std::atomic<int>& PublishedState() const { return published_; }

 private:
  struct Waiter;
  asio::awaitable<void> Watch();
  asio::awaitable<std::optional<bool>> Round();
  asio::awaitable<std::optional<bool>> Answers(const std::string& target);
  std::vector<std::string> Targets();
  void Apply(std::optional<bool> answered);
  void Enter(State state);
  void RecordInHistory(State before, State state, std::int64_t now);
  void WakeWatch();
  void Release(std::vector<Waiter*>& waiters);

  asio::io_context& io_;
  EchoService& echo_;
  EngineContext& context_;
  LinkSettings settings_;
  bool running_ = false;
  bool stopped_ = false;
  State state_ = State::Unwatched;
  std::atomic<int> published_{static_cast<int>(State::Unwatched)};
  std::uint64_t epoch_ = 0;
  std::optional<bool> serviceOnline_;
  bool sawGateway_ = false;
  std::int64_t downSinceUtc_ = 0;
  std::optional<std::int64_t> lastAnsweredUtc_;
  bool notified_ = false;  // "lost" was shown for this outage
  std::optional<std::chrono::steady_clock::time_point> wakeBound_;
  asio::steady_timer pause_;
  std::vector<Waiter*> nextRound_;
  std::vector<Waiter*> thisRound_;
};

}  // namespace kestrelon
