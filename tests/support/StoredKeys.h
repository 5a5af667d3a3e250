/*
 * Tables of the settings store's keys, spelt exactly as users' files hold them, each grouped by
 * the store section it belongs to. They cover the integer defaults for new hosts with their
 * factory values, the text default keys, the text defaults with non-empty factory values, the
 * column width pairs of the "Monitor" and "Events" sections, the "Window" placement keys, and the
 * per-host key words. Tests iterate these arrays and check each entry against what the store
 * writes or reads. Everything is inline constexpr data over string literals, so each header
 * inclusion shares one definition and nothing is built at run time or carries state between tests.
 */
#pragma once

// The keys of the settings store as users' files hold them, spelt out: tests
// compare against these, never against the program's own key tables, so a
// misspelt key fails instead of losing what users stored.

namespace kestrelon::test {

// One integer setting as stored: a section, a key within it and its factory value. Both
// kFactoryIntDefaults and kFactoryColumnWidths are arrays of it, so one comparison loop can serve
// both tables.
struct StoredInt {
  // The section name as it appears in the file, such as "Options", "Monitor" or "Events"; a string
  // literal, not owned.
  const char* section;
  // The key exactly as stored, with its spaces and case, such as "Packet Size" or "E-mail First
  // After Failures"; a test that builds the key another way must match this spelling byte for
  // byte.
  const char* key;
  // The factory value, such as 32 for "Packet Size" or 200 for "Echo Spacing". In
  // kFactoryColumnWidths each column's "Width" and "Hide Width" pair has one zero and one nonzero
  // value, such as Host 140 and 0, or Port 0 and 60.
  int value;
};

// Section "Options": the integer defaults for new hosts, factory values.
inline constexpr StoredInt kFactoryIntDefaults[] = {
    {"Options", "Timeout", 5},
    {"Options", "Packet Size", 32},
    {"Options", "Retries", 3},
    {"Options", "Echoes", 5},
    {"Options", "Echo Spacing", 200},
    {"Options", "Slow Above", 0},
    {"Options", "Loss Above", 0},
    {"Options", "Slow Checks", 3},
    {"Options", "Address Family", 0},
    {"Options", "Play WAV File", 0},
    {"Options", "Play Sound Repeatedly", 0},
    {"Options", "Audible First After Failures", 1},
    {"Options", "Audible Every Failures", 1},
    {"Options", "Audible Alerts", 100},
    {"Options", "Icon", 0},
    {"Options", "Always On Top", 1},
    {"Options", "Close Manually", 0},
    {"Options", "Sec", 30},
    {"Options", "Message First After Failures", 1},
    {"Options", "Message Every Failures", 3},
    {"Options", "Message Alerts", 5},
    {"Options", "E-mail Alert", 0},
    {"Options", "E-mail First After Failures", 1},
    {"Options", "E-mail Every Failures", 3},
    {"Options", "E-mail Alerts", 5},
    {"Options", "Server Port", 25},
    {"Options", "Security", 0},
    {"Options", "Sign In", 0},
    {"Options", "File Alert", 0},
    {"Options", "Mode", 0},
    {"Options", "File First After Failures", 1},
    {"Options", "File Every Failures", 3},
    {"Options", "File Alerts", 5},
    {"Options", "Notification Alert", 0},
    {"Options", "Notification First After Failures", 1},
    {"Options", "Notification Every Failures", 1},
    {"Options", "Notification Alerts", 100},
    {"Options", "Push Alert", 0},
    {"Options", "Push First After Failures", 1},
    {"Options", "Push Every Failures", 3},
    {"Options", "Push Alerts", 5},
    {"Options", "Push Notify Recovery", 1},
    {"Options", "Notify Recovery", 0},
    {"Options", "Count In A Row", 0},
};

// Section "Options": the 17 text defaults, empty from the factory.
inline constexpr const char* kTextDefaultKeys[] = {
    "WAV File", "Text", "Server", "Sender", "Recipient",
    "Subject", "Message", "File", "Parameters", "Start In", "User Name", "Server Fingerprint",
    "Push URL", "Push Room", "Push Headers", "Push Body", "Push Server Fingerprint",
};

// One text default whose factory value is not empty; it carries no section because every entry of
// kFactoryTextDefaults belongs to "Options".
struct StoredText {
  // The key as stored, such as "Push Service"; it also appears in kTextDefaultKeys, which lists
  // every text default key, empty or not.
  const char* key;
  // The factory text expected under that key, such as "ntfy" for "Push Service" or "POST" for
  // "Push Method"; keys missing from kFactoryTextDefaults are expected to be empty.
  const char* value;
};
// Section "Options": the text defaults that are not empty from the factory.
inline constexpr StoredText kFactoryTextDefaults[] = {
    {"Push Service", "ntfy"},
    {"Push Method", "POST"},
};

// Sections "Monitor" and "Events": the width and hide width of every column.
inline constexpr StoredInt kFactoryColumnWidths[] = {
    {"Monitor", "Host Width", 140},          {"Monitor", "Host Hide Width", 0},
    {"Monitor", "Port Width", 0},            {"Monitor", "Port Hide Width", 60},
    {"Monitor", "Protocol Width", 0},        {"Monitor", "Protocol Hide Width", 60},
    {"Monitor", "Description Width", 140},   {"Monitor", "Description Hide Width", 0},
    {"Monitor", "Status Width", 140},        {"Monitor", "Status Hide Width", 0},
    {"Monitor", "Since Width", 130},         {"Monitor", "Since Hide Width", 0},
    {"Monitor", "Interval Width", 60},       {"Monitor", "Interval Hide Width", 0},
    {"Monitor", "Timeout Width", 0},         {"Monitor", "Timeout Hide Width", 70},
    {"Monitor", "Packet Size Width", 0},     {"Monitor", "Packet Size Hide Width", 70},
    {"Monitor", "Retries Width", 0},         {"Monitor", "Retries Hide Width", 60},
    {"Monitor", "Audible Width", 60},        {"Monitor", "Audible Hide Width", 0},
    {"Monitor", "Message Width", 60},        {"Monitor", "Message Hide Width", 0},
    {"Monitor", "E-mail Width", 60},         {"Monitor", "E-mail Hide Width", 0},
    {"Monitor", "File Width", 60},           {"Monitor", "File Hide Width", 0},
    {"Monitor", "Uptime 24h Width", 0},      {"Monitor", "Uptime 24h Hide Width", 80},
    {"Monitor", "Uptime 30d Width", 0},      {"Monitor", "Uptime 30d Hide Width", 80},
    {"Monitor", "Address Width", 0},         {"Monitor", "Address Hide Width", 130},
    {"Monitor", "RTT Width", 0},             {"Monitor", "RTT Hide Width", 70},
    {"Monitor", "Avg RTT Width", 0},         {"Monitor", "Avg RTT Hide Width", 70},
    {"Monitor", "Loss Width", 0},            {"Monitor", "Loss Hide Width", 50},
    {"Monitor", "Paused Width", 0},          {"Monitor", "Paused Hide Width", 90},
    {"Events", "Time Width", 140},           {"Events", "Time Hide Width", 0},
    {"Events", "Host Width", 140},           {"Events", "Host Hide Width", 0},
    {"Events", "Port Width", 0},             {"Events", "Port Hide Width", 60},
    {"Events", "Protocol Width", 0},         {"Events", "Protocol Hide Width", 60},
    {"Events", "Description Width", 140},    {"Events", "Description Hide Width", 0},
    {"Events", "Status Width", 140},         {"Events", "Status Hide Width", 0},
};

// Section "Window": the placement of the Details window.
inline constexpr const char* kWindowKeys[] = {"Show State", "Left Position", "Top Position",
                                              "Right Position", "Bottom Position"};

// Section "Options": the key words of one host, after "Host %u ".
inline constexpr const char* kHostKeyWords[] = {
    "Name", "Verify", "Port", "Protocol", "Description", "Interval", "Timeout", "Packet Size",
    "Retries", "Audible Alert", "Play WAV File", "WAV File", "Play Sound Repeatedly",
    "Audible First After Failures", "Audible Every Failures", "Audible Alerts", "Message Alert",
    "Icon", "Text", "Always On Top", "Close Manually", "Sec", "Message First After Failures",
    "Message Every Failures", "Message Alerts", "E-mail Alert", "Server", "Sender", "Recipient",
    "Subject", "Message", "E-mail First After Failures", "E-mail Every Failures", "E-mail Alerts",
    "Server Port", "Security", "Sign In", "User Name", "Server Fingerprint", "File Alert", "File", "Parameters", "Start In", "Mode", "File First After Failures",
    "File Every Failures", "File Alerts", "Address Family", "Notification Alert",
    "Notification First After Failures", "Notification Every Failures", "Notification Alerts", "Notify Recovery", "Count In A Row",
    "Paused Until", "Echoes", "Echo Spacing", "Depends On", "Push Alert", "Push Service",
    "Push URL", "Push Room", "Push Method", "Push Headers", "Push Body",
    "Push First After Failures", "Push Every Failures", "Push Alerts", "Push Notify Recovery",
    "Push Server Fingerprint", "Slow Above", "Loss Above", "Slow Checks",
};

}  // namespace kestrelon::test
