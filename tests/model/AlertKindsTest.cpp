#include <gtest/gtest.h>

#include <string>

#include "model/AlertKinds.h"
#include "model/HostListRules.h"
#include "model/HostStore.h"

namespace kestrelon {
namespace {

// Every kind's keys as users' stores hold them, spelt out.
struct StoredKind {
  AlertKindId id;
  const char* switchWord;     // "Host 1 " + this
  const char* scheduleWord;   // + " First After Failures" ...
  const char* defaultSwitch;  // among the defaults; nullptr: none
  int addedOn;                // what Add gives where the defaults keep no switch
  const char* label;
};

const StoredKind kStoredKinds[] = {
    {AlertKindId::Audible, "Audible Alert", "Audible", nullptr, 1, "audible"},
    {AlertKindId::Message, "Message Alert", "Message", nullptr, 0, "message"},
    {AlertKindId::Email, "E-mail Alert", "E-mail", "E-mail Alert", -1, "email"},
    {AlertKindId::File, "File Alert", "File", "File Alert", -1, "file"},
    {AlertKindId::Notification, "Notification Alert", "Notification", "Notification Alert", -1,
     "notification"},
    {AlertKindId::Push, "Push Alert", "Push", "Push Alert", -1, "push"},
};

std::string ScheduleKey(const char* prefix, const char* word, const char* part) {
  return std::string(prefix) + word + " " + part;
}

TEST(AlertKinds, EveryKindIsListedOnceInItsOrder) {
  ASSERT_EQ(AlertKinds().size(), std::size(kStoredKinds));
  for (std::size_t k = 0; k < std::size(kStoredKinds); ++k) {
    const AlertKind& kind = AlertKinds()[k];
    EXPECT_EQ(kind.id, kStoredKinds[k].id);
    EXPECT_EQ(&KindOf(kind.id), &kind);
    EXPECT_STREQ(kind.label, kStoredKinds[k].label);
  }
}

// A store written before the kinds were described as data reads the same:
// each kind's switch and schedule under the keys users have.
TEST(AlertKinds, AStoreWrittenBeforeReadsEachKindsSwitchAndSchedule) {
  for (const StoredKind& stored : kStoredKinds) {
    MemoryProfile p;
    p.WriteInt("Options", "Host Number", 1);
    p.WriteString("Options", "Host 1 Name", "gate");
    p.WriteInt("Options", std::string("Host 1 ") + stored.switchWord, 1);
    p.WriteInt("Options", ScheduleKey("Host 1 ", stored.scheduleWord, "First After Failures"), 4);
    p.WriteInt("Options", ScheduleKey("Host 1 ", stored.scheduleWord, "Every Failures"), 6);
    p.WriteInt("Options", ScheduleKey("Host 1 ", stored.scheduleWord, "Alerts"), 9);
    HostTable t;
    LoadHostTable(p, t);
    const HostRecord h = t.Get(0);
    for (const AlertKind& kind : AlertKinds()) {
      const bool this_one = kind.id == stored.id;
      EXPECT_EQ(kind.IsOn(h), this_one) << stored.switchWord << " / " << kind.label;
      if (this_one) {
        EXPECT_EQ(kind.ScheduleOf(h), (AlertSchedule{4, 6, 9})) << kind.label;
      }
    }
  }
}

TEST(AlertKinds, EachKindsKeysRoundTripInAHostAndInTheDefaults) {
  for (const StoredKind& stored : kStoredKinds) {
    const AlertKind& kind = KindOf(stored.id);
    HostRecord h = NewHostValues(HostDefaults::Factory());
    h.name = "gate";
    for (const AlertKind& other : AlertKinds()) h.*other.on = 0;
    h.*kind.on = 1;
    kind.schedule(h) = {3, 5, 11};
    MemoryProfile p;
    p.WriteInt("Options", "Host Number", 1);
    WriteHostKeys(p, 1, h);
    EXPECT_EQ(p.GetInt("Options", std::string("Host 1 ") + stored.switchWord, 0), 1);
    EXPECT_EQ(p.GetInt("Options", ScheduleKey("Host 1 ", stored.scheduleWord, "Alerts"), 0), 11);
    HostTable t;
    LoadHostTable(p, t);
    EXPECT_EQ(t.Get(0), h) << stored.label;

    // The defaults keep the same words without "Host %u ".
    MemoryProfile stored_defaults;
    stored_defaults.WriteInt("Options", ScheduleKey("", stored.scheduleWord, "Alerts"), 11);
    if (stored.defaultSwitch) stored_defaults.WriteInt("Options", stored.defaultSwitch, 1);
    const HostDefaults d = LoadDefaults(stored_defaults);
    MemoryProfile written;
    SaveDefaults(written, d);
    EXPECT_EQ(written.GetInt("Options", ScheduleKey("", stored.scheduleWord, "Alerts"), 0), 11);
    EXPECT_EQ(written.Has("Options", stored.switchWord), stored.defaultSwitch != nullptr)
        << stored.label;
    if (stored.defaultSwitch) {
      EXPECT_EQ(written.GetInt("Options", stored.defaultSwitch, 0), 1);
    }
    EXPECT_EQ(LoadDefaults(written), d) << stored.label;
  }
}

// Add takes every kind's settings from the defaults, and its switch from them
// where they keep one; the defaults pages copy them back.
TEST(AlertKinds, AddCopiesEachKindFromTheDefaults) {
  for (const StoredKind& stored : kStoredKinds) {
    MemoryProfile p;
    p.WriteInt("Options", ScheduleKey("", stored.scheduleWord, "First After Failures"), 2);
    p.WriteInt("Options", ScheduleKey("", stored.scheduleWord, "Every Failures"), 7);
    p.WriteInt("Options", ScheduleKey("", stored.scheduleWord, "Alerts"), 13);
    if (stored.defaultSwitch) p.WriteInt("Options", stored.defaultSwitch, 1);
    const HostRecord added = NewHostValues(LoadDefaults(p));
    const AlertKind& kind = KindOf(stored.id);
    EXPECT_EQ(kind.ScheduleOf(added), (AlertSchedule{2, 7, 13})) << stored.label;
    EXPECT_EQ(added.*kind.on, stored.defaultSwitch ? 1 : stored.addedOn) << stored.label;

    // The defaults pages edit a kind's settings in a host record and copy them back.
    HostDefaults back = HostDefaults::Factory();
    kind.copyToDefaults(added, back);
    MemoryProfile written;
    SaveDefaults(written, back);
    EXPECT_EQ(written.GetInt("Options", ScheduleKey("", stored.scheduleWord, "Every Failures"), 0),
              7)
        << stored.label;
  }
  const HostRecord factory = NewHostValues(HostDefaults::Factory());
  for (const StoredKind& stored : kStoredKinds)
    EXPECT_EQ(factory.*KindOf(stored.id).on, stored.addedOn == 1 ? 1 : 0) << stored.label;
}

// The push target's keys as stores hold them; a store without them has the
// kind off, an ntfy target without a URL, and recovery pushes where "Notify
// Recovery" asks for notices.
TEST(AlertKinds, PushSettingsHaveKeysOfTheirOwn) {
  MemoryProfile p;
  p.WriteInt("Options", "Host Number", 2);
  p.WriteString("Options", "Host 1 Name", "gate");
  p.WriteString("Options", "Host 2 Name", "older");
  p.WriteInt("Options", "Host 1 Push Alert", 1);
  p.WriteString("Options", "Host 1 Push Service", "webhook");
  p.WriteString("Options", "Host 1 Push URL", "https://hooks.example/T1");
  p.WriteString("Options", "Host 1 Push Room", "!r:example.org");
  p.WriteString("Options", "Host 1 Push Method", "PUT");
  p.WriteString("Options", "Host 1 Push Headers", "X-A: 1\nX-B: {secret}");
  p.WriteString("Options", "Host 1 Push Body", R"({"text": "{host}"})");
  p.WriteInt("Options", "Host 1 Push Notify Recovery", 0);
  p.WriteString("Options", "Host 1 Push Server Fingerprint", "ab12");
  HostTable t;
  LoadHostTable(p, t);
  const HostRecord h = t.Get(0);
  EXPECT_EQ(h.pushAlert, 1);
  EXPECT_EQ(h.push.service, "webhook");
  EXPECT_EQ(h.push.url, "https://hooks.example/T1");
  EXPECT_EQ(h.push.room, "!r:example.org");
  EXPECT_EQ(h.push.method, "PUT");
  EXPECT_EQ(h.push.headers, "X-A: 1\nX-B: {secret}");
  EXPECT_EQ(h.push.body, R"({"text": "{host}"})");
  EXPECT_EQ(h.push.notifyRecovery, 0);
  EXPECT_EQ(h.push.serverFingerprint, "ab12");
  const HostRecord older = t.Get(1);
  EXPECT_EQ(older.pushAlert, 0);
  EXPECT_EQ(older.push.notifyRecovery, 1);
  EXPECT_EQ(older.push.url, "");
  EXPECT_EQ(older.push.service, "ntfy");
  EXPECT_EQ(older.push.method, "POST");
  EXPECT_EQ(older.push.pushSchedule, (AlertSchedule{1, 3, 5}));
}

}  // namespace
}  // namespace kestrelon
