#pragma once

// Every key of the settings store, in one place and in the order in which
// the program reads and writes them.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <functional>
#include <variant>

#include "model/AlertKinds.h"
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
// Section "Network": watching the own link so that its outage raises no host
// alert. "Link Check" is on when missing; "Link Targets" (addresses apart by
// spaces or commas) replaces the default routes' gateways.
inline constexpr const char* kNetworkSection = "Network";
inline constexpr const char* kLinkCheckKey = "Link Check";
inline constexpr const char* kLinkTargetsKey = "Link Targets";

// f(key word, Field) for the 60 stored fields of a host, key words without
// the "Host %u " prefix ("Name", "Verify", ... "Retries", "Address Family",
// then each alert kind's keys (AlertKinds.h), "Notify Recovery",
// "Count In A Row", "Paused Until", "Echoes", "Echo Spacing", "Depends On",
// "Slow Above", "Loss Above", "Slow Checks").
template <class F>
void ForEachHostField(HostRecord& h, F&& f);

// f(key, Field) for the 51 default keys, with their factory values; each
// alert kind's among them.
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
void ForEachRecovery(RecoverySettings& r, F&& f) {
  f(std::string("Notify Recovery"), Field{&r.notifyRecovery, 0, 1, 0, false, true});
  f(std::string("Count In A Row"), Field{&r.countInARow, 0, 1, 0, false, true});
}
// A store without them watches for no episode: both thresholds off.
template <class F>
void ForEachSlowField(int& slowAbove, int& lossAbove, int& slowChecks, F&& f) {
  f(std::string("Slow Above"), Field{&slowAbove, 0, 60000, 0, false, true});
  f(std::string("Loss Above"), Field{&lossAbove, 0, 99, 0, false, true});
  f(std::string("Slow Checks"), Field{&slowChecks, 1, 100, 3, false, true});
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
  // Hosts stored before IP versions existed stay IPv4 only.
  f(std::string("Address Family"), Field{&h.addressFamily, 0, 2, Ipv4Only, true, true});
  const FieldVisitor visit = std::ref(f);
  for (const AlertKind& kind : AlertKinds()) ForEachKindHostField(kind, h, visit);
  detail::ForEachRecovery(h.recovery, f);
  f(std::string("Paused Until"),
    Field{&h.pausedUntil, kPausedUntilResumed, INT64_MAX, 0, false, true});
  // A host stored before several echoes per check sends one, as it did.
  f(std::string("Echoes"), Field{&h.echoes, 1, kMaxEchoes, 5});
  f(std::string("Echo Spacing"), Field{&h.echoSpacing, 10, 1000, 200, false, true});
  f(std::string("Depends On"), Field{&h.dependsOn, 0, 0, 0, false, true});
  detail::ForEachSlowField(h.slowAbove, h.lossAbove, h.slowChecks, f);
}

template <class F>
void ForEachDefaultField(HostDefaults& d, F&& f) {
  f(std::string("Timeout"), Field{&d.timeout, 1, 20, 5});
  f(std::string("Packet Size"), Field{&d.packetSize, 8, 512, 32});
  f(std::string("Retries"), Field{&d.retries, 0, 5, 3});
  f(std::string("Address Family"), Field{&d.addressFamily, 0, 2, AnyFamily, true});
  const FieldVisitor visit = std::ref(f);
  for (const AlertKind& kind : AlertKinds()) ForEachKindDefaultField(kind, d, visit);
  detail::ForEachRecovery(d.recovery, f);
  f(std::string("Echoes"), Field{&d.echoes, 1, kMaxEchoes, 5, false, true});
  f(std::string("Echo Spacing"), Field{&d.echoSpacing, 10, 1000, 200, false, true});
  detail::ForEachSlowField(d.slowAbove, d.lossAbove, d.slowChecks, f);
}

}  // namespace kestrelon
