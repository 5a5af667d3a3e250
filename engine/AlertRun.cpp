/*
 * Carries out one check's alert work against a snapshot of the host: Run counts a failure, records
 * the outage start and raises each kind that comes due; Recover closes the outage and sends or
 * withdraws notices; Episode tells of slow or normal changes. Every write to the live record goes
 * through EditOwnRecord. BeginSending and EndSending bracket each sender's call, so that Tell and
 * ShowError can attribute operator notes to that kind. host_ and endTime_ are references, so a
 * snapshot without labels and the end time must outlive the run.
 */
#include "engine/AlertRun.h"

#include <algorithm>
#include <cctype>
#include <asio/this_coro.hpp>
#include <string_view>
#include <utility>

#include "engine/AlertDue.h"
#include "engine/Alerts.h"
#include "engine/AlertSenders.h"
#include "engine/AsyncUi.h"
#include "model/HostsFile.h"

namespace kestrelon {

// The host's own pause wins; its parent is consulted only when no pause applies.
HoldBack FailureHeldBack(const EngineContext& context, const HostRecord& host) {
  if (const HoldBack paused = AlertsHeldBack(host, context.utcNow()); paused != HoldBack::None)
    return paused;
  return ParentHoldBack(context.hosts, host);
}

bool HoldsRecovery(HoldBack reason) {
  return reason != HoldBack::None && reason != HoldBack::Parent;
}

asio::awaitable<void> AlertRun::Run() {
  // Kept because senders pass Executor() to the frame calls they await.
  executor_ = co_await asio::this_coro::executor;
  // The failure number comes from the snapshot: a snapshot with 4 failures writes 5, and every
  // kind is then decided against 5.
  const std::uint32_t n = host_.counters.failures + 1;
  WriteCounter(&AlertCounters::failures, n);
  // The count and outage start are written even when alerts are held back, so a later recovery
  // still knows when the host went down.
  NoteOutage();
  // Either hold-back ends the run before Decide, so no due point moves and the next failure that
  // is not held back fires.
  if (found_ != HoldBack::None || FailureHeldBack(context_, host_) != HoldBack::None) co_return;
  const Firing firing = Decide(n);
  // All told first: a message box further on may wait for the user a long time.
  for (const KindSender& sender : KindSenders())
    if (firing[static_cast<std::size_t>(sender.kind)])
      Tell(sender, NotePriority::Warning, "raised", "raised");
  // Each firing kind is bracketed, so a ShowError during its raise is noted as that kind's failure
  // and EndSending notes success otherwise.
  for (const KindSender& sender : KindSenders()) {
    if (!firing[static_cast<std::size_t>(sender.kind)]) continue;
    BeginSending(sender, "alert");
    co_await sender.raise(*this);
    EndSending();
  }
}

// A good result ends the outage; a host that alerted during it sends its
// recovery notices, and one that counts in a row starts counting again.
asio::awaitable<void> AlertRun::Recover() {
  executor_ = co_await asio::this_coro::executor;
  Outage outage;
  EditOwnRecord([&](HostRecord& record) {
    // The outage is taken and cleared in one edit, so a second good result finds it empty and
    // sends nothing; if the position no longer holds this host, outage stays empty too.
    outage = std::exchange(record.outage, {});
    // Resets failures, given counts and due points, so the schedule starts again from failure 1.
    if (host_.recovery.countInARow) record.counters = {};
  });
  const bool notice = host_.recovery.notifyRecovery && !outage.downSince.empty() &&
                      !HoldsRecovery(FailureHeldBack(context_, host_));
  for (const KindSender& sender : KindSenders()) {
    const std::uint32_t bit = KindOf(sender.kind).recoveryBit;
    // Only kinds whose recovery bit CountRaised set during this outage get a notice or withdrawal.
    if (bit == 0 || (outage.alertedKinds & bit) == 0) continue;
    if (notice && sender.recover) {
      BeginSending(sender, "recovery notice");
      co_await sender.recover(*this, outage);
      EndSending();
    }
    // Without a notice, a kind that can withdraw removes what it showed, since the failure it
    // reported is over.
    if (!notice && sender.withdraw) sender.withdraw(*this);
  }
}

// The episode's alert waits for a check that no hold-back keeps; its end
// is told by the kinds that told of it, unless a pause holds that back too.
asio::awaitable<void> AlertRun::Episode() {
  executor_ = co_await asio::this_coro::executor;
  SlowEpisode episode;
  // Read from the live record; comparing its slow flag with the snapshot's shows whether this
  // check changed it, and only then is the operator told.
  EditOwnRecord([&](HostRecord& record) { episode = record.episode; });
  if (episode.slow != host_.episode.slow) NoteEpisode(episode.slow);
  const HoldBack held = found_ != HoldBack::None ? found_ : FailureHeldBack(context_, host_);
  // A held-back alert stays due, since alertDue is cleared only when it goes, so the next unheld
  // check raises it.
  if (episode.alertDue && held == HoldBack::None) {
    // Kinds are chosen as they are now, one bit per kind index; these bits later decide who is
    // told the episode ended.
    std::uint32_t kinds = 0;
    for (const AlertKind& kind : AlertKinds())
      if (kind.tellsEpisodes && kind.IsOn(host_)) kinds |= 1u << kind.Index();
    EditOwnRecord([&](HostRecord& record) {
      record.episode.alertDue = false;
      record.episode.alertedKinds = kinds;
      // alerts counts only episodes that some kind told of.
      if (kinds != 0) ++record.episode.alerts;
    });
    co_await SendEpisode(true, kinds);
  } else if (episode.normalDue) {
    // Cleared before sending, while the copy in episode still says whom to tell, so a later check
    // does not tell the end again.
    EditOwnRecord([](HostRecord& record) {
      record.episode.normalDue = false;
      record.episode.alertedKinds = 0;
    });
    // As a recovery notice: the own link, which answered, holds none back;
    // held back, what told of the episode goes, as it is no longer true.
    if (!HoldsRecovery(FailureHeldBack(context_, host_)))
      co_await SendEpisode(false, episode.alertedKinds);
    else
      for (const KindSender& sender : KindSenders())
        if ((episode.alertedKinds & (1u << static_cast<unsigned>(sender.kind))) && sender.withdraw)
          sender.withdraw(*this);
  }
}

asio::awaitable<void> AlertRun::SendEpisode(bool slow, std::uint32_t kinds) {
  for (const KindSender& sender : KindSenders()) {
    // With kinds 0b10, only the sender whose kind value is 1 runs, and only if it has an episode
    // handler.
    if ((kinds & (1u << static_cast<unsigned>(sender.kind))) == 0 || !sender.episode) continue;
    BeginSending(sender, slow ? "slow alert" : "back to normal notice");
    // Only a slow alert is announced as raised beforehand; a back-to-normal notice shows only
    // through EndSending's success word.
    if (slow) Tell(sender, NotePriority::Warning, "raised", "raised");
    co_await sender.episode(*this, slow);
    EndSending();
  }
}

// "web [port 80]: slow (median 182 ms, loss 20 %)", "web: back to normal".
void AlertRun::NoteEpisode(bool slow) {
  if (!context_.notes) return;
  std::string summary = EpisodeSummary(slow);
  // The summary begins capitalised ("Slow ...", "Back to normal") and is lower-cased to follow
  // "web: ".
  summary[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(summary[0])));
  OperatorNote note;
  note.priority = slow ? NotePriority::Warning : NotePriority::Notice;
  note.message = NameAndPort() + ": " + summary;
  note.host = host_.name;
  note.status = StatusText(result_);
  note.fields = {{"EPISODE", slow ? "slow" : "normal"}};
  context_.notes->Note(note);
}

// Only while the position still holds this host: after a removal it may
// hold another one.
template <class F>
void AlertRun::EditOwnRecord(F&& edit) {
  // When the position no longer holds this name the edit is dropped silently, so a caller's
  // variable keeps its initial value.
  context_.hosts.Edit([&](HostTable::Records& records, int count) {
    if (HoldsHost(records, count, position_, host_.name)) edit(records[position_]);
  });
}

// Every kind decides from the snapshot before any alert runs; a kind that
// fires comes due next from this failure on.
AlertRun::Firing AlertRun::Decide(std::uint32_t n) {
  Firing firing{};
  for (const AlertKind& kind : AlertKinds()) {
    // With first after 3 and every 5, failures 3, 8 and 13 fire, writing due points 8, 13 and 18,
    // until the given count reaches alerts.
    const AlertSchedule& schedule = kind.ScheduleOf(host_);
    const bool fires = AlertFires(host_.*kind.on, host_.counters.*kind.given, schedule,
                                  host_.counters.*kind.due, n);
    firing[kind.Index()] = fires;
    if (fires) WriteCounter(kind.due, DueAfter(schedule, n));
  }
  return firing;
}

// Counters are written as snapshot + 1.
void AlertRun::WriteCounter(std::uint32_t AlertCounters::*counter, std::uint32_t value) {
  EditOwnRecord([&](HostRecord& record) { record.counters.*counter = value; });
}

void AlertRun::CountRaised(const AlertKind& kind) {
  // Run raises each firing kind once, so the snapshot's count + 1 is the new count.
  WriteCounter(kind.given, host_.counters.*kind.given + 1);
  if (kind.recoveryBit == 0) return;
  // This bit is what Recover later looks for to choose the kinds that send a notice or withdraw.
  EditOwnRecord([&](HostRecord& record) { record.outage.alertedKinds |= kind.recoveryBit; });
}

void AlertRun::NoteOutage() {
  EditOwnRecord([&](HostRecord& record) {
    Outage& outage = record.outage;
    // Only the outage's first failure sets the start; later failures keep it.
    if (!outage.downSince.empty()) return;
    outage.downSince = endTime_;
    // Kept beside the text so that RecoveryBody can work out how long the host was down.
    outage.downSinceUtc = context_.utcNow();
  });
}

std::optional<HostRecord> AlertRun::WithLabelsFilled(const HostRecord& snapshot) {
  // Without labels no copy is made and host_ refers to the caller's snapshot.
  if (snapshot.labels.empty()) return std::nullopt;
  HostRecord host = snapshot;
  FillLabels(host);
  return host;
}

void AlertRun::BeginSending(const KindSender& sender, const char* what) {
  sending_ = &sender;
  sendingWhat_ = what;
  sendFailed_ = false;
}

void AlertRun::EndSending() {
  // A kind that reported a failure, or has no success word, gets no success note; sending_ is
  // dereferenced, so this must follow BeginSending.
  if (!sendFailed_ && sending_->success)
    Tell(*sending_, NotePriority::Notice, sending_->success, sending_->success);
  sending_ = nullptr;
}

// "web [port 80]: email alert delivered", "web: email recovery notice failed: ...".
void AlertRun::Tell(const KindSender& sender, NotePriority priority, const char* outcome,
                    const std::string& what) {
  if (!context_.notes) return;
  const std::string kind = KindOf(sender.kind).label;
  OperatorNote note;
  note.priority = priority;
  note.message = NameAndPort() + ": " + kind + " " + sendingWhat_ + " " + what;
  note.host = host_.name;
  note.status = StatusText(result_);
  note.fields = {{"ALERT", kind}, {"OUTCOME", outcome}};
  // The extra field tells a recovery notice from a slow or back-to-normal episode; a plain alert
  // gets none.
  if (sendingWhat_ == std::string_view("recovery notice"))
    note.fields.emplace_back("NOTICE", "recovery");
  else if (sendingWhat_ != std::string_view("alert"))
    note.fields.emplace_back("EPISODE", sendingWhat_ == std::string_view("slow alert") ? "slow"
                                                                                        : "normal");
  context_.notes->Note(note);
}

asio::awaitable<void> AlertRun::ShowError(const char* text) {
  // Outside a send, only the box is shown and no failure is noted.
  if (sending_) {
    sendFailed_ = true;
    Tell(*sending_, NotePriority::Error, "failed", std::string("failed: ") + text);
  }
  co_await ShowErrorBox(text);
}

asio::awaitable<void> AlertRun::ShowErrorBox(const char* text) {
  MessageBoxRequest request;
  request.text = text;
  request.style = MB_OK | MB_ICONERROR;
  co_await AwaitMessageBox(context_.frame, executor_, std::move(request));
}

// lineBreak differs between the mail and the message box.
std::string AlertRun::StatusLines(const char* lineBreak) const {
  std::string lines = "Time: " + endTime_ + lineBreak + "Host: " + host_.name + lineBreak;
  if (result_ == ServiceFailed) lines += "Port: " + std::to_string(host_.port) + lineBreak;
  return lines + "Status: " + StatusText(result_);
}

std::string AlertRun::StandardMessage() const { return kMessageIntro + StatusLines("\n"); }

std::string AlertRun::RecoveryBody(const std::string& intro, const Outage& outage) const {
  // Clamped at zero, so a clock that moved back never shows a negative duration; started at 1000
  // and now at 1090, it passes 90 to DurationText.
  const std::int64_t down = std::max<std::int64_t>(0, context_.utcNow() - outage.downSinceUtc);
  return intro + "Host: " + host_.name + "\n" +
         (host_.verify == 1 ? "Port: " + std::to_string(host_.port) + "\n" : "") +
         "Down since: " + outage.downSince + "\nRecovered: " + endTime_ +
         "\nDown for: " + DurationText(down) + "\nStatus: " + StatusText(result_);
}

std::string AlertRun::EpisodeSummary(bool slow) {
  if (!slow) return kBackToNormal;
  CheckEchoes check;
  // Taken from the live record, where this check left its echo figures.
  EditOwnRecord([&](HostRecord& record) { check = record.echo.lastCheck; });
  return SlowSummary(check);
}

std::string AlertRun::EpisodeBody(const std::string& intro, const std::string& summary) const {
  return intro + "Time: " + endTime_ + "\nHost: " + host_.name + "\n" +
         (host_.verify == 1 ? "Port: " + std::to_string(host_.port) + "\n" : "") +
         "Status: " + summary;
}

AlertEvent AlertRun::Event(const char* event, const std::string& since) {
  HostRecord host = host_;
  EditOwnRecord([&](HostRecord& record) { host.echo = record.echo; });
  return DescribeEvent(host, result_, event, since, endTime_);
}

std::string AlertRun::NameAndPort() const {
  // A port of 0 leaves out the port part: "web" instead of "web [port 80]".
  return host_.name + (host_.port != 0 ? " [port " + std::to_string(host_.port) + "]" : "");
}

}  // namespace kestrelon
