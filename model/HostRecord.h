#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/EchoFigures.h"
#include "model/SlowEpisodes.h"

namespace kestrelon {

inline constexpr int kMaxHosts = 500;
inline constexpr std::size_t kText80 = 80;

enum HostStatus : int {
  Verifying = 0,
  Alive = 1,
  HostUnknown = 2,
  NoAnswer = 3,
  ServiceOk = 4,
  ServiceFailed = 5,
  NotChecked = 10,
};

enum ServiceProtocol : int { Tcp = 0, Udp = 1 };

// Which addresses of a host name a check may use, in the order of the
// dialogs' "IP version" list. A literal address is used as it is.
enum AddressFamily : int { AnyFamily = 0, Ipv4Only = 1, Ipv6Only = 2 };

// The status text shown and logged; empty for NotChecked and unknown values.
const char* StatusText(int status);
bool IsGoodStatus(int status);     // Alive or ServiceOk
bool IsFailureStatus(int status);  // NoAnswer or ServiceFailed

struct AlertSchedule {
  std::uint32_t firstAfter = 0;
  std::uint32_t every = 0;
  std::uint32_t alerts = 0;
  bool operator==(const AlertSchedule&) const = default;
};

// The alert settings a host carries and the defaults for new hosts share.
struct AudibleSettings {
  int playWavFile = 0;
  std::string wavFile;
  int playSoundRepeatedly = 0;
  AlertSchedule audibleSchedule;
  bool operator==(const AudibleSettings&) const = default;
};

struct MessageSettings {
  int icon = 0;  // 0 Error, 1 Question, 2 Warning, 3 Information
  std::string text;
  int alwaysOnTop = 0;
  int closeManually = 0;
  int sec = 0;
  AlertSchedule messageSchedule;
  bool operator==(const MessageSettings&) const = default;
};

// How the mail server is reached: as the first version did, or encrypted
// from the first byte on, or after STARTTLS.
enum MailSecurity : int { SecurityNone = 0, SecurityStartTls = 1, SecurityTls = 2 };

struct EmailSettings {
  std::string server;
  std::string sender;
  std::string recipient;
  std::string subject;
  std::string message;
  AlertSchedule emailSchedule;
  int serverPort = 25;
  int security = SecurityNone;
  int signIn = 0;
  std::string userName{};
  // SHA-256 of the one certificate the user chose to trust, in hex; empty:
  // the system's certificate authorities decide.
  std::string serverFingerprint{};
  bool operator==(const EmailSettings&) const = default;
};

struct FileSettings {
  std::string file;
  std::string parameters;
  std::string startIn;
  int mode = 0;  // 0 normal window, 1 minimized, 2 maximized
  AlertSchedule fileSchedule;
  bool operator==(const FileSettings&) const = default;
};

// The desktop notification kind: only a schedule of its own.
struct NotificationSettings {
  AlertSchedule notificationSchedule;
  bool operator==(const NotificationSettings&) const = default;
};

// The push kind: one message to one phone or chat service over HTTP.
// Tokens and passwords are never here but in the keyring (PushAccount).
struct PushSettings {
  std::string service = "ntfy";  // "ntfy", "gotify", "matrix" or "webhook"
  // ntfy: the server with the topic as its path; Gotify, Matrix: the
  // server; webhook: where it posts.
  std::string url;
  std::string room;  // Matrix: the room's ID, "!id:server"
  std::string method = "POST";  // webhook: POST or PUT
  std::string headers;  // webhook: "Name: value" a line
  std::string body;  // webhook: the template, "{host}" and the others in it
  AlertSchedule pushSchedule;
  // A push when the host is back, where "Notify Recovery" asks for notices.
  int notifyRecovery = 1;
  // SHA-256 of the one certificate the user chose to trust on Test, in hex;
  // empty: the system's certificate authorities decide.
  std::string serverFingerprint{};
  bool operator==(const PushSettings&) const = default;
};

// What happens when a host is back: a notice through the kinds that alerted
// (e-mail, notification), and, counting in a row, the schedule starts again from zero.
struct RecoverySettings {
  int notifyRecovery = 0;
  int countInARow = 0;
  bool operator==(const RecoverySettings&) const = default;
};

// Kinds that can carry a recovery notice, as bits of Outage::alertedKinds.
inline constexpr std::uint32_t kEmailKind = 1;
inline constexpr std::uint32_t kNotificationKind = 2;
inline constexpr std::uint32_t kPushKind = 4;

// The failures since the host's last good result.
struct Outage {
  std::string downSince;        // the end time of its first failure; empty: none
  std::int64_t downSinceUtc = 0;
  std::uint32_t alertedKinds = 0;
  bool operator==(const Outage&) const = default;
};

struct AlertCounters {
  std::uint32_t failures = 0;
  std::uint32_t audibleAlertsGiven = 0;
  std::uint32_t messageAlertsGiven = 0;
  std::uint32_t emailAlertsGiven = 0;
  std::uint32_t fileAlertsGiven = 0;
  std::uint32_t notificationAlertsGiven = 0;
  std::uint32_t pushAlertsGiven = 0;
  // The failure number at which each kind's schedule comes due next; 0 until
  // the kind first fires. A due failure that was held back (a pause) leaves
  // the alert due for the next failure that is not.
  std::uint32_t audibleDue = 0;
  std::uint32_t messageDue = 0;
  std::uint32_t emailDue = 0;
  std::uint32_t fileDue = 0;
  std::uint32_t notificationDue = 0;
  std::uint32_t pushDue = 0;
  bool operator==(const AlertCounters&) const = default;
};

struct HostRecord {
  std::string name;
  int addressFamily = Ipv4Only;
  int verify = 0;
  int port = 0;
  int protocol = Tcp;
  std::string description;
  int status = NotChecked;
  std::string since;
  std::string checkStarted;
  // The check the host is Verifying for, so its result finds the host after
  // a reload moved it; run-time only.
  std::uint64_t checkId = 0;
  int interval = 0;
  int timeout = 0;
  int packetSize = 0;
  std::uint32_t retries = 0;
  // Echo requests per check and the milliseconds between them.
  std::uint32_t echoes = 1;
  int echoSpacing = 200;
  // Slow and lossy episodes: median ms and loss % above which a check counts
  // (0 off), and how many checks in a row start and end one.
  int slowAbove = 0;
  int lossAbove = 0;
  int slowChecks = 3;

  int audibleAlert = 0;
  AudibleSettings audible;
  int messageAlert = 0;
  MessageSettings messageBox;
  int emailAlert = 0;
  EmailSettings email;
  int fileAlert = 0;
  FileSettings file;
  int notificationAlert = 0;
  NotificationSettings notification;
  int pushAlert = 0;
  PushSettings push;
  RecoverySettings recovery;
  // UTC seconds until which no alert is raised for the host; kPausedUntilResumed
  // holds until the user resumes; 0 or a time past: not paused.
  std::int64_t pausedUntil = 0;
  // The host it sits behind (model/HostParents.h); empty: none.
  std::string dependsOn;
  // The last finished result, which a Verifying status hides; run-time only.
  int lastResult = NotChecked;

  // A host of the hosts file: never written to the store, edited only there.
  bool fromFile = false;
  // Free labels the hosts file gives it (NAME, VALUE), for metrics and alert texts.
  std::vector<std::pair<std::string, std::string>> labels;

  AlertCounters counters;
  EchoStats echo;
  Outage outage;
  SlowEpisode episode;

  SlowThresholds Thresholds() const { return {slowAbove, lossAbove, slowChecks}; }
  // The run-time part back to how a load, add or edit leaves it.
  void ResetCounters() {
    counters = {};
    outage = {};
    episode = {};
  }
  bool operator==(const HostRecord&) const = default;
};

inline constexpr std::int64_t kPausedUntilResumed = -1;
// Checked and logged as ever, but no alert of any kind.
bool IsPaused(const HostRecord& host, std::int64_t utcNow);

// "%u" of the port when the service is verified, else "N/A"; the same rule
// for "TCP"/"UDP". The list, the event log and the duplicate test share it.
std::string PortText(const HostRecord& host);
std::string ProtocolText(const HostRecord& host);

}  // namespace kestrelon
