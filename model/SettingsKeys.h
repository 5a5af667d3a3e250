#pragma once

// Every key of the settings store, in one place and in the order in which
// the program reads and writes them.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>

#include "model/HostDefaults.h"
#include "model/HostRecord.h"

namespace kestrelon {

inline constexpr const char* kOptionsSection = "Options";
inline constexpr const char* kWindowSection = "Window";
inline constexpr const char* kMonitorSection = "Monitor";
inline constexpr const char* kEventsSection = "Events";
inline constexpr const char* kHostNumberKey = "Host Number";
inline constexpr const char* kProgramStatusKey = "Program Status";
// Section "Metrics": the Prometheus endpoint, off while "Listen" is empty.
inline constexpr const char* kMetricsSection = "Metrics";
inline constexpr const char* kMetricsListenKey = "Listen";
inline constexpr const char* kMetricsUserKey = "User";
inline constexpr const char* kMetricsPasswordFileKey = "Password File";

// One stored value: where it lives in memory, the range a load keeps it in
// (texts: the longest length kept, 0 = any) and its factory value.
struct Field {
  // 64-bit values are stored as decimal texts.
  std::variant<int*, std::uint32_t*, std::string*, std::int64_t*> target;
  std::int64_t min = 0;
  std::int64_t max = 0;
  int factory = 0;
  // The value picks one entry of a fixed list (an icon, a window mode); no
  // control can show another, so the defaults are kept within it too.
  bool picksFromList = false;
  // A key newer than the first version: a host stored without it gets the
  // factory value, which is how it behaved before the key existed.
  bool factoryWhenMissing = false;
};

// f(key word, Field) for the 54 stored fields of a host, key words without
// the "Host %u " prefix ("Name", "Verify", ... "File Alerts", "Address Family",
// "Notification Alert" ... "Notification Alerts", "Notify Recovery",
// "Count In A Row", "Paused Until").
template <class F>
void ForEachHostField(HostRecord& h, F&& f);

// f(key, Field) for the 46 default keys, with their factory values.
template <class F>
void ForEachDefaultField(HostDefaults& d, F&& f);

std::string HostKey(int number, const char* word);  // "Host 3 Name"

// Columns of the two lists and their keys in sections "Monitor"/"Events".
struct ColumnKey {
  const char* title;
  const char* widthKey;
  const char* hideWidthKey;
  int width;      // factory width
  int hideWidth;  // factory hide width
};
inline constexpr int kMonitorColumns = 21;
inline constexpr int kEventsColumns = 6;
extern const ColumnKey kMonitorColumnKeys[kMonitorColumns];
extern const ColumnKey kEventsColumnKeys[kEventsColumns];

// Keys of section "Window".
inline constexpr const char* kShowStateKey = "Show State";
inline constexpr const char* kLeftKey = "Left Position";
inline constexpr const char* kTopKey = "Top Position";
inline constexpr const char* kRightKey = "Right Position";
inline constexpr const char* kBottomKey = "Bottom Position";

// --- implementation of the templates ---

namespace detail {
template <class F>
void ForEachSchedule(const char* kind, AlertSchedule& s, int first, int every, int alerts,
                     F&& f) {
  std::string k(kind);
  f(k + " First After Failures", Field{&s.firstAfter, 1, 100, first});
  f(k + " Every Failures", Field{&s.every, 1, 100, every});
  f(k + " Alerts", Field{&s.alerts, 1, 100, alerts});
}
template <class F>
void ForEachAudible(AudibleSettings& a, F&& f) {
  f(std::string("Play WAV File"), Field{&a.playWavFile, 0, 1, 0});
  f(std::string("WAV File"), Field{&a.wavFile, 0, 0, 0});
  f(std::string("Play Sound Repeatedly"), Field{&a.playSoundRepeatedly, 0, 1, 0});
  ForEachSchedule("Audible", a.audibleSchedule, 1, 1, 100, f);
}
template <class F>
void ForEachMessage(MessageSettings& m, F&& f) {
  f(std::string("Icon"), Field{&m.icon, 0, 3, 0, true});
  f(std::string("Text"), Field{&m.text, 0, 0, 0});
  f(std::string("Always On Top"), Field{&m.alwaysOnTop, 0, 1, 1});
  f(std::string("Close Manually"), Field{&m.closeManually, 0, 1, 0});
  f(std::string("Sec"), Field{&m.sec, 1, 600, 30});
  ForEachSchedule("Message", m.messageSchedule, 1, 3, 5, f);
}
template <class F>
void ForEachEmail(EmailSettings& e, F&& f) {
  f(std::string("Server"), Field{&e.server, 0, 0, 0});
  f(std::string("Sender"), Field{&e.sender, 0, 0, 0});
  f(std::string("Recipient"), Field{&e.recipient, 0, 0, 0});
  f(std::string("Subject"), Field{&e.subject, 0, 0, 0});
  f(std::string("Message"), Field{&e.message, 0, 0, 0});
  ForEachSchedule("E-mail", e.emailSchedule, 1, 3, 5, f);
  f(std::string("Server Port"), Field{&e.serverPort, 1, 65535, 25, false, true});
  f(std::string("Security"), Field{&e.security, 0, 2, SecurityNone, true, true});
  f(std::string("Sign In"), Field{&e.signIn, 0, 1, 0, false, true});
  f(std::string("User Name"), Field{&e.userName, 0, kText80, 0, false, true});
  f(std::string("Server Fingerprint"), Field{&e.serverFingerprint, 0, 0, 0, false, true});
}
template <class F>
void ForEachNotification(int& on, NotificationSettings& n, F&& f) {
  f(std::string("Notification Alert"), Field{&on, 0, 1, 0, false, true});
  AlertSchedule& s = n.notificationSchedule;
  f(std::string("Notification First After Failures"),
    Field{&s.firstAfter, 1, 100, 1, false, true});
  f(std::string("Notification Every Failures"), Field{&s.every, 1, 100, 1, false, true});
  f(std::string("Notification Alerts"), Field{&s.alerts, 1, 100, 100, false, true});
}
template <class F>
void ForEachRecovery(RecoverySettings& r, F&& f) {
  f(std::string("Notify Recovery"), Field{&r.notifyRecovery, 0, 1, 0, false, true});
  f(std::string("Count In A Row"), Field{&r.countInARow, 0, 1, 0, false, true});
}
template <class F>
void ForEachFile(FileSettings& x, F&& f) {
  f(std::string("File"), Field{&x.file, 0, 0, 0});
  f(std::string("Parameters"), Field{&x.parameters, 0, 0, 0});
  f(std::string("Start In"), Field{&x.startIn, 0, 0, 0});
  f(std::string("Mode"), Field{&x.mode, 0, 2, 0, true});
  ForEachSchedule("File", x.fileSchedule, 1, 3, 5, f);
}
}  // namespace detail

template <class F>
void ForEachHostField(HostRecord& h, F&& f) {
  f(std::string("Name"), Field{&h.name, 0, kText80, 0});
  f(std::string("Verify"), Field{&h.verify, 0, 1, 0});
  f(std::string("Port"), Field{&h.port, 0, 65535, 0});
  f(std::string("Protocol"), Field{&h.protocol, 0, 1, 0});
  f(std::string("Description"), Field{&h.description, 0, kText80, 0});
  f(std::string("Interval"), Field{&h.interval, 1, 360, 10});
  f(std::string("Timeout"), Field{&h.timeout, 1, 20, 5});
  f(std::string("Packet Size"), Field{&h.packetSize, 8, 512, 32});
  f(std::string("Retries"), Field{&h.retries, 0, 5, 3});
  f(std::string("Audible Alert"), Field{&h.audibleAlert, 0, 1, 0});
  detail::ForEachAudible(h.audible, f);
  f(std::string("Message Alert"), Field{&h.messageAlert, 0, 1, 0});
  detail::ForEachMessage(h.messageBox, f);
  f(std::string("E-mail Alert"), Field{&h.emailAlert, 0, 1, 0});
  detail::ForEachEmail(h.email, f);
  f(std::string("File Alert"), Field{&h.fileAlert, 0, 1, 0});
  detail::ForEachFile(h.file, f);
  // Hosts stored before IP versions existed stay IPv4 only.
  f(std::string("Address Family"), Field{&h.addressFamily, 0, 2, Ipv4Only, true, true});
  detail::ForEachNotification(h.notificationAlert, h.notification, f);
  detail::ForEachRecovery(h.recovery, f);
  f(std::string("Paused Until"),
    Field{&h.pausedUntil, kPausedUntilResumed, INT64_MAX, 0, false, true});
}

template <class F>
void ForEachDefaultField(HostDefaults& d, F&& f) {
  f(std::string("Timeout"), Field{&d.timeout, 1, 20, 5});
  f(std::string("Packet Size"), Field{&d.packetSize, 8, 512, 32});
  f(std::string("Retries"), Field{&d.retries, 0, 5, 3});
  f(std::string("Address Family"), Field{&d.addressFamily, 0, 2, AnyFamily, true});
  detail::ForEachAudible(d.audible, f);
  detail::ForEachMessage(d.messageBox, f);
  f(std::string("E-mail Alert"), Field{&d.emailAlert, 0, 1, 0, false, true});
  detail::ForEachEmail(d.email, f);
  f(std::string("File Alert"), Field{&d.fileAlert, 0, 1, 0, false, true});
  detail::ForEachFile(d.file, f);
  detail::ForEachNotification(d.notificationAlert, d.notification, f);
  detail::ForEachRecovery(d.recovery, f);
}

}  // namespace kestrelon
