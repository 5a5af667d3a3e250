/*
 * Tests how hosts and their defaults go through an in-memory settings store and come back.
 * LoadHostTable reads the Host Number count and the numbered Host N keys of the Options section
 * into a HostTable, bringing counts, numbers and texts into range. WriteHostKeys and SaveDefaults
 * write the keys that loading and LoadDefaults read. ReloadHostTable reads the store again and
 * tells, for each new position, which old position's run state it carried over. Missing keys stand
 * for a store written before a setting existed, and each test fixes what such a store loads as.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "model/HostStore.h"
#include "tests/support/HostRecords.h"
#include "tests/support/StoredKeys.h"

namespace kestrelon {
namespace {

// Filled positionally as {key, text, number}, so {"Host 1 Interval", "", 0} writes the integer 0,
// not an empty text.
struct StoredKey {
  std::string key;
  std::string text;  // written as a text
  int number = 0;    // written as an integer when text is empty
};

// Calling it again over keys already in the store gives them their new values, which the reload
// tests rely on for Host Number and the names.
void Store(MemoryProfile& p, const std::vector<StoredKey>& keys) {
  for (const auto& k : keys) {
    if (k.text.empty()) p.WriteInt("Options", k.key, k.number);
    else p.WriteString("Options", k.key, k.text);
  }
}

TEST(HostStore, NoKeysGiveAnEmptyTable) {
  MemoryProfile p;
  HostTable t;
  LoadHostTable(p, t);
  EXPECT_EQ(t.Count(), 0);
  EXPECT_EQ(p.Size(), 0u) << "loading writes nothing back";
}

// Only a count above 500 is written back: 600 loads as 500 hosts, host 500 lands at position 499,
// and host 501's keys are left in the store.
TEST(HostStore, CountAbove500IsClampedAndWrittenBack) {
  MemoryProfile p;
  Store(p, {{"Host Number", "", 600}, {"Host 500 Name", "last", 0},
                               {"Host 501 Name", "beyond", 0}});
  HostTable t;
  LoadHostTable(p, t);
  EXPECT_EQ(t.Count(), 500);
  EXPECT_EQ(p.GetInt("Options", "Host Number", 0), 500);
  EXPECT_EQ(t.Get(499).name, "last");
  EXPECT_EQ(p.GetString("Options", "Host 501 Name"), "beyond") << "keys above stay";
}

// A count of -3 loads as no hosts rather than as an error.
TEST(HostStore, NegativeCountLoadsNothing) {
  MemoryProfile p;
  Store(p, {{"Host Number", "", -3}});
  HostTable t;
  LoadHostTable(p, t);
  EXPECT_EQ(t.Count(), 0);
}

TEST(HostStore, HostWithOnlyItsNameLoadsOffAndInRange) {
  MemoryProfile p;
  Store(p, {{"Host Number", "", 1}, {"Host 1 Name", "gate", 0}});
  HostTable t;
  LoadHostTable(p, t);
  const HostRecord h = t.Get(0);
  EXPECT_EQ(h.name, "gate");
  EXPECT_EQ(h.status, NotChecked);
  EXPECT_EQ(h.audibleAlert + h.messageAlert + h.emailAlert + h.fileAlert, 0);
  EXPECT_EQ(h.verify, 0);
  EXPECT_EQ(h.addressFamily, 1) << "hosts stored before IP versions existed stay IPv4";
  EXPECT_EQ(h.notificationAlert, 0) << "a store without the later alert keys raises as before";
  EXPECT_EQ(h.notification.notificationSchedule, (AlertSchedule{1, 1, 100}));
  EXPECT_EQ(h.recovery, (RecoverySettings{0, 0}));
  EXPECT_EQ(h.pausedUntil, 0);
  // Missing values would be out of range: a zero interval must never
  // become a zero-period timer.
  EXPECT_EQ(h.interval, 1);
  // Timeout and packet size are raised the same way, to 1 and 8, and the audible schedule's every
  // to 1.
  EXPECT_EQ(h.timeout, 1);
  EXPECT_EQ(h.packetSize, 8);
  EXPECT_EQ(h.audible.audibleSchedule.every, 1u);
  EXPECT_TRUE(h.since.empty());
  EXPECT_TRUE(h.checkStarted.empty());
}

TEST(HostStore, OutOfRangeValuesAreClampedTextsCut) {
  const std::string eighty(80, 'a');
  MemoryProfile p;
  // Each value sits just outside its range: interval 0 becomes 1, packet size 4096 becomes 512,
  // retries -1 becomes 0 rather than wrapping, port 70000 becomes 65535, Sec 601 becomes 600 and
  // every-failures 0 becomes 1. Interval 360 is the top of its range and stays.
  Store(p, {{"Host Number", "", 2},
                               {"Host 1 Name", eighty, 0},
                               {"Host 1 Description", std::string(95, 'd'), 0},
                               {"Host 1 Interval", "", 0},
                               {"Host 1 Packet Size", "", 4096},
                               {"Host 1 Retries", "", -1},
                               {"Host 1 Port", "", 70000},
                               {"Host 1 Sec", "", 601},
                               {"Host 1 E-mail Every Failures", "", 0},
                               {"Host 2 Name", eighty + "b", 0},
                               {"Host 2 Interval", "", 360},
                               {"Host 2 Server", std::string(300, 's'), 0}});
  HostTable t;
  LoadHostTable(p, t);
  const HostRecord a = t.Get(0), b = t.Get(1);
  EXPECT_EQ(a.name, eighty) << "80 characters are held whole";
  // Name and description are cut at 80: host 2's 81-character name loses its last letter, and the
  // 95-character description keeps 80.
  EXPECT_EQ(a.description.size(), 80u);
  EXPECT_EQ(a.interval, 1);
  EXPECT_EQ(a.packetSize, 512);
  EXPECT_EQ(a.retries, 0u);
  EXPECT_EQ(a.port, 65535);
  EXPECT_EQ(a.messageBox.sec, 600);
  EXPECT_EQ(a.email.emailSchedule.every, 1u);
  EXPECT_EQ(b.name, eighty);
  EXPECT_EQ(b.interval, 360);
  EXPECT_EQ(b.email.server.size(), 300u) << "only 80-character fields are cut";
}

TEST(HostStore, TextsAreCutAtEightyCharactersNeverInsideOne) {
  std::string e45, euro81, emoji80;
  // e45 is 90 bytes but 45 characters, so it stays whole; euro81 is 81 three-byte characters and
  // keeps 80 of them, 240 bytes, never a part of one.
  for (int i = 0; i < 45; ++i) e45 += "\xC3\xA9";          // é
  for (int i = 0; i < 81; ++i) euro81 += "\xE2\x82\xAC";  // €
  // emoji80 is 80 repeats of a four-byte sequence, 320 bytes, and loads whole because 80
  // characters fit.
  for (int i = 0; i < 80; ++i) emoji80 += "\xF0\x9F\x9B\xB0";
  std::string euro80;
  for (int i = 0; i < 80; ++i) euro80 += "\xE2\x82\xAC";
  const std::string stray = std::string(10, 'a') + "\xFF";  // not UTF-8: one character
  MemoryProfile p;
  Store(p, {{"Host Number", "", 3},
            {"Host 1 Name", e45, 0},
            {"Host 1 Description", euro81, 0},
            {"Host 2 Name", emoji80, 0},
            {"Host 2 Description", stray + std::string(85, 'b'), 0},
            {"Host 3 Name", "h", 0}});
  HostTable t;
  LoadHostTable(p, t);
  EXPECT_EQ(t.Get(0).name, e45) << "45 characters are not 90";
  EXPECT_EQ(t.Get(0).description, euro80);
  EXPECT_EQ(t.Get(1).name, emoji80);
  // The stray byte counts as one character, so 10 + 1 + 85 = 96 characters are cut to 80, leaving
  // 69 of the b's.
  EXPECT_EQ(t.Get(1).description, stray + std::string(69, 'b'));
}

TEST(HostStore, WrittenHostLoadsBackTheSame) {
  // LoadHostTable must rebuild a record equal to h, so every field EveryFieldSet fills has to
  // reach its own key and come back.
  const HostRecord h = test::EveryFieldSet();
  MemoryProfile p;
  p.WriteInt("Options", "Host Number", 1);
  WriteHostKeys(p, 1, h);
  EXPECT_EQ(p.Size(), 74u) << "48 host keys, notification, recovery, the pause, the echoes, "
                              "the parent, push, the slow episodes and the count";
  EXPECT_EQ(p.GetInt("Options", "Host 1 Slow Above", 0), 120);
  EXPECT_EQ(p.GetInt("Options", "Host 1 Loss Above", 0), 15);
  EXPECT_EQ(p.GetInt("Options", "Host 1 Slow Checks", 0), 4);
  EXPECT_EQ(p.GetInt("Options", "Host 1 Echoes", 0), 7);
  EXPECT_EQ(p.GetInt("Options", "Host 1 Echo Spacing", 0), 150);
  for (const char* word : test::kHostKeyWords)
    EXPECT_TRUE(p.Has("Options", std::string("Host 1 ") + word)) << word;
  EXPECT_EQ(p.GetInt("Options", "Host 1 Address Family", -1), 2);
  EXPECT_EQ(p.GetInt("Options", "Host 1 Notify Recovery", 0), 1);
  EXPECT_EQ(p.GetInt("Options", "Host 1 Count In A Row", 0), 1);
  // The pause is a text key; since "-1" loads as kPausedUntilResumed and the reloaded record
  // equals h, EveryFieldSet's pause is kPausedUntilResumed.
  EXPECT_EQ(p.GetString("Options", "Host 1 Paused Until"), "-1");
  EXPECT_EQ(p.GetInt("Options", "Host 1 Notification First After Failures", 0), 2);

  HostTable t;
  LoadHostTable(p, t);
  EXPECT_EQ(t.Get(0), h);
}

// A host stored before several echoes per check sends one, as it did; the
// spacing between echoes is within 10 ms .. 1 s.
TEST(HostStore, EchoesPerCheckLoadFromTheStore) {
  struct Case {
    int echoes, spacing;  // -1: no key
    std::uint32_t loadedEchoes;
    int loadedSpacing;
  };
  // Missing keys give 1 echo and 200 ms spacing. Echoes are kept within 1 to 20 and spacing within
  // 10 to 1000, so 0 and 5 rise to 1 and 10, 21 and 5000 fall to 20 and 1000, and both ends load
  // as stored.
  const Case cases[] = {{-1, -1, 1, 200}, {5, 200, 5, 200}, {0, 5, 1, 10},
                        {21, 5000, 20, 1000}, {1, 10, 1, 10}, {20, 1000, 20, 1000}};
  for (const Case& c : cases) {
    MemoryProfile p;
    p.WriteInt("Options", "Host Number", 1);
    p.WriteString("Options", "Host 1 Name", "gw");
    if (c.echoes >= 0) p.WriteInt("Options", "Host 1 Echoes", c.echoes);
    if (c.spacing >= 0) p.WriteInt("Options", "Host 1 Echo Spacing", c.spacing);
    HostTable t;
    LoadHostTable(p, t);
    EXPECT_EQ(t.Get(0).echoes, c.loadedEchoes) << c.echoes;
    EXPECT_EQ(t.Get(0).echoSpacing, c.loadedSpacing) << c.spacing;
  }
}

// A host stored before slow episodes watches for none; stored values are
// kept within the ranges the dialog offers.
TEST(HostStore, SlowThresholdsLoadFromTheStore) {
  struct Case {
    int slowAbove, lossAbove, checks;  // -1: no key
    SlowThresholds loaded;
  };
  // Missing keys give no slow or loss limit and 3 checks. Slow is kept within 0 to 60000, loss
  // within 0 to 99 and checks within 1 to 100, so -5, 100 and 0 load as 0, 99 and 1.
  const Case cases[] = {{-1, -1, -1, {0, 0, 3}},      {150, 20, 5, {150, 20, 5}},
                        {-5, 100, 0, {0, 99, 1}},     {70000, 0, 101, {60000, 0, 100}}};
  for (const Case& c : cases) {
    MemoryProfile p;
    p.WriteInt("Options", "Host Number", 1);
    p.WriteString("Options", "Host 1 Name", "gw");
    if (c.slowAbove != -1) p.WriteInt("Options", "Host 1 Slow Above", c.slowAbove);
    if (c.lossAbove != -1) p.WriteInt("Options", "Host 1 Loss Above", c.lossAbove);
    if (c.checks != -1) p.WriteInt("Options", "Host 1 Slow Checks", c.checks);
    HostTable t;
    LoadHostTable(p, t);
    const SlowThresholds loaded = t.Get(0).Thresholds();
    EXPECT_EQ(loaded.slowAboveMs, c.loaded.slowAboveMs) << c.slowAbove;
    EXPECT_EQ(loaded.lossAbovePercent, c.loaded.lossAbovePercent) << c.lossAbove;
    EXPECT_EQ(loaded.checks, c.loaded.checks) << c.checks;
  }
}

TEST(HostStore, APauseIsStoredAndKeptOverARestart) {
  struct Case {
    std::string stored;  // empty: no key
    std::int64_t loaded;
  };
  // No key, -7 and a text that is no number all load as 0, while -1 loads as kPausedUntilResumed
  // and large values load as stored.
  const Case cases[] = {{"", 0}, {"-1", kPausedUntilResumed}, {"1800000000", 1800000000},
                        {"4102444800", 4102444800}, {"-7", 0}, {"junk", 0}};
  for (const Case& c : cases) {
    MemoryProfile p;
    Store(p, {{"Host Number", "", 1}, {"Host 1 Name", "h", 0}});
    if (!c.stored.empty()) p.WriteString("Options", "Host 1 Paused Until", c.stored);
    HostTable t;
    LoadHostTable(p, t);
    EXPECT_EQ(t.Get(0).pausedUntil, c.loaded) << c.stored;
  }

  MemoryProfile p;
  Store(p, {{"Host Number", "", 3}, {"Host 1 Name", "a", 0}, {"Host 2 Name", "b", 0},
            {"Host 3 Name", "c", 0}});
  HostTable t;
  LoadHostTable(p, t);
  // Positions count from 0 and keys from 1: position 0 writes Host 1, and position 2 changes the
  // table's third record without touching Host 2's key. Position 7 is past the three hosts and
  // writes nothing.
  SetPausedUntil(t, p, {0, 2, 7}, 4102444800);
  EXPECT_EQ(p.GetString("Options", "Host 1 Paused Until"), "4102444800");
  EXPECT_FALSE(p.Has("Options", "Host 2 Paused Until"));
  EXPECT_FALSE(p.Has("Options", "Host 8 Paused Until")) << "no such host";
  EXPECT_EQ(t.Get(2).pausedUntil, 4102444800);
  // A pause holds strictly before its value: 4102444799 is paused and 4102444800 itself is not,
  // and a pause of 0 holds at no time.
  EXPECT_TRUE(IsPaused(t.Get(0), 4102444799));
  EXPECT_FALSE(IsPaused(t.Get(0), 4102444800));
  EXPECT_FALSE(IsPaused(t.Get(1), 0));
  // Lifting a pause writes "0" rather than removing the key, and a reload gives 0 for host 1 while
  // host 3's pause comes back.
  SetPausedUntil(t, p, {0}, 0);
  EXPECT_EQ(p.GetString("Options", "Host 1 Paused Until"), "0");
  HostTable reloaded;
  LoadHostTable(p, reloaded);
  EXPECT_EQ(reloaded.Get(0).pausedUntil, 0);
  EXPECT_EQ(reloaded.Get(2).pausedUntil, 4102444800) << "a restart keeps the pause";
}

TEST(HostDefaults, MissingKeysGiveFactoryValuesAndSaveWritesAll51) {
  MemoryProfile p;
  const HostDefaults d = LoadDefaults(p);
  EXPECT_EQ(d, HostDefaults::Factory());
  EXPECT_EQ(d.timeout, 5);
  EXPECT_EQ(d.packetSize, 32);
  EXPECT_EQ(d.retries, 3u);
  EXPECT_EQ(d.echoes, 5u) << "new hosts send five echoes per check";
  EXPECT_EQ(d.echoSpacing, 200);
  EXPECT_EQ(d.addressFamily, 0) << "new hosts use any IP version";
  EXPECT_EQ(d.audible.audibleSchedule, (AlertSchedule{1, 1, 100}));
  EXPECT_EQ(d.messageBox.alwaysOnTop, 1);
  EXPECT_EQ(d.messageBox.sec, 30);
  EXPECT_EQ(d.messageBox.messageSchedule, (AlertSchedule{1, 3, 5}));
  EXPECT_EQ(d.file.fileSchedule, (AlertSchedule{1, 3, 5}));
  EXPECT_EQ(d.recovery, (RecoverySettings{0, 0})) << "missing means off";
  EXPECT_EQ(d.notificationAlert, 0);
  EXPECT_EQ(d.emailAlert + d.fileAlert, 0) << "a store without these keys adds hosts as before";
  EXPECT_EQ(d.notification.notificationSchedule, (AlertSchedule{1, 1, 100}));
  EXPECT_EQ(d.pushAlert, 0);

  EXPECT_EQ(d.slowAbove + d.lossAbove, 0) << "a store without them watches for no episode";
  EXPECT_EQ(d.slowChecks, 3);

  // Saving writes 63 keys. Integer defaults carry their own section and read back through
  // GetString as their decimal text, while text defaults in Options read back as empty or as their
  // factory text.
  SaveDefaults(p, d);
  EXPECT_EQ(p.Size(), 63u);
  for (const test::StoredInt& k : test::kFactoryIntDefaults)
    EXPECT_EQ(p.GetString(k.section, k.key, "missing"), std::to_string(k.value)) << k.key;
  for (const char* key : test::kTextDefaultKeys)
    EXPECT_EQ(p.GetString("Options", key, "missing"), "") << key;
  for (const test::StoredText& k : test::kFactoryTextDefaults)
    EXPECT_EQ(p.GetString("Options", k.key, "missing"), k.value) << k.key;
}

// Numbers load as stored, for the dialogs to show and refuse; a pick from a
// list that has no such entry is clamped, as no control could show it.
TEST(HostDefaults, StoredOutOfRangeDefaultsLoadAsTheyAreExceptPicksFromLists) {
  using Read = int (*)(const HostDefaults&);
  // Read is a plain function pointer, which each captureless lambda converts to, so one cases
  // table can name the field to look at.
  const Read icon = [](const HostDefaults& d) { return d.messageBox.icon; };
  const Read mode = [](const HostDefaults& d) { return d.file.mode; };
  const Read timeout = [](const HostDefaults& d) { return d.timeout; };
  const Read sec = [](const HostDefaults& d) { return d.messageBox.sec; };
  struct Case {
    const char* key;
    int stored;
    Read loaded;
    int expected;
  };
  // Icon is held within 0 to 3 and Mode within 0 to 2, as picks from lists. A Timeout of 0 and a
  // Sec of 900 load unchanged, unlike a host's Sec, which loading cuts to 600.
  const Case cases[] = {{"Icon", 4, icon, 3},  {"Icon", -1, icon, 0},      {"Mode", 3, mode, 2},
                        {"Mode", -7, mode, 0}, {"Timeout", 0, timeout, 0}, {"Sec", 900, sec, 900}};
  for (const Case& c : cases) {
    MemoryProfile p;
    // Defaults sit under bare key names in Options, without the Host N prefix.
    p.WriteInt("Options", c.key, c.stored);
    EXPECT_EQ(c.loaded(LoadDefaults(p)), c.expected) << c.key << " " << c.stored;
  }
}

// What a run gives a host: a result, figures, failures and an outage.
void GiveRunState(HostRecord& h, int status) {
  // Fills only fields a check sets, none of which the store holds, so after a reload they show
  // whether a host's run state was carried over or started afresh.
  h.status = status;
  h.since = "12/01/26 10:00:00";
  h.checkStarted = "12/01/26 10:09:59";
  h.checkId = 7;
  h.counters.failures = 4;
  h.counters.fileAlertsGiven = 2;
  h.echo.address = "127.0.0.1";
  // One echo of 420 µs gives the host echo figures to carry.
  h.echo.Add(SummariseEchoes({std::chrono::microseconds(420)}));
  h.outage = {"12/01/26 10:00:00", 1796119200, kEmailKind};
}

TEST(HostStore, ReloadCarriesEverythingTheRunGaveUnchangedHostsWhereverTheyMoved) {
  MemoryProfile p;
  Store(p, {{"Host Number", "", 4}, {"Host 1 Name", "kept", 0}, {"Host 2 Name", "edited", 0},
            {"Host 3 Name", "paused", 0}, {"Host 4 Name", "busy", 0}});
  HostTable t;
  LoadHostTable(p, t);
  // Positions 0 to 2 get NoAnswer and the fourth, busy, gets Verifying, to stand for a check in
  // progress.
  t.Edit([](HostTable::Records& r, int&) {
    for (int i = 0; i < 4; ++i) GiveRunState(r[i], i == 3 ? Verifying : NoAnswer);
  });
  const HostTable::Records before = t.Read([](const HostTable::Records& r, int) { return r; });

  // Another program puts a host in front, edits one, pauses one and removes none.
  Store(p, {{"Host Number", "", 5}, {"Host 1 Name", "new", 0}, {"Host 2 Name", "kept", 0},
            {"Host 3 Name", "edited", 0}, {"Host 3 Timeout", "", 9}, {"Host 4 Name", "paused", 0},
            {"Host 4 Paused Until", "-1", 0}, {"Host 5 Name", "busy", 0}});
  // Each new position gives the old position it carried, or -1. The new host and the edited host,
  // whose Timeout changed, start afresh, while kept, paused and busy are found at their old
  // positions 0, 2 and 3, though each moved one down.
  EXPECT_EQ(ReloadHostTable(p, t), (std::vector<int>{-1, 0, -1, 2, 3}));
  ASSERT_EQ(t.Count(), 5);
  EXPECT_EQ(t.Get(0).status, NotChecked);
  EXPECT_EQ(t.Get(1), before[0]) << "status, since, counters, echo figures and outage";
  const HostRecord edited = t.Get(2);
  EXPECT_EQ(edited.status, NotChecked) << "its settings changed";
  EXPECT_EQ(edited.counters, AlertCounters{});
  EXPECT_EQ(edited.outage, Outage{});
  EXPECT_EQ(edited.echo, EchoStats{});
  HostRecord paused = before[2];
  paused.pausedUntil = kPausedUntilResumed;
  EXPECT_EQ(t.Get(3), paused) << "a pause is taken as stored and restarts nothing";
  EXPECT_EQ(t.Get(4), before[3]) << "a check under way goes on, still Verifying";

  // Names are compared as stored: a host whose name changed its letter case starts afresh.
  Store(p, {{"Host Number", "", 1}, {"Host 1 Name", "KEPT", 0}});
  EXPECT_EQ(ReloadHostTable(p, t), (std::vector<int>{-1}));
  EXPECT_EQ(t.Get(0).status, NotChecked);
  // After the count shrinks to 1 the records past it are emptied, so position 1 no longer names
  // kept.
  EXPECT_TRUE(t.Read([](const HostTable::Records& r, int) { return r[1].name.empty(); }))
      << "a check of a host that went finds no name to record into";
}

// RemoveSection matches the section name whole: Optionsx, which begins with Options, and Window
// keep their keys.
TEST(MemoryProfile, RemoveSectionLeavesOtherSections) {
  MemoryProfile p;
  p.WriteInt("Options", "Host Number", 2);
  p.WriteInt("Optionsx", "Kept", 1);
  p.WriteInt("Window", "Show State", 3);
  p.RemoveSection("Options");
  EXPECT_FALSE(p.Has("Options", "Host Number"));
  EXPECT_TRUE(p.Has("Optionsx", "Kept"));
  EXPECT_EQ(p.GetInt("Window", "Show State", 0), 3);
}

}  // namespace
}  // namespace kestrelon

namespace kestrelon {
namespace {

// A store written before the mail server settings existed still means plain
// SMTP to port 25 without signing in; later keys sit beside the other mail
// keys of their host and of the defaults.
TEST(HostStore, MailServerSettingsMissingFromAnOlderStoreMeanPlainSmtp) {
  // Only the server is stored; port, security, sign-in, user name and fingerprint follow the
  // older-store rule, and defaults without any mail keys also give port 25.
  MemoryProfile p;
  p.WriteInt("Options", "Host Number", 1);
  p.WriteString("Options", "Host 1 Name", "web");
  p.WriteString("Options", "Host 1 Server", "smtp.example");
  HostTable t;
  LoadHostTable(p, t);
  const EmailSettings e = t.Get(0).email;
  EXPECT_EQ(e.server, "smtp.example");
  EXPECT_EQ(e.serverPort, 25);
  EXPECT_EQ(e.security, 0);
  EXPECT_EQ(e.signIn, 0);
  EXPECT_EQ(e.userName, "");
  EXPECT_EQ(e.serverFingerprint, "");
  EXPECT_EQ(t.Get(0).interval, 1) << "the older keys keep their own rule";
  EXPECT_EQ(LoadDefaults(p).email.serverPort, 25);
}

TEST(HostStore, MailServerSettingsHaveKeysOfTheirOwn) {
  HostRecord h;
  h.name = "web";
  h.email.serverPort = 465;
  h.email.security = 2;
  h.email.signIn = 1;
  h.email.userName = "monitor";
  h.email.serverFingerprint = "ab12";
  MemoryProfile p;
  // WriteHostKeys writes under the number it is given, here 3, with no Host Number key in the
  // store.
  WriteHostKeys(p, 3, h);
  EXPECT_EQ(p.GetInt("Options", "Host 3 Server Port", 0), 465);
  EXPECT_EQ(p.GetInt("Options", "Host 3 Security", 0), 2);
  EXPECT_EQ(p.GetInt("Options", "Host 3 Sign In", 0), 1);
  EXPECT_EQ(p.GetString("Options", "Host 3 User Name"), "monitor");
  EXPECT_EQ(p.GetString("Options", "Host 3 Server Fingerprint"), "ab12");

  HostDefaults d = HostDefaults::Factory();
  // The defaults carry the same mail settings under bare key names, so one EmailSettings value
  // shows both layouts.
  d.email = h.email;
  MemoryProfile defaults;
  SaveDefaults(defaults, d);
  EXPECT_EQ(defaults.GetInt("Options", "Server Port", 0), 465);
  EXPECT_EQ(defaults.GetInt("Options", "Security", 0), 2);
  EXPECT_EQ(defaults.GetInt("Options", "Sign In", 0), 1);
  EXPECT_EQ(defaults.GetString("Options", "User Name"), "monitor");
  EXPECT_EQ(defaults.GetString("Options", "Server Fingerprint"), "ab12");
}

}  // namespace
}  // namespace kestrelon
