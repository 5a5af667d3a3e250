#pragma once

// One descriptor per alert kind: everything about a kind that is not its
// sender (engine/AlertSenders.h) or its dialog panel (ui/dialogs/KindPanels.h).
// The key table, Add, Edit, the alerts engine and the metrics go through
// these instead of naming the kinds one by one.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <variant>

#include "model/HostDefaults.h"
#include "model/HostRecord.h"

namespace kestrelon {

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
  // A text's factory value, where it is not empty.
  const char* factoryText = "";
};

// Called with each key word (without "Host %u ") and its Field.
using FieldVisitor = std::function<void(const std::string& word, const Field& field)>;

// The kinds, in the order of the host dialog's check boxes. The value is the
// index into AlertKinds().
enum class AlertKindId : int { Audible, Message, Email, File, Notification, Push };
inline constexpr int kAlertKindCount = 6;

struct AlertKind {
  AlertKindId id;
  // The kind's name for scripts and scrapers: the metrics' "kind" label and
  // the control socket's alert events.
  const char* label;
  // "E-mail Alert": whether a host raises it, and among the defaults whether
  // new hosts do (where defaultOn is set).
  const char* switchWord;
  // "E-mail": its schedule's keys are "E-mail First After Failures",
  // "E-mail Every Failures" and "E-mail Alerts".
  const char* scheduleWord;
  AlertSchedule factorySchedule;
  // Keys that came after the first version: missing, they mean the factory
  // value, which is how the program behaved before them.
  bool newerKeys;
  // A new host's switch: the defaults' one, or addOn where they keep none.
  int HostDefaults::*defaultOn;
  int addOn;
  int HostRecord::*on;
  std::uint32_t AlertCounters::*given;
  std::uint32_t AlertCounters::*due;
  // Its bit in Outage::alertedKinds when it sends a recovery notice, else 0.
  std::uint32_t recoveryBit;
  // Sound and boxes want a desktop; a program without one never raises them.
  bool needsDesktop;
  // The monitor list's Yes/No column of its switch (HostRow.h), -1: none.
  int listColumn;
  // It tells of a host's slow episodes and their end (SlowEpisodes.h), on
  // the episode's own counters.
  bool tellsEpisodes = false;

  // Its settings' keys after the switch, in a host and in the defaults; the
  // schedule's among them.
  void (*hostSettings)(const AlertKind&, HostRecord&, const FieldVisitor&) = nullptr;
  void (*defaultSettings)(const AlertKind&, HostDefaults&, const FieldVisitor&) = nullptr;
  // Its settings (not the switch) from the defaults, as Add takes them, back
  // (the defaults pages edit them in a host record), and from one host to
  // another, as Edit does.
  void (*copyFromDefaults)(const HostDefaults&, HostRecord&) = nullptr;
  void (*copyToDefaults)(const HostRecord&, HostDefaults&) = nullptr;
  void (*copySettings)(const HostRecord& from, HostRecord& to) = nullptr;
  AlertSchedule& (*schedule)(HostRecord&) = nullptr;

  const AlertSchedule& ScheduleOf(const HostRecord& host) const {
    return schedule(const_cast<HostRecord&>(host));
  }
  bool IsOn(const HostRecord& host) const { return host.*on != 0; }
  std::size_t Index() const { return static_cast<std::size_t>(id); }
};

// Every kind, in AlertKindId's order.
std::span<const AlertKind> AlertKinds();
const AlertKind& KindOf(AlertKindId id);

// A kind's keys: its switch where the store keeps one, then its settings.
void ForEachKindHostField(const AlertKind& kind, HostRecord& host, const FieldVisitor& visit);
void ForEachKindDefaultField(const AlertKind& kind, HostDefaults& defaults,
                             const FieldVisitor& visit);
// The three keys of a kind's schedule; its settings' key list calls it.
void ScheduleFields(const AlertKind& kind, AlertSchedule& schedule, const FieldVisitor& visit);

// A new host's switch and settings of every kind, from the defaults.
void TakeKindsFromDefaults(const HostDefaults& defaults, HostRecord& host);

}  // namespace kestrelon
