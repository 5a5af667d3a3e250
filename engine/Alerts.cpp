#include "engine/Alerts.h"

#include <algorithm>
#include <array>
#include <asio/error.hpp>
#include <asio/this_coro.hpp>
#include <system_error>
#include <utility>

#include "engine/AlertDue.h"
#include "engine/AlertEvent.h"
#include "engine/AsyncUi.h"
#include "engine/HoldBack.h"
#include "engine/PasswordLookup.h"

namespace kestrelon {
namespace {

// The status lines below the standard texts; lineBreak differs between the
// mail and the message box.
std::string StatusLines(const HostRecord& snapshot, int result, const std::string& endTime,
                        const char* lineBreak) {
  std::string lines = "Time: " + endTime + lineBreak + "Host: " + snapshot.name + lineBreak;
  if (result == ServiceFailed) lines += "Port: " + std::to_string(snapshot.port) + lineBreak;
  return lines + "Status: " + StatusText(result);
}

unsigned IconStyle(int icon) {
  static constexpr unsigned kIcons[] = {MB_ICONERROR, MB_ICONQUESTION, MB_ICONWARNING,
                                        MB_ICONINFORMATION};
  return icon >= 0 && icon < 4 ? kIcons[icon] : 0u;
}

const std::string kMailIntro =
    "This is an e-mail sent automatically by Kestrelon while verifying the network "
    "connectivity.\n\n";

const std::string kMessageIntro =
    "This is a message sent automatically by Kestrelon while verifying the network "
    "connectivity.\n\n";

bool IsCancellation(const std::system_error& error) {
  return error.code() == asio::error::operation_aborted;
}

// One failure's alerts, all from the snapshot taken when the check started.
class AlertRun {
 public:
  AlertRun(EngineContext& context, Resolver& resolver, int position, const HostRecord& snapshot,
           int result, const std::string& endTime, const SmtpOptions& smtp)
      : context_(context), resolver_(resolver), position_(position), host_(snapshot),
        result_(result), endTime_(endTime), smtp_(smtp) {}

  asio::awaitable<void> Run() {
    executor_ = co_await asio::this_coro::executor;
    const std::uint32_t n = host_.counters.failures + 1;
    WriteCounter(&AlertCounters::failures, n);
    NoteOutage();
    if (AlertsHeldBack(host_, context_.utcNow()) != HoldBack::None) co_return;
    const Firing firing = Decide(n);
    if (firing[kAudible]) Audible();
    if (firing[kEmail]) co_await Email(AlertSubject(), AlertBody(), true);
    if (firing[kFile]) co_await File();
    if (firing[kMessage]) co_await Message();
    if (firing[kNotification]) Notification();
  }

  // A good result ends the outage; a host that alerted during it sends its
  // recovery notices, and one that counts in a row starts counting again.
  // Without a notice its failure notification goes, as it is no longer true.
  asio::awaitable<void> Recover() {
    executor_ = co_await asio::this_coro::executor;
    Outage outage;
    EditOwnRecord([&](HostRecord& record) {
      outage = std::exchange(record.outage, {});
      if (host_.recovery.countInARow) record.counters = {};
    });
    const bool notified = (outage.alertedKinds & kNotificationKind) != 0;
    if (!host_.recovery.notifyRecovery || outage.downSince.empty() ||
        AlertsHeldBack(host_, context_.utcNow()) != HoldBack::None) {
      if (notified) context_.frame.WithdrawNotification(position_, host_.name);
      co_return;
    }
    const std::string subject = "Kestrelon - " + host_.name + " - Recovered";
    if (outage.alertedKinds & kEmailKind)
      co_await Email(subject, RecoveryBody(kMailIntro, outage), false);
    if (notified)
      context_.frame.ShowNotification({position_, host_.name, NotificationSummary("Recovered"),
                                       RecoveryBody(kMessageIntro, outage), false});
  }

 private:
  // Only while the position still holds this host: after a removal it may
  // hold another one.
  template <class F>
  void EditOwnRecord(F&& edit) {
    context_.hosts.Edit([&](HostTable::Records& records, int count) {
      if (position_ >= 0 && position_ < count && records[position_].name == host_.name)
        edit(records[position_]);
    });
  }

  enum Kind { kAudible, kEmail, kFile, kMessage, kNotification, kKinds };
  using Firing = std::array<bool, kKinds>;

  // Every kind decides from the snapshot before any alert runs; a kind that
  // fires comes due next from this failure on.
  Firing Decide(std::uint32_t n) {
    struct Schedule {
      int on;
      const AlertSchedule& schedule;
      std::uint32_t AlertCounters::*given;
      std::uint32_t AlertCounters::*due;
    };
    const HostRecord& h = host_;
    const Schedule schedules[kKinds] = {
        {h.audibleAlert, h.audible.audibleSchedule, &AlertCounters::audibleAlertsGiven,
         &AlertCounters::audibleDue},
        {h.emailAlert, h.email.emailSchedule, &AlertCounters::emailAlertsGiven,
         &AlertCounters::emailDue},
        {h.fileAlert, h.file.fileSchedule, &AlertCounters::fileAlertsGiven,
         &AlertCounters::fileDue},
        {h.messageAlert, h.messageBox.messageSchedule, &AlertCounters::messageAlertsGiven,
         &AlertCounters::messageDue},
        {h.notificationAlert, h.notification.notificationSchedule,
         &AlertCounters::notificationAlertsGiven, &AlertCounters::notificationDue},
    };
    Firing firing{};
    for (int kind = 0; kind < kKinds; ++kind) {
      const Schedule& s = schedules[kind];
      firing[kind] = AlertFires(s.on, h.counters.*s.given, s.schedule, h.counters.*s.due, n);
      if (firing[kind]) WriteCounter(s.due, DueAfter(s.schedule, n));
    }
    return firing;
  }

  // Counters are written as snapshot + 1.
  void WriteCounter(std::uint32_t AlertCounters::*counter, std::uint32_t value) {
    EditOwnRecord([&](HostRecord& record) { record.counters.*counter = value; });
  }

  void NoteOutage() {
    EditOwnRecord([&](HostRecord& record) {
      Outage& outage = record.outage;
      if (!outage.downSince.empty()) return;
      outage.downSince = endTime_;
      outage.downSinceUtc = context_.utcNow();
    });
  }

  void NoteAlerted(std::uint32_t kind) {
    EditOwnRecord([&](HostRecord& record) { record.outage.alertedKinds |= kind; });
  }

  asio::awaitable<void> ShowError(const char* text) {
    MessageBoxRequest request;
    request.text = text;
    request.style = MB_OK | MB_ICONERROR;
    co_await AwaitMessageBox(context_.frame, executor_, std::move(request));
  }

  void Audible() {
    const AudibleSettings& audible = host_.audible;
    if (audible.playWavFile == 0) {
      context_.frame.MessageBeep();
    } else {
      const bool loop = audible.playSoundRepeatedly != 0;
      context_.frame.PlayWav(audible.wavFile, loop);
      if (loop) {
        context_.soundPlaying = true;
        context_.frame.PostToDetails(WM_SOUND_PLAYING, 0, 0);
      }
    }
    WriteCounter(&AlertCounters::audibleAlertsGiven, host_.counters.audibleAlertsGiven + 1);
  }

  // An alert mail counts as raised whatever the server made of it; a
  // recovery notice counts nothing.
  asio::awaitable<void> Email(std::string subject, std::string body, bool alert) {
    const char* failure = nullptr;
    try {
      co_await SendMail(subject, body, alert);
    } catch (const SmtpSocketError&) {
      failure = kSmtpSocketError;
    } catch (const std::system_error& error) {
      if (IsCancellation(error)) throw;
      failure = kSmtpUnknownError;
    } catch (const std::exception&) {
      failure = kSmtpUnknownError;
    }
    if (failure) co_await ShowError(failure);
  }

  asio::awaitable<void> SendMail(const std::string& subject, const std::string& body,
                                 bool alert) {
    SmtpOptions options = MailServerOptions(host_.email, smtp_);
    bool ready = true;
    if (options.signIn) ready = co_await AddPassword(options);
    if (ready) co_await Deliver(options, subject, body);
    if (!alert) co_return;
    WriteCounter(&AlertCounters::emailAlertsGiven, host_.counters.emailAlertsGiven + 1);
    NoteAlerted(kEmailKind);
  }

  // Looked up afresh for every mail, so a password changed in the keyring
  // counts from the next alert on. False: the user was told why there is none.
  asio::awaitable<bool> AddPassword(SmtpOptions& options) {
    const std::string account = SmtpAccount(options.userName, host_.email.server, options.port);
    PasswordAnswer answer =
        co_await LookUpPassword(context_.passwords, account, options.timeouts.connect);
    if (!answer.password) {
      co_await ShowError(answer.problem.c_str());
      co_return false;
    }
    options.password = std::move(*answer.password);
    co_return true;
  }

  asio::awaitable<void> Deliver(const SmtpOptions& options, const std::string& subject,
                                const std::string& body) {
    const EmailSettings& email = host_.email;
    SmtpClient client(executor_, resolver_, options);
    const int connected = co_await client.Connect(email.server);
    if (connected != ConnectOk) {
      const std::string problem = client.ConnectFailureText(connected);
      co_await ShowError(problem.c_str());
      if (SmtpClient::NeedsQuit(connected)) co_await Quit(client);
      co_return;
    }
    const int sent = co_await client.SendMail(email.sender, email.recipient, subject, body);
    if (sent != SendMailOk) co_await ShowError(kSmtpSendError);
    co_await Quit(client);
  }

  asio::awaitable<void> Quit(SmtpClient& client) {
    const int quit = co_await client.Quit();
    if (quit != QuitOk) co_await ShowError(kSmtpDisconnectError);
  }

  std::string AlertSubject() const {
    return host_.email.subject.empty() ? "Kestrelon Alert Notification" : host_.email.subject;
  }

  std::string AlertBody() const {
    if (!host_.email.message.empty()) return host_.email.message;
    return kMailIntro + StatusLines(host_, result_, endTime_, "\n");
  }

  std::string RecoveryBody(const std::string& intro, const Outage& outage) const {
    const std::int64_t down = std::max<std::int64_t>(0, context_.utcNow() - outage.downSinceUtc);
    return intro + "Host: " + host_.name + "\n" +
           (host_.verify == 1 ? "Port: " + std::to_string(host_.port) + "\n" : "") +
           "Down since: " + outage.downSince + "\nRecovered: " + endTime_ +
           "\nDown for: " + DurationText(down) + "\nStatus: " + StatusText(result_);
  }

  asio::awaitable<void> File() {
    const FileSettings& file = host_.file;
    FileRequest request{file.file, file.parameters, file.startIn, file.mode,
                        EventEnvironment(Event(kEventDown, host_.outage.downSince))};
    const bool started = co_await AwaitStartFile(context_.frame, executor_, std::move(request));
    if (!started) co_await ShowError("Error occurred during file execution!");
    WriteCounter(&AlertCounters::fileAlertsGiven, host_.counters.fileAlertsGiven + 1);
  }

  asio::awaitable<void> Message() {
    const MessageSettings& settings = host_.messageBox;
    const std::uint32_t number = host_.counters.messageAlertsGiven + 1;
    WriteCounter(&AlertCounters::messageAlertsGiven, number);

    MessageBoxRequest request;
    request.text = settings.text.empty() ? StandardMessage() : settings.text;
    request.caption = "Kestrelon - " + NameAndPort() + " - Alert Notification #" +
                      std::to_string(number);
    request.style = MB_OK | IconStyle(settings.icon) | (settings.alwaysOnTop ? MB_TOPMOST : 0u);
    if (settings.closeManually == 0) {
      // A box that closes itself: the seconds setting is 1-600 when valid.
      request.timeoutMs = static_cast<unsigned>(std::clamp(settings.sec, 1, 4'000'000)) * 1000u;
      request.defaultButton = IDOK;
      request.countdownFormat = "\n\nThis message box will be closed in %d seconds...";
    }
    co_await AwaitMessageBox(context_.frame, executor_, std::move(request));
  }

  // The desktop notification: the message kind's standard text, critical,
  // in place of the one the host showed before.
  void Notification() {
    context_.frame.ShowNotification(
        {position_, host_.name, NotificationSummary(StatusText(result_)), StandardMessage(), true});
    WriteCounter(&AlertCounters::notificationAlertsGiven,
                 host_.counters.notificationAlertsGiven + 1);
    NoteAlerted(kNotificationKind);
  }

  // The snapshot's texts with the echo figures this check left in the record.
  AlertEvent Event(const char* event, const std::string& since) {
    HostRecord host = host_;
    EditOwnRecord([&](HostRecord& record) { host.echo = record.echo; });
    return DescribeEvent(host, result_, event, since, endTime_);
  }

  std::string StandardMessage() const {
    return kMessageIntro + StatusLines(host_, result_, endTime_, "\n");
  }

  // "Kestrelon - web [port 80] - Service failed", and "... - Recovered".
  std::string NotificationSummary(const std::string& what) const {
    return "Kestrelon - " + NameAndPort() + " - " + what;
  }

  // The port part follows the port alone, also without a service check.
  std::string NameAndPort() const {
    return host_.name + (host_.port != 0 ? " [port " + std::to_string(host_.port) + "]" : "");
  }

  EngineContext& context_;
  Resolver& resolver_;
  const int position_;
  const HostRecord& host_;
  const int result_;
  const std::string& endTime_;
  const SmtpOptions smtp_;
  asio::any_io_executor executor_;
};

}  // namespace

asio::awaitable<void> RaiseAlerts(EngineContext& context, Resolver& resolver, int position,
                                  const HostRecord& snapshot, int result,
                                  const std::string& endTime, const SmtpOptions& smtp) {
  AlertRun run(context, resolver, position, snapshot, result, endTime, smtp);
  co_await run.Run();
}

asio::awaitable<void> AfterRecovery(EngineContext& context, Resolver& resolver, int position,
                                    const HostRecord& snapshot, int result,
                                    const std::string& endTime, const SmtpOptions& smtp) {
  AlertRun run(context, resolver, position, snapshot, result, endTime, smtp);
  co_await run.Recover();
}

std::string DurationText(std::int64_t seconds) {
  static constexpr std::pair<std::int64_t, const char*> kUnits[] = {
      {86400, "d"}, {3600, "h"}, {60, "min"}, {1, "s"}};
  std::string text;
  for (const auto& [size, unit] : kUnits) {
    if (seconds < size && !(size == 1 && text.empty())) continue;
    if (!text.empty()) text += ' ';
    text += std::to_string(seconds / size) + ' ' + unit;
    seconds %= size;
  }
  return text;
}

}  // namespace kestrelon
