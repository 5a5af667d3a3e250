#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "model/AlertKinds.h"
#include "model/HostRecord.h"
#include "engine/AlertEvent.h"
#include "engine/Engine.h"
#include "engine/HoldBack.h"
#include "engine/Resolver.h"
#include "engine/SmtpClient.h"
#include "platform/Journal.h"

namespace kestrelon {

struct KindSender;

// One check's alerts or recovery notices, all from the snapshot taken when
// the check started, with the host's labels filled into the texts typed for
// its alerts. The senders (AlertSenders.h) raise a kind through it; the
// operator is told of each alert raised and how each send went.
class AlertRun {
 public:
  AlertRun(EngineContext& context, Resolver& resolver, int position, const HostRecord& snapshot,
           int result, const std::string& endTime, const SmtpOptions& smtp,
           HoldBack found = HoldBack::None)
      : context_(context), resolver_(resolver), position_(position),
        labeled_(WithLabelsFilled(snapshot)), host_(labeled_ ? *labeled_ : snapshot),
        result_(result), endTime_(endTime), smtp_(smtp), found_(found) {}

  // A failure: counts it and raises each kind that comes due, in the
  // senders' order, unless the host's alerts are held back, by its own
  // settings or as found, the own link's, by the check.
  asio::awaitable<void> Run();
  // A good result: ends the outage and sends the notices Alerts.h describes.
  asio::awaitable<void> Recover();
  // A good result of a host watched for slow episodes: tells the operator
  // of a change and raises what its episode has due (Alerts.h).
  asio::awaitable<void> Episode();

  // For the senders.
  EngineContext& Context() { return context_; }
  Resolver& Resolve() { return resolver_; }
  const asio::any_io_executor& Executor() const { return executor_; }
  int Position() const { return position_; }
  const HostRecord& Snapshot() const { return host_; }
  int Result() const { return result_; }
  const std::string& EndTime() const { return endTime_; }
  const SmtpOptions& Smtp() const { return smtp_; }

  // One more alert of the kind given (the snapshot's count + 1), and for a
  // kind that sends recovery notices, that it alerted in this outage.
  void CountRaised(const AlertKind& kind);
  // The user's error box; while a kind is being sent, the operator reads
  // that its send failed and why.
  asio::awaitable<void> ShowError(const char* text);
  // The same box for a fault after the send went through (a mail accepted,
  // then its goodbye refused): the operator still reads it as sent.
  asio::awaitable<void> ShowErrorBox(const char* text);

  // The standard text of the message box and the notification.
  std::string StandardMessage() const;
  // "Time: ...\nHost: ...\n[Port: ...\n]Status: ..."
  std::string StatusLines(const char* lineBreak) const;
  // What a recovery notice says after intro.
  std::string RecoveryBody(const std::string& intro, const Outage& outage) const;
  // "Slow (median 182 ms, loss 20 %)" of this check, or "Back to normal".
  std::string EpisodeSummary(bool slow);
  // What an episode's notification, mail and push say after intro.
  std::string EpisodeBody(const std::string& intro, const std::string& summary) const;
  // "web [port 80]": the port part follows the port alone.
  std::string NameAndPort() const;
  // The snapshot's texts with the echo figures this check left in the record.
  AlertEvent Event(const char* event, const std::string& since);

 private:
  using Firing = std::array<bool, kAlertKindCount>;
  Firing Decide(std::uint32_t failures);
  template <class F>
  void EditOwnRecord(F&& edit);
  void WriteCounter(std::uint32_t AlertCounters::*counter, std::uint32_t value);
  void NoteOutage();
  void NoteEpisode(bool slow);
  asio::awaitable<void> SendEpisode(bool slow, std::uint32_t kinds);
  // Around one sender's raise or recover: a send that told no failure is
  // told as its success word, if it has one.
  // what: "alert", "recovery notice", "slow alert", "back to normal notice".
  void BeginSending(const KindSender& sender, const char* what);
  void EndSending();
  void Tell(const KindSender& sender, NotePriority priority, const char* outcome,
            const std::string& what);

  static std::optional<HostRecord> WithLabelsFilled(const HostRecord& snapshot);

  EngineContext& context_;
  Resolver& resolver_;
  const int position_;
  const std::optional<HostRecord> labeled_;  // only for a host with labels
  const HostRecord& host_;
  const int result_;
  const std::string& endTime_;
  const SmtpOptions smtp_;
  const HoldBack found_;
  asio::any_io_executor executor_;
  const KindSender* sending_ = nullptr;
  const char* sendingWhat_ = "alert";
  bool sendFailed_ = false;
};

// Why a failure of host raises nothing now: its pause, else its parent's
// failure; None when its alerts go.
HoldBack FailureHeldBack(const EngineContext& context, const HostRecord& host);

// Does the reason hold back a recovery notice too? A parent holds back only
// new alerts: a child that alerted tells of its recovery.
bool HoldsRecovery(HoldBack reason);

inline constexpr const char* kMailIntro =
    "This is an e-mail sent automatically by Kestrelon while verifying the network "
    "connectivity.\n\n";
inline constexpr const char* kMessageIntro =
    "This is a message sent automatically by Kestrelon while verifying the network "
    "connectivity.\n\n";

}  // namespace kestrelon
