#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "model/HostTable.h"
#include "model/LinkSettings.h"
#include "engine/FrameServices.h"
#include "engine/SmtpPasswords.h"
#include "eventlog/EventLog.h"
#include "history/CheckSink.h"
#include "platform/Journal.h"
#include "platform/TimeText.h"

namespace kestrelon {

// What a check shares with the main window, which owns all of it.
struct EngineContext {
  HostTable& hosts;
  EventLog& log;
  FrameServices& frame;
  std::atomic<int>& monitoring;      // 1 started, 0 stopped
  std::atomic<bool>& soundPlaying;   // a looping WAV alert may be playing
  CheckSink* history = nullptr;      // every recorded result, when history is kept
  // How long one second of a probe's waits lasts (the echo time-out, the
  // wait for a UDP answer); tests shorten it so that a wrong wait is cheap.
  std::chrono::milliseconds probeSecond{1000};
  // Where a mail that signs in finds its password; null: nowhere, so signing
  // in fails and says that no keyring is reachable.
  SmtpPasswords* passwords = nullptr;
  std::function<std::int64_t()> utcNow = UtcSeconds;  // injected by tests
  // On the engine thread: after a wake, the link answers (or the wait for it
  // ran out), so checking may start again.
  std::function<void()> resumeChecks = {};
  // Where alerts raised and how they went are told to the operator; null: nowhere.
  OperatorLog* notes = nullptr;
};

// Runs the checks: any number at once, none waiting for another or for the
// user-interface thread. Owns its event-loop thread.
class Engine {
 public:
  explicit Engine(EngineContext context);
  ~Engine();  // Shutdown()
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Starts one check of the host at position (0-based). Thread-safe, returns at once.
  void StartCheck(int position);
  // Cancels every check and waits for the engine thread; no check touches
  // the table, the log or the frame afterwards.
  void Shutdown();
  // Checks started and not yet ended (benchmarks and tests wait on it).
  int ChecksRunning() const;

  // Watches the own link as settings say; until the first call nothing is
  // watched. Thread-safe, as the calls below.
  void ConfigureLink(LinkSettings settings);
  // What the desktop's network service says: false offline, nothing unknown.
  void SetNetworkServiceOnline(std::optional<bool> online);
  // The machine goes to sleep: checks under way are dropped unrecorded, and
  // no check begun before raises an alert.
  void Sleep();
  // It woke: context.resumeChecks follows once the link answers.
  void Wake();
  // The own link's state (OwnLink::State) as last judged, for any thread.
  int LinkState() const;

  // Can this process open an ICMP echo socket of either kind? If not, why
  // tells the user what to change.
  static bool CanOpenIcmp(std::string* why);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kestrelon
