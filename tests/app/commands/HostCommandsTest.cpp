/*
 * Exercises the command-line host commands --add, --remove, --import, --export and --list against
 * an in-memory profile. It checks their stdout, stderr and exit status, and the host table that
 * LoadHostTable reads back. Command parses the arguments with TakeHostCommand, runs them through
 * RunHostCommand and captures both streams; Import writes the file first. The last tests go
 * through RunHostCommandLine, which also hands the changed entries to a callback. The forked test
 * shows it signals a running copy found through its single-instance lock.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/commands/HostCommands.h"
#include "desktop/QtProfile.h"
#include "model/HostStore.h"
#include "model/SettingsKeys.h"
#include "platform/SingleInstance.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

struct CommandRun {
  HostCommandResult result;
  std::string out;
  std::string err;
};

// A parse failure is reported through EXPECT_TRUE and yields a default CommandRun, so callers see
// empty output.
CommandRun Command(Profile& store, std::vector<std::string> args) {
  std::string error;
  const auto command = TakeHostCommand(args, error);
  EXPECT_TRUE(command) << error;
  CommandRun run;
  if (!command) return run;
  std::ostringstream out, err;
  run.result = RunHostCommand(*command, store, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

// Writes text as the file a user hands to --import, and imports it.
CommandRun Import(Profile& store, const std::string& file, const std::string& text) {
  // Binary mode writes the text byte for byte, so the CR LF test keeps its carriage returns.
  std::ofstream(file, std::ios::binary) << text;
  return Command(store, {"--import", file});
}

// Reads the hosts back the way the program loads them, in table order.
std::vector<HostRecord> Loaded(Profile& store) {
  HostTable table;
  LoadHostTable(store, table);
  std::vector<HostRecord> hosts;
  for (int i = 0; i < table.Count(); ++i) hosts.push_back(table.Get(i));
  return hosts;
}

std::string Repeat(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

struct AddCase {
  std::vector<std::string> args;
  std::string refusal;  // empty: added
};

TEST(HostCommands, AddFollowsTheDialogRules) {
  // The cases run in order against one store, so later ones see the hosts that earlier ones added.
  // Five are accepted: gateway, gateway on 80/tcp, gateway on 80/udp, the 80-character name, and
  // line with 80 é.
  const std::vector<AddCase> cases = {
      {{"--add", " gate way "}, ""},
      {{"--add", "GATEWAY"}, "This host already exists in the list.\n"},
      {{"--add", "gateway", "--port", "80", "--tcp"}, ""},
      {{"--add", "gateway", "--port", "80"}, "This host already exists in the list.\n"},
      {{"--add", "gateway", "--port", "80", "--udp"}, ""},
      {{"--add", "   "}, "Unrecognized host data.\n"},
      {{"--add", "x", "--port", "65536", "--tcp"},
       "--port: Please enter an integer between 0 and 65535.\n"},
      {{"--add", "x", "--interval", "0"}, "--interval: Please enter an integer between 1 and 360.\n"},
      {{"--add", "x", "--interval", "ten"}, "--interval: Please enter a positive integer.\n"},
      {{"--add", std::string(81, 'n')}, "The host name is longer than 80 characters.\n"},
      {{"--add", "x", "--description", std::string(81, 'd')},
       "The description is longer than 80 characters.\n"},
      {{"--add", std::string(80, 'n'), "--description", "rack 4", "--interval", "360"}, ""},
      {{"--add", "line", "--description", Repeat("\u00e9", 81)},
       "The description is longer than 80 characters.\n"},
      {{"--add", "line", "--description", Repeat("\u00e9", 80)}, ""},
      {{"--add", "a\nb"}, "The host name contains a control character.\n"},
      {{"--add", "a\x7f"}, "The host name contains a control character.\n"},
      {{"--add", "x", "--description", "one\ntwo"},
       "The description contains a control character.\n"},
      {{"--add", "x", "--description", "tab\there"},
       "The description contains a control character.\n"},
      {{"--add", "x", "--description", "next line \u0085"},
       "The description contains a control character.\n"},
  };
  // Names lose their spaces, and duplicates are found without regard to case. --port without --tcp
  // or --udp counts as TCP, so it repeats the 80/tcp entry. Lengths count characters, not bytes:
  // 80 é (160 bytes in UTF-8) fit and 81 do not, and DEL and U+0085 are control characters.
  MemoryProfile store;
  std::size_t added = 0;
  for (const AddCase& c : cases) {
    const CommandRun run = Command(store, c.args);
    EXPECT_EQ(run.err, c.refusal) << c.args[1];
    // A refusal gives a non-zero exit and leaves changed false, while an accepted case reports a
    // change.
    EXPECT_EQ(run.result.exitStatus != 0, !c.refusal.empty()) << c.args[1];
    EXPECT_EQ(run.result.changed, c.refusal.empty()) << c.args[1];
    if (c.refusal.empty()) ++added;
  }
  const auto hosts = Loaded(store);
  ASSERT_EQ(hosts.size(), added);
  // The first host, given as " gate way ", is stored with every space removed; without --port it
  // is not verified.
  EXPECT_EQ(hosts[0].name, "gateway");
  EXPECT_EQ(hosts[0].verify, 0);
  EXPECT_EQ(hosts[1].port, 80);
  EXPECT_EQ(hosts[1].protocol, Tcp);
  EXPECT_EQ(hosts[2].protocol, Udp);
  EXPECT_EQ(hosts[3].description, "rack 4");
  EXPECT_EQ(hosts[3].interval, 360);
}

TEST(HostCommands, NewHostTakesTheDefaultsAsAddDoes) {
  MemoryProfile store;
  // Defaults stored in Options seed a new host; with no stored default, a host gets an interval of
  // 10 and a packet size of 32.
  store.WriteInt("Options", "Timeout", 7);
  store.WriteString("Options", "Server", "mail.lab");
  store.WriteInt("Options", "Message Alerts", 9);
  ASSERT_EQ(Command(store, {"--add", "gate"}).result.exitStatus, 0);
  const HostRecord h = Loaded(store).at(0);
  EXPECT_EQ(h.interval, 10);
  EXPECT_EQ(h.timeout, 7);
  EXPECT_EQ(h.packetSize, 32) << "factory value of a missing default";
  EXPECT_EQ(h.email.server, "mail.lab");
  EXPECT_EQ(h.messageBox.messageSchedule.alerts, 9u);
  EXPECT_EQ(h.audibleAlert, 1);
  EXPECT_EQ(h.messageAlert + h.emailAlert + h.fileAlert, 0) << "only the audible alert is on";
  EXPECT_EQ(store.GetString("Options", "Host 1 Name"), "gate");
  // The new host becomes Host 1, and the count rises to 1.
  EXPECT_EQ(store.GetInt("Options", "Host Number", 0), 1);
}

TEST(HostCommands, The501stHostIsRefused) {
  MemoryProfile store;
  // Seeding 499 names lets the 500th add succeed and makes the 501st hit the limit.
  store.WriteInt("Options", "Host Number", 499);
  for (int n = 1; n <= 499; ++n)
    store.WriteString("Options", "Host " + std::to_string(n) + " Name", "h" + std::to_string(n));
  EXPECT_EQ(Command(store, {"--add", "last"}).result.exitStatus, 0);
  const CommandRun run = Command(store, {"--add", "beyond"});
  EXPECT_EQ(run.err, "Unable to add host. The maximum number of hosts is 500.\n");
  EXPECT_NE(run.result.exitStatus, 0);
  EXPECT_EQ(Loaded(store).size(), 500u);
}

TEST(HostCommands, ImportReportsEachRefusedLineAndAddsTheRest) {
  test::TempDir dir;
  const std::string file = dir.File("hosts.txt");
  MemoryProfile store;
  const CommandRun run = Import(store, file,
                                "# lab hosts\n"
                                "\n"
                                "gate\n"
                                "web 80/tcp Front door  \n"
                                "  dns 53/UDP   resolver one\n"
                                "WEB 80/tcp again\n"
                                "x 70000/tcp\n"
                                "printer second floor\n"
                                "   # indented comment\n");
  EXPECT_EQ(run.err, file + ":6: This host already exists in the list.\n" + file +
                         ":7: Please enter an integer between 0 and 65535.\n");
  // Refused lines give a non-zero exit, yet the accepted lines are stored and changed is true.
  EXPECT_NE(run.result.exitStatus, 0);
  EXPECT_TRUE(run.result.changed);
  const auto hosts = Loaded(store);
  ASSERT_EQ(hosts.size(), 4u);
  struct Expected { const char* name; int verify; int port; int protocol; const char* description; };
  // Leading and trailing spaces go, and a port field with /tcp or /UDP (either case) sets
  // verification and protocol. Any further words form the description; without a port field, every
  // word after the name is the description.
  const Expected expected[] = {{"gate", 0, 0, Tcp, ""},
                               {"web", 1, 80, Tcp, "Front door"},
                               {"dns", 1, 53, Udp, "resolver one"},
                               {"printer", 0, 0, Tcp, "second floor"}};
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    EXPECT_EQ(hosts[i].name, expected[i].name);
    EXPECT_EQ(hosts[i].verify, expected[i].verify) << expected[i].name;
    EXPECT_EQ(hosts[i].port, expected[i].port) << expected[i].name;
    EXPECT_EQ(hosts[i].protocol, expected[i].protocol) << expected[i].name;
    EXPECT_EQ(hosts[i].description, expected[i].description) << expected[i].name;
    EXPECT_EQ(hosts[i].interval, 10);
  }
  // A file that cannot be read fails the command.
  EXPECT_NE(Command(store, {"--import", dir.File("missing")}).result.exitStatus, 0);
}

TEST(HostCommands, ListAndExportReadBackThroughImport) {
  MemoryProfile store;
  Command(store, {"--add", "gate", "--interval", "5"});
  Command(store, {"--add", "web", "--port", "443", "--tcp", "--description", "shop front"});
  // --list writes tab-separated number, name, port, protocol, description and interval; N/A marks
  // the port and protocol of an unverified host.
  EXPECT_EQ(Command(store, {"--list"}).out,
            "1\tgate\tN/A\tN/A\t\t5 min\n"
            "2\tweb\t443\tTCP\tshop front\t10 min\n");
  // What --export writes is read back by --import into an empty store and exported again
  // unchanged.
  const std::string exported = Command(store, {"--export"}).out;
  test::TempDir dir;
  std::ofstream(dir.File("hosts")) << exported;
  MemoryProfile copy;
  EXPECT_EQ(Command(copy, {"--import", dir.File("hosts")}).result.exitStatus, 0);
  EXPECT_EQ(Command(copy, {"--export"}).out, exported);
}

TEST(HostCommands, ImportRefusesControlCharactersAndMalformedPortFieldsByLineNumber) {
  test::TempDir dir;
  const std::string file = dir.File("hosts.txt");
  MemoryProfile store;
  // The length argument keeps the NUL inside the string, where a C string would end.
  const CommandRun run = Import(store, file,
                                "gate\n"
                                "tab\tseparated\tline\n" +
                                    std::string("nul\0inside", 10) +
                                    "\n"
                                    "host -1/tcp\n"
                                    "NAME 8080/tcp\n");
  const std::string control =
      ": The line contains a tab or another control character; separate the fields by spaces.\n";
  // Lines with a tab or a NUL get the same message, and -1/tcp is a malformed port field rather
  // than a range error. Refused lines are skipped and the rest imported.
  EXPECT_EQ(run.err, file + ":2" + control + file + ":3" + control + file +
                         ":4: Malformed port field \"-1/tcp\": give PORT/tcp or PORT/udp, or the "
                         "description in double quotes.\n");
  EXPECT_NE(run.result.exitStatus, 0);
  EXPECT_EQ(Command(store, {"--list"}).out,
            "1\tgate\tN/A\tN/A\t\t10 min\n"
            "2\tNAME\t8080\tTCP\t\t10 min\n");
}

TEST(HostCommands, AnImportFileWithCrLfLineEndsLeavesNoCarriageReturn) {
  test::TempDir dir;
  const std::string file = dir.File("hosts.txt");
  MemoryProfile store;
  // Carriage returns are dropped before fields are split. A quoted name starting with # is a host,
  // not a comment, and a quoted description keeps its trailing space.
  const CommandRun run = Import(store, file,
                                "# from a Windows editor\r\ngate\r\nweb 80/tcp Front door\r\n"
                                "NAME 8080/tcp\r\nprinter second floor  \r\n"
                                "\"#hash\" \"quoted \"\r\n");
  EXPECT_EQ(run.err, "");
  const auto hosts = Loaded(store);
  ASSERT_EQ(hosts.size(), 5u);
  for (const HostRecord& h : hosts) {
    EXPECT_EQ(h.name.find('\r'), std::string::npos) << h.name;
    EXPECT_EQ(h.description.find('\r'), std::string::npos) << h.name;
  }
  EXPECT_EQ(hosts[1].description, "Front door");
  // NAME 8080/tcp has no words after its port field, so its description is empty.
  EXPECT_EQ(hosts[2].description, "");
  EXPECT_EQ(hosts[4].description, "quoted ");
}

// What --add takes in, --export writes so that --import into an empty store
// gives the same list.
TEST(HostCommands, ExportThenImportIsARoundTripForAwkwardNamesAndDescriptions) {
  // Each name or description here could be misread on import as a comment, a quote, an escape,
  // padding, a port field or a lone dash. The export must write each one in a form --import reads
  // back unchanged.
  const std::vector<std::vector<std::string>> adds = {
      {"--add", "gate"},
      {"--add", "#hash", "--description", "# not a comment"},
      {"--add", "\"quoted", "--description", "\"starts with a quote"},
      {"--add", "back\\slash", "--description", "ends in a backslash\\"},
      {"--add", "padded", "--description", "  two spaces at both ends  "},
      {"--add", "port-like", "--description", "8080/tcp is no port here"},
      {"--add", "all-day", "--description", "24/7 desk"},
      {"--add", "web", "--port", "53", "--udp", "--description", "80/tcp after a port"},
      {"--add", "spaced", "--description", "a  b   c"},
      {"--add", "dash", "--description", "-"},
      {"--add", "one-quote", "--description", "\""},
      {"--add", "mixed", "--description", "mid \"quote\" and \\ backslash"},
      {"--add", Repeat("\u00fc", 80), "--description", Repeat("\u00e9", 80)},
      {"--add", "web", "--port", "0", "--tcp", "--description", "port zero"},
  };
  MemoryProfile store;
  for (const auto& add : adds) ASSERT_EQ(Command(store, add).err, "") << add[1];
  const CommandRun exported = Command(store, {"--export"});
  EXPECT_EQ(exported.result.exitStatus, 0);
  test::TempDir dir;
  std::ofstream(dir.File("hosts")) << exported.out;
  MemoryProfile copy;
  const CommandRun imported = Command(copy, {"--import", dir.File("hosts")});
  EXPECT_EQ(imported.err, "") << exported.out;
  // Comparing --list output checks names, ports, protocols, descriptions and intervals at once.
  EXPECT_EQ(Command(copy, {"--list"}).out, Command(store, {"--list"}).out) << exported.out;
  EXPECT_EQ(Loaded(copy).size(), adds.size());
}

TEST(HostCommands, ExportLeavesOutAStoredHostWithAControlCharacterAndSaysSo) {
  MemoryProfile store;
  Command(store, {"--add", "gate"});
  Command(store, {"--add", "web"});
  // Writing the profile directly puts a newline into a stored name, which --add would refuse.
  store.WriteString("Options", "Host 1 Name", "ga\nte");
  const CommandRun run = Command(store, {"--export"});
  // Host 1 is skipped with a message on stderr; the other host and the header are still written,
  // and the exit is non-zero.
  EXPECT_EQ(run.out, "# Kestrelon hosts: NAME [PORT/tcp|PORT/udp] [description]\nweb\n");
  EXPECT_EQ(run.err, "Host 1 is left out: The host name contains a control character.\n");
  EXPECT_NE(run.result.exitStatus, 0);
}

TEST(HostCommands, RemoveTakesTheNamedEntriesAndKeepsTheRestOfTheSection) {
  MemoryProfile store;
  // Unrelated Options keys are set first, so the test can show that removal keeps them.
  store.WriteInt("Options", "Program Status", 0);
  store.WriteInt("Options", "Timeout", 9);
  for (auto args : std::vector<std::vector<std::string>>{
           {"--add", "a"}, {"--add", "web"}, {"--add", "web", "--port", "80"},
           {"--add", "web", "--port", "443"}, {"--add", "z"}})
    Command(store, args);
  // A name with a port removes only that entry, matched without regard to case; a bare name then
  // removes every remaining entry of that name.
  EXPECT_EQ(Command(store, {"--remove", "WEB:80"}).result.exitStatus, 0);
  auto names = [&] {
    std::string s;
    for (const HostRecord& h : Loaded(store)) s += h.name + ":" + PortText(h) + " ";
    return s;
  };
  EXPECT_EQ(names(), "a:N/A web:N/A web:443 z:N/A ");
  EXPECT_EQ(Command(store, {"--remove", "web"}).result.exitStatus, 0);
  EXPECT_EQ(names(), "a:N/A z:N/A ");
  const CommandRun missing = Command(store, {"--remove", "web"});
  EXPECT_EQ(missing.err, "web is not in the list.\n");
  EXPECT_NE(missing.result.exitStatus, 0);
  // Fallbacks that differ from the stored values make a deleted key fail these checks.
  EXPECT_EQ(store.GetInt("Options", "Program Status", 1), 0);
  EXPECT_EQ(store.GetInt("Options", "Timeout", 0), 9);
}

// A hosts file's entry keeps its figures and its parent, wherever the parent
// stands; labels belong to a hosts file only, which the output says.
TEST(HostCommands, ImportOfAHostsFileKeepsFiguresAndParents) {
  test::TempDir dir;
  const std::string file = dir.File("hosts.yaml");
  MemoryProfile store;
  // A YAML list: web names gate as its parent before gate appears, gate carries labels, and lost
  // names a parent that is never defined.
  const CommandRun run = Import(store, file,
                                "- name: web\n  port: 443\n  interval: 5\n  timeout: 3\n"
                                "  echoes: 4\n  parent: gate\n"
                                "- name: gate\n  labels: {site: b}\n"
                                "- name: lost\n  parent: nowhere\n");
  EXPECT_EQ(run.err, file + ":7: labels are kept only in a hosts file (--hosts-file).\n" + file +
                         ":9: The host it depends on is not in the list. The host is added "
                         "without it.\n");
  EXPECT_EQ(run.result.exitStatus, 1);
  // A verified host is named as name:port, and the others by name alone.
  EXPECT_EQ(run.result.changedHosts, (std::vector<std::string>{"web:443", "gate", "lost"}));
  const auto hosts = Loaded(store);
  ASSERT_EQ(hosts.size(), 3u);
  EXPECT_EQ(hosts[0].interval, 5);
  EXPECT_EQ(hosts[0].timeout, 3);
  EXPECT_EQ(hosts[0].echoes, 4u);
  EXPECT_EQ(hosts[0].dependsOn, "gate");
  EXPECT_EQ(hosts[2].dependsOn, "");
  EXPECT_TRUE(hosts[1].labels.empty());
}

// A parent enters with its host from --add and --import, wherever it stands
// in the file; self, circles and unknown parents are refused with why, and a
// removed parent takes its dependents' links with it, said on the output.
TEST(HostCommands, ParentsEnterWithTheirHostsAndLeaveWithThem) {
  test::TempDir dir;
  const std::string file = dir.File("hosts.txt");
  MemoryProfile store;
  // web names gate, and gate names router, before either appears. loop's link to itself is dropped
  // with a warning, and the host is kept.
  const CommandRun imported = Import(store, file,
                                     "web 80/tcp depends-on=gate Front door\n"
                                     "gate depends-on=router\n"
                                     "loop depends-on=loop\n"
                                     "router\n"
                                     "app depends-on=web:80/tcp\n");
  EXPECT_EQ(imported.err, file + ":3: A host cannot depend on itself. The host is added without it.\n");
  // Through --add, an unknown parent or the host itself (compared without case) refuses the whole
  // add.
  EXPECT_EQ(Command(store, {"--add", "db", "--depends-on", "nowhere"}).err,
            "The host it depends on is not in the list.\n");
  EXPECT_EQ(Command(store, {"--add", "db", "--depends-on", "DB"}).err,
            "A host cannot depend on itself.\n");
  EXPECT_EQ(Command(store, {"--add", "db", "--depends-on", "app"}).result.exitStatus, 0);
  const std::string exported = Command(store, {"--export"}).out;
  // Export writes a link as depends-on=NAME, adding :PORT/tcp for a verified parent, and writes
  // loop without its dropped link.
  EXPECT_EQ(exported,
            "# Kestrelon hosts: NAME [PORT/tcp|PORT/udp] [description]\n"
            "web 80/tcp depends-on=gate Front door\n"
            "gate depends-on=router\n"
            "loop\n"
            "router\n"
            "app depends-on=web:80/tcp\n"
            "db depends-on=app\n");
  MemoryProfile copy;
  std::ofstream(dir.File("copy")) << exported;
  EXPECT_EQ(Command(copy, {"--import", dir.File("copy")}).result.exitStatus, 0);
  EXPECT_EQ(Command(copy, {"--export"}).out, exported);

  // Removing web unlinks app, which depended on it, and says so on stdout; db still depends on
  // app.
  const CommandRun removed = Command(store, {"--remove", "web"});
  EXPECT_EQ(removed.out, "app no longer depends on web:80/tcp, which was removed.\n");
  const auto hosts = Loaded(store);
  ASSERT_EQ(hosts.size(), 5u);
  EXPECT_EQ(hosts[3].name, "app");
  EXPECT_EQ(hosts[3].dependsOn, "");
  EXPECT_EQ(hosts[4].dependsOn, "app");
}

TEST(HostCommands, WrongUsageIsExplained) {
  // TakeHostCommand itself refuses each misuse, before anything runs.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--list", "--export"}, "Give one of --list, --add, --remove, --import, --export."},
      {{"--add"}, "--add needs a value."},
      {{"--list", "--port", "80"},
       "--port, --tcp, --udp, --description and --interval go with --add."},
      {{"--add", "x", "--udp"}, "--tcp and --udp go with --port."},
  };
  for (auto [args, message] : cases) {
    std::string error;
    EXPECT_FALSE(TakeHostCommand(args, error));
    EXPECT_EQ(error, message);
  }
  // Only the host command's own arguments are taken out of the vector; the rest stay, in order,
  // for the caller.
  std::vector<std::string> others = {"--config", "f", "--list", "--log-dir", "d"};
  std::string error;
  EXPECT_TRUE(TakeHostCommand(others, error));
  EXPECT_EQ(others, (std::vector<std::string>{"--config", "f", "--log-dir", "d"}));
  std::vector<std::string> none = {"--config", "f"};
  // With no host command present, the result is false and error stays empty, which tells this case
  // apart from a usage error.
  EXPECT_FALSE(TakeHostCommand(none, error));
  EXPECT_EQ(error, "");
}

TEST(HostCommands, AStoreThatCannotBeWrittenIsARefusal) {
  test::TempDir dir;
  // A regular file where the profile's folder should be makes the store unwritable, so the add
  // exits 1.
  std::ofstream(dir.File("file")) << "not a folder";
  QtProfile store(QString::fromStdString(dir.File("file") + "/Kestrelon.conf"));
  std::vector<std::string> args = {"--add", "gate"};
  EXPECT_EQ(RunHostCommandLine(args, store), 1);
}

// The running copy is told which entries changed, as the control socket names them.
TEST(HostCommands, EachChangeNamesTheHostsItTouched) {
  test::TempDir dir;
  MemoryProfile store;
  // The entry is named after trimming: spaces removed, and a port added as name:port.
  EXPECT_EQ(Command(store, {"--add", " gate way "}).result.changedHosts,
            (std::vector<std::string>{"gateway"}));
  EXPECT_EQ(Command(store, {"--add", "gateway", "--port", "80", "--udp"}).result.changedHosts,
            (std::vector<std::string>{"gateway:80"}));
  EXPECT_TRUE(Command(store, {"--add", "gateway"}).result.changedHosts.empty()) << "refused";
  EXPECT_EQ(Command(store, {"--remove", "gateway:80"}).result.changedHosts,
            (std::vector<std::string>{"gateway:80"}));
  std::ofstream(dir.File("hosts")) << "gateway\nprinter 631/tcp ink\nscanner\n";
  std::vector<std::string> told;
  std::vector<std::string> import = {"--import", dir.File("hosts")};
  // The callback hears only the entries the import added, while the exit is 1 because one line was
  // refused.
  EXPECT_EQ(RunHostCommandLine(import, store, [&](const std::vector<std::string>& changed) {
    told = changed;
  }), 1) << "gateway was there already";
  EXPECT_EQ(told, (std::vector<std::string>{"printer:631", "scanner"}));
}

// Global so that the signal handler in the child can find the pipe.
int reloadPipe = -1;
void OnReload(int) { [[maybe_unused]] auto n = write(reloadPipe, "r", 1); }

TEST(HostCommands, AChangeReachesTheRunningCopyAndAFailureDoesNot) {
  test::TempDir runtime;
  const char* old = getenv("XDG_RUNTIME_DIR");
  const std::string saved = old ? old : "";
  // Pointing XDG_RUNTIME_DIR at a temporary folder keeps the child's lock, and the command's
  // search for a running copy, inside this test.
  setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
  int ready[2], reloads[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(reloads), 0);
  // The child takes the single-instance lock, tells the parent through the ready pipe, then
  // sleeps, writing r to the reloads pipe each time SIGUSR1 arrives.
  const pid_t copy = fork();
  ASSERT_GE(copy, 0);
  if (copy == 0) {
    reloadPipe = reloads[1];
    signal(SIGUSR1, OnReload);
    SingleInstance running(SingleInstance::DefaultLockPath(), "kestrelond");
    [[maybe_unused]] auto n = write(ready[1], "x", 1);
    for (;;) pause();
  }
  char c;
  // Blocks until the child holds the lock.
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  MemoryProfile store;
  std::vector<std::string> refused = {"--add", " "};
  // The refused add exits 1 and must not signal; the accepted add exits 0 and must signal once.
  EXPECT_EQ(RunHostCommandLine(refused, store), 1);
  std::vector<std::string> added = {"--add", "gate"};
  EXPECT_EQ(RunHostCommandLine(added, store), 0);
  ASSERT_EQ(read(reloads[0], &c, 1), 1);
  EXPECT_EQ(c, 'r');
  // Once the child is gone, closing the parent's own write end leaves no writer, so read returns 0
  // (end of file) unless a second r is still queued.
  kill(copy, SIGKILL);
  waitpid(copy, nullptr, 0);
  // Only the one change signalled: nothing else is waiting in the pipe.
  close(reloads[1]);
  EXPECT_EQ(read(reloads[0], &c, 1), 0);
  if (old) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace kestrelon
