/*
 * Implements the alert kinds that go through the frame services (a sound, starting a file, a
 * message box, a desktop notification) and gathers them, with the mail and push senders, into one
 * table in raising order. Each raise counts itself through CountRaised. The notification kind also
 * has recovery, withdrawal and episode handlers, which address the host's notification by its
 * position and name.
 */
#include "engine/AlertSenders.h"

#include <algorithm>

#include "engine/AsyncUi.h"

namespace kestrelon {
namespace {

unsigned IconStyle(int icon) {
  static constexpr unsigned kIcons[] = {MB_ICONERROR, MB_ICONQUESTION, MB_ICONWARNING,
                                        MB_ICONINFORMATION};
  // Settings 0 to 3 pick error, question, warning or information; any other value shows no icon.
  return icon >= 0 && icon < 4 ? kIcons[icon] : 0u;
}

asio::awaitable<void> RaiseAudible(AlertRun& run) {
  const AudibleSettings& audible = run.Snapshot().audible;
  FrameServices& frame = run.Context().frame;
  if (audible.playWavFile == 0) {
    frame.MessageBeep();
  } else {
    // Only a looping sound sets soundPlaying and posts WM_SOUND_PLAYING to the details window.
    const bool loop = audible.playSoundRepeatedly != 0;
    frame.PlayWav(audible.wavFile, loop);
    if (loop) {
      run.Context().soundPlaying = true;
      frame.PostToDetails(WM_SOUND_PLAYING, 0, 0);
    }
  }
  run.CountRaised(KindOf(AlertKindId::Audible));
  co_return;
}

asio::awaitable<void> RaiseFile(AlertRun& run) {
  const FileSettings& file = run.Snapshot().file;
  FileRequest request{file.file, file.parameters, file.startIn, file.mode,
                      EventEnvironment(run.Event(kEventDown, run.Snapshot().outage.downSince))};
  const bool started =
      co_await AwaitStartFile(run.Context().frame, run.Executor(), std::move(request));
  // A start failure is reported, and the kind still counts as raised.
  if (!started) co_await run.ShowError("Error occurred during file execution!");
  run.CountRaised(KindOf(AlertKindId::File));
}

asio::awaitable<void> RaiseMessage(AlertRun& run) {
  const MessageSettings& settings = run.Snapshot().messageBox;
  // Read before counting, so the third box is captioned "#3".
  const std::uint32_t number = run.Snapshot().counters.messageAlertsGiven + 1;
  run.CountRaised(KindOf(AlertKindId::Message));

  MessageBoxRequest request;
  request.text = settings.text.empty() ? run.StandardMessage() : settings.text;
  request.caption =
      "Kestrelon - " + run.NameAndPort() + " - Alert Notification #" + std::to_string(number);
  request.style = MB_OK | IconStyle(settings.icon) | (settings.alwaysOnTop ? MB_TOPMOST : 0u);
  // Any non-zero closeManually sets no timeout, and the box waits for the user.
  if (settings.closeManually == 0) {
    // A box that closes itself: the seconds setting is 1-600 when valid.
    request.timeoutMs = static_cast<unsigned>(std::clamp(settings.sec, 1, 4'000'000)) * 1000u;
    request.defaultButton = IDOK;
    request.countdownFormat = "\n\nThis message box will be closed in %d seconds...";
  }
  co_await AwaitMessageBox(run.Context().frame, run.Executor(), std::move(request));
}

// "Kestrelon - web [port 80] - Service failed", and "... - Recovered".
std::string NotificationSummary(const AlertRun& run, const std::string& what) {
  return "Kestrelon - " + run.NameAndPort() + " - " + what;
}

// The desktop notification: the message kind's standard text, critical,
// in place of the one the host showed before.
asio::awaitable<void> RaiseNotification(AlertRun& run) {
  run.Context().frame.ShowNotification({run.Position(), run.Snapshot().name,
                                        NotificationSummary(run, StatusText(run.Result())),
                                        run.StandardMessage(), true});
  run.CountRaised(KindOf(AlertKindId::Notification));
  co_return;
}

asio::awaitable<void> RecoverNotification(AlertRun& run, const Outage& outage) {
  run.Context().frame.ShowNotification({run.Position(), run.Snapshot().name,
                                        NotificationSummary(run, "Recovered"),
                                        run.RecoveryBody(kMessageIntro, outage), false});
  co_return;
}

// Without a notice the failure notification goes: it is no longer true.
void WithdrawNotification(AlertRun& run) {
  // Addressed by position and name, like the notification it removes.
  run.Context().frame.WithdrawNotification(run.Position(), run.Snapshot().name);
}

// In place of the host's last notification, as a recovery's is; a slow
// host is no emergency.
asio::awaitable<void> EpisodeNotification(AlertRun& run, bool slow) {
  const std::string summary = run.EpisodeSummary(slow);
  run.Context().frame.ShowNotification({run.Position(), run.Snapshot().name,
                                        NotificationSummary(run, summary),
                                        run.EpisodeBody(kMessageIntro, summary), false});
  co_return;
}

// Run and Recover walk this table in order, awaiting each sender; fields left out stay null, so
// audible and message have no recovery, success word or episode handler.
const KindSender kSenders[] = {
    {AlertKindId::Audible, RaiseAudible},
    {AlertKindId::Email, RaiseMail, RecoverMail, nullptr, "delivered", EpisodeMail},
    {AlertKindId::File, RaiseFile, nullptr, nullptr, "started"},
    {AlertKindId::Push, RaisePush, RecoverPush, nullptr, "delivered", EpisodePush},
    {AlertKindId::Message, RaiseMessage},
    {AlertKindId::Notification, RaiseNotification, RecoverNotification, WithdrawNotification,
     nullptr, EpisodeNotification},
};
static_assert(std::size(kSenders) == kAlertKindCount, "every kind has its sender");

}  // namespace

// The span views a static array, so it stays valid for the program's life.
std::span<const KindSender> KindSenders() { return kSenders; }

}  // namespace kestrelon
