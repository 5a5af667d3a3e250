/*
 * Describes each alert kind once, in the table kKinds: its key words, factory schedule, switches
 * and counters as member pointers, and functions that visit or copy its settings. The field lists
 * give each stored key with its range and default, and the Settings template turns a pair of
 * member pointers into those functions, since a kind's settings sit under one member in HostRecord
 * and another in HostDefaults. KindOf indexes the table by the id's value, so the order of kKinds
 * must match AlertKindId.
 */
#include "model/AlertKinds.h"

namespace kestrelon {
namespace {

void AudibleFields(const AlertKind& kind, AudibleSettings& a, const FieldVisitor& f) {
  // Each Field gives the member, its lowest and highest value and its default; switches run 0 to
  // 1, and text keys carry zeros there.
  f("Play WAV File", Field{&a.playWavFile, 0, 1, 0});
  f("WAV File", Field{&a.wavFile, 0, 0, 0});
  f("Play Sound Repeatedly", Field{&a.playSoundRepeatedly, 0, 1, 0});
  // Schedule keys follow the kind's own keys, named with the kind's scheduleWord.
  ScheduleFields(kind, a.audibleSchedule, f);
}

void MessageFields(const AlertKind& kind, MessageSettings& m, const FieldVisitor& f) {
  f("Icon", Field{&m.icon, 0, 3, 0, true});
  f("Text", Field{&m.text, 0, 0, 0});
  // Always On Top defaults to 1, the only message switch that starts on.
  f("Always On Top", Field{&m.alwaysOnTop, 0, 1, 1});
  f("Close Manually", Field{&m.closeManually, 0, 1, 0});
  f("Sec", Field{&m.sec, 1, 600, 30});
  ScheduleFields(kind, m.messageSchedule, f);
}

void EmailFields(const AlertKind& kind, EmailSettings& e, const FieldVisitor& f) {
  f("Server", Field{&e.server, 0, 0, 0});
  f("Sender", Field{&e.sender, 0, 0, 0});
  f("Recipient", Field{&e.recipient, 0, 0, 0});
  f("Subject", Field{&e.subject, 0, 0, 0});
  f("Message", Field{&e.message, 0, 0, 0});
  ScheduleFields(kind, e.emailSchedule, f);
  // From here on each key passes true as the sixth value, the flag ScheduleFields sets from
  // newerKeys and ForEachKindDefaultField sets for every default switch.
  f("Server Port", Field{&e.serverPort, 1, 65535, 25, false, true});
  f("Security", Field{&e.security, 0, 2, SecurityNone, true, true});
  f("Sign In", Field{&e.signIn, 0, 1, 0, false, true});
  // User Name takes kText80 as its highest value where the other text keys take 0.
  f("User Name", Field{&e.userName, 0, kText80, 0, false, true});
  f("Server Fingerprint", Field{&e.serverFingerprint, 0, 0, 0, false, true});
}

void FileFields(const AlertKind& kind, FileSettings& x, const FieldVisitor& f) {
  f("File", Field{&x.file, 0, 0, 0});
  f("Parameters", Field{&x.parameters, 0, 0, 0});
  f("Start In", Field{&x.startIn, 0, 0, 0});
  f("Mode", Field{&x.mode, 0, 2, 0, true});
  ScheduleFields(kind, x.fileSchedule, f);
}

// Notification keeps no settings of its own beyond its schedule.
void NotificationFields(const AlertKind& kind, NotificationSettings& n, const FieldVisitor& f) {
  ScheduleFields(kind, n.notificationSchedule, f);
}

// Every key came after the first version: a store without them has the kind
// off and an ntfy target to be filled in.
void PushFields(const AlertKind& kind, PushSettings& p, const FieldVisitor& f) {
  // The seventh value is a text default: ntfy for the service and POST for the method; the other
  // push text keys give none.
  f("Push Service", Field{&p.service, 0, 0, 0, false, true, "ntfy"});
  f("Push URL", Field{&p.url, 0, 0, 0, false, true});
  f("Push Room", Field{&p.room, 0, 0, 0, false, true});
  f("Push Method", Field{&p.method, 0, 0, 0, false, true, "POST"});
  f("Push Headers", Field{&p.headers, 0, 0, 0, false, true});
  f("Push Body", Field{&p.body, 0, 0, 0, false, true});
  // As with email, the schedule comes between the push keys rather than after them.
  ScheduleFields(kind, p.pushSchedule, f);
  f("Push Notify Recovery", Field{&p.notifyRecovery, 0, 1, 1, false, true});
  f("Push Server Fingerprint", Field{&p.serverFingerprint, 0, 0, 0, false, true});
}

// The parts of a descriptor that only differ in where the kind's settings
// live: the same member in a host and in the defaults.
template <class S, S HostRecord::*InHost, S HostDefaults::*InDefaults,
          AlertSchedule S::*Schedule,
          void (*Fields)(const AlertKind&, S&, const FieldVisitor&)>
struct Settings {
  // Both visitors run the same field list on different storage, so a key has one range and default
  // in a host and in the defaults.
  static void Host(const AlertKind& k, HostRecord& h, const FieldVisitor& f) {
    Fields(k, h.*InHost, f);
  }
  static void Defaults(const AlertKind& k, HostDefaults& d, const FieldVisitor& f) {
    Fields(k, d.*InDefaults, f);
  }
  // These copy the whole settings struct at once, schedule included.
  static void FromDefaults(const HostDefaults& d, HostRecord& h) { h.*InHost = d.*InDefaults; }
  static void ToDefaults(const HostRecord& h, HostDefaults& d) { d.*InDefaults = h.*InHost; }
  static void Copy(const HostRecord& from, HostRecord& to) { to.*InHost = from.*InHost; }
  // Reaches the schedule through two member pointers: the host's settings struct, then the
  // schedule inside it.
  static AlertSchedule& ScheduleOf(HostRecord& h) { return (h.*InHost).*Schedule; }
};

using AudibleParts = Settings<AudibleSettings, &HostRecord::audible, &HostDefaults::audible,
                              &AudibleSettings::audibleSchedule, AudibleFields>;
using MessageParts = Settings<MessageSettings, &HostRecord::messageBox,
                              &HostDefaults::messageBox, &MessageSettings::messageSchedule,
                              MessageFields>;
using EmailParts = Settings<EmailSettings, &HostRecord::email, &HostDefaults::email,
                            &EmailSettings::emailSchedule, EmailFields>;
using FileParts = Settings<FileSettings, &HostRecord::file, &HostDefaults::file,
                           &FileSettings::fileSchedule, FileFields>;
using PushParts = Settings<PushSettings, &HostRecord::push, &HostDefaults::push,
                            &PushSettings::pushSchedule, PushFields>;
using NotificationParts =
    Settings<NotificationSettings, &HostRecord::notification, &HostDefaults::notification,
             &NotificationSettings::notificationSchedule, NotificationFields>;

// Fills the six function slots of a descriptor from one Settings instantiation, so each table
// entry only gives data. Each slot takes a static member function as a plain function pointer; the
// template arguments fix which members it reaches, so no state is needed.
template <class Parts>
constexpr AlertKind WithSettings(AlertKind kind) {
  kind.hostSettings = Parts::Host;
  kind.defaultSettings = Parts::Defaults;
  kind.copyFromDefaults = Parts::FromDefaults;
  kind.copyToDefaults = Parts::ToDefaults;
  kind.copySettings = Parts::Copy;
  kind.schedule = Parts::ScheduleOf;
  return kind;
}

// Audible and message have no switch among the defaults: Add turns the
// sound on and the message box off whatever the defaults hold.
const AlertKind kKinds[kAlertKindCount] = {
    WithSettings<AudibleParts>({.id = AlertKindId::Audible,
                                .label = "audible",
                                .switchWord = "Audible Alert",
                                .scheduleWord = "Audible",
                                .factorySchedule = {1, 1, 100},
                                .newerKeys = false,
                                .defaultOn = nullptr,
                                .addOn = 1,
                                .on = &HostRecord::audibleAlert,
                                .given = &AlertCounters::audibleAlertsGiven,
                                .due = &AlertCounters::audibleDue,
                                .recoveryBit = 0,
                                .needsDesktop = true,
                                .listColumn = 10}),
    WithSettings<MessageParts>({.id = AlertKindId::Message,
                                .label = "message",
                                .switchWord = "Message Alert",
                                .scheduleWord = "Message",
                                .factorySchedule = {1, 3, 5},
                                .newerKeys = false,
                                .defaultOn = nullptr,
                                .addOn = 0,
                                .on = &HostRecord::messageAlert,
                                .given = &AlertCounters::messageAlertsGiven,
                                .due = &AlertCounters::messageDue,
                                .recoveryBit = 0,
                                .needsDesktop = true,
                                .listColumn = 11}),
    WithSettings<EmailParts>({.id = AlertKindId::Email,
                              .label = "email",
                              .switchWord = "E-mail Alert",
                              .scheduleWord = "E-mail",
                              .factorySchedule = {1, 3, 5},
                              .newerKeys = false,
                              .defaultOn = &HostDefaults::emailAlert,
                              .addOn = 0,
                              .on = &HostRecord::emailAlert,
                              .given = &AlertCounters::emailAlertsGiven,
                              .due = &AlertCounters::emailDue,
                              .recoveryBit = kEmailKind,
                              .needsDesktop = false,
                              .listColumn = 12,
                              .tellsEpisodes = true}),
    WithSettings<FileParts>({.id = AlertKindId::File,
                             .label = "file",
                             .switchWord = "File Alert",
                             .scheduleWord = "File",
                             .factorySchedule = {1, 3, 5},
                             .newerKeys = false,
                             .defaultOn = &HostDefaults::fileAlert,
                             .addOn = 0,
                             .on = &HostRecord::fileAlert,
                             .given = &AlertCounters::fileAlertsGiven,
                             .due = &AlertCounters::fileDue,
                             .recoveryBit = 0,
                             .needsDesktop = false,
                             .listColumn = 13}),
    WithSettings<NotificationParts>({.id = AlertKindId::Notification,
                                     .label = "notification",
                                     .switchWord = "Notification Alert",
                                     .scheduleWord = "Notification",
                                     .factorySchedule = {1, 1, 100},
                                     .newerKeys = true,
                                     .defaultOn = &HostDefaults::notificationAlert,
                                     .addOn = 0,
                                     .on = &HostRecord::notificationAlert,
                                     .given = &AlertCounters::notificationAlertsGiven,
                                     .due = &AlertCounters::notificationDue,
                                     .recoveryBit = kNotificationKind,
                                     .needsDesktop = false,
                                     .listColumn = -1,
                                     .tellsEpisodes = true}),
    WithSettings<PushParts>({.id = AlertKindId::Push,
                             .label = "push",
                             .switchWord = "Push Alert",
                             .scheduleWord = "Push",
                             .factorySchedule = {1, 3, 5},
                             .newerKeys = true,
                             .defaultOn = &HostDefaults::pushAlert,
                             .addOn = 0,
                             .on = &HostRecord::pushAlert,
                             .given = &AlertCounters::pushAlertsGiven,
                             .due = &AlertCounters::pushDue,
                             .recoveryBit = kPushKind,
                             .needsDesktop = false,
                             .listColumn = -1,
                             .tellsEpisodes = true}),
};

}  // namespace

// Gives the whole table in its declared order.
std::span<const AlertKind> AlertKinds() { return kKinds; }

// Indexes by the id's numeric value, so the entries of kKinds must stay in AlertKindId order and
// the id must be one of the table's.
const AlertKind& KindOf(AlertKindId id) { return kKinds[static_cast<std::size_t>(id)]; }

// Builds the three schedule keys from scheduleWord, such as "E-mail First After Failures", each
// from 1 to 100 with the kind's factory value as default; newerKeys is passed on as each key's
// sixth value.
void ScheduleFields(const AlertKind& kind, AlertSchedule& s, const FieldVisitor& f) {
  const std::string word(kind.scheduleWord);
  const AlertSchedule& factory = kind.factorySchedule;
  const bool newer = kind.newerKeys;
  f(word + " First After Failures",
    Field{&s.firstAfter, 1, 100, static_cast<int>(factory.firstAfter), false, newer});
  f(word + " Every Failures", Field{&s.every, 1, 100, static_cast<int>(factory.every), false,
                                    newer});
  f(word + " Alerts", Field{&s.alerts, 1, 100, static_cast<int>(factory.alerts), false, newer});
}

void ForEachKindHostField(const AlertKind& kind, HostRecord& host, const FieldVisitor& visit) {
  // The kind's on switch comes first, then its settings; for audible the key is "Audible Alert"
  // with default 0.
  visit(kind.switchWord, Field{&(host.*kind.on), 0, 1, 0, false, kind.newerKeys});
  kind.hostSettings(kind, host, visit);
}

// Every switch among the defaults came after the first version.
void ForEachKindDefaultField(const AlertKind& kind, HostDefaults& defaults,
                             const FieldVisitor& visit) {
  // Audible and message have no defaultOn, so among the defaults they get no switch key, only
  // their settings.
  if (kind.defaultOn) visit(kind.switchWord, Field{&(defaults.*kind.defaultOn), 0, 1, 0, false,
                                                   true});
  // Then the settings held under HostDefaults, with the same keys and ranges as a host's.
  kind.defaultSettings(kind, defaults, visit);
}

void TakeKindsFromDefaults(const HostDefaults& defaults, HostRecord& host) {
  for (const AlertKind& kind : AlertKinds()) {
    // For audible defaultOn is null, so the switch becomes addOn, 1; for email it takes
    // HostDefaults::emailAlert.
    host.*kind.on = kind.defaultOn ? defaults.*kind.defaultOn : kind.addOn;
    // The settings are copied whole for every kind, whether its switch ends up on or off.
    kind.copyFromDefaults(defaults, host);
  }
}

}  // namespace kestrelon
