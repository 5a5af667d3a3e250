// The hosts file: what an entry gives a host, every problem at its line, and
// a reload that restarts only the entries that changed.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "model/HostStore.h"
#include "model/HostsFile.h"


namespace kestrelon {

// Lets gtest print a problem as line: text when two problem lists differ; it sits in the problem's
// namespace so argument-dependent lookup finds it.
void PrintTo(const HostsFileProblem& p, std::ostream* out) { *out << p.line << ": " << p.text; }

namespace {
using Labels = std::vector<std::pair<std::string, std::string>>;

// Timeout 7 differs from the factory's 5, so a timeout of 7 on a parsed host shows it came from
// the defaults passed in.
HostDefaults Defaults() {
  HostDefaults d = HostDefaults::Factory();
  d.timeout = 7;
  return d;
}

TEST(HostsFile, AnEntryGivesAHostWithItsFieldsTheRestFromTheDefaults) {
  const HostsFileContents read = ParseHostsFile(R"(# branch 3
- name: router.branch-3
  port: 443
  protocol: udp
  description: "Core router: east"
  interval: 5
  timeout: 3
  labels:
    site: branch-3
    role: core
- name: 192.0.2.7
)",
                                                Defaults());
  ASSERT_TRUE(read.problems.empty()) << read.problems.front().text;
  ASSERT_EQ(read.entries.size(), 2u);
  const HostRecord& router = read.entries[0].host;
  EXPECT_EQ(read.entries[0].line, 2);
  EXPECT_EQ(router.name, "router.branch-3");
  // Giving a port turns verify on; the lower-case udp becomes Udp, and the quotes keep the colon
  // inside the description.
  EXPECT_EQ(router.verify, 1);
  EXPECT_EQ(router.port, 443);
  EXPECT_EQ(router.protocol, Udp);
  EXPECT_EQ(router.description, "Core router: east");
  EXPECT_EQ(router.interval, 5);
  EXPECT_EQ(router.timeout, 3);
  EXPECT_TRUE(router.fromFile);
  EXPECT_EQ(router.labels, (Labels{{"site", "branch-3"}, {"role", "core"}})) << "in file order";

  const HostRecord& bare = read.entries[1].host;
  EXPECT_EQ(read.entries[1].line, 11);
  EXPECT_EQ(bare.verify, 0);
  EXPECT_EQ(bare.interval, 10) << "as a host added without an interval";
  EXPECT_EQ(bare.timeout, 7) << "the defaults'";
  EXPECT_EQ(bare.packetSize, 32);
  EXPECT_EQ(bare.audibleAlert, 1);
  EXPECT_TRUE(bare.labels.empty());
}

TEST(HostsFile, EmptyFileHasNoHostsAndNoProblem) {
  // An empty text, a comment alone and an empty flow list each read as no hosts.
  for (const char* text : {"", "# nothing yet\n", "[]\n"}) {
    const HostsFileContents read = ParseHostsFile(text, Defaults());
    EXPECT_TRUE(read.entries.empty()) << text;
    EXPECT_TRUE(read.problems.empty()) << text;
  }
}

// Each bad entry is left out with its line; the good one after it stays.
TEST(HostsFile, EveryProblemIsSaidAtItsLineAndLeavesTheOtherEntries) {
  struct Case {
    const char* entry;  // starts at line 1; "- name: ok" follows
    int line;
    const char* text;
  };
  const Case cases[] = {
      {"- name: a\n  colour: red\n", 2, "unknown field colour."},
      {"- description: no name\n", 1, "the entry has no name."},
      {"- name: \"a b\"\n", 1, "name holds a space."},
      {"- name: \"\"\n", 1, "name is empty."},
      {"- name: \"a\\tb\"\n", 1, "The host name contains a control character."},
      {"- name: a\n  port: 70000\n", 2, "port: Please enter an integer between 1 and 65535."},
      {"- name: a\n  port: x80\n", 2, "port: Please enter an integer between 1 and 65535."},
      {"- name: a\n  protocol: udp\n", 2, "protocol needs a port."},
      {"- name: a\n  port: 53\n  protocol: icmp\n", 3, "protocol must be tcp or udp."},
      {"- name: a\n  interval: 0\n", 2, "interval: Please enter an integer between 1 and 360."},
      {"- name: a\n  interval: 361\n", 2, "interval: Please enter an integer between 1 and 360."},
      {"- name: a\n  timeout: 21\n", 2, "timeout: Please enter an integer between 1 and 20."},
      {"- name: a\n  interval: [5]\n", 2, "interval must be a single value."},
      {"- name: a\n  labels:\n    host: x\n", 3, "label host is not a name metrics can carry."},
      {"- name: a\n  labels:\n    __x: y\n", 3, "label __x is not a name metrics can carry."},
      {"- name: a\n  labels:\n    9site: y\n", 3, "label 9site is not a name metrics can carry."},
      {"- name: a\n  labels: [site]\n", 2, "labels must be NAME: VALUE pairs."},
      {"- just a text\n", 1, "an entry must be NAME: VALUE fields."},
      {"- name: OK\n", 2, "This host already exists in the list."},
  };
  for (const Case& c : cases) {
    // The tail always parses, so each case shows one bad entry dropped and the next one kept.
    const HostsFileContents read = ParseHostsFile(std::string(c.entry) + "- name: ok\n", Defaults());
    EXPECT_EQ(read.problems, (std::vector<HostsFileProblem>{{c.line, c.text}})) << c.entry;
    ASSERT_EQ(read.entries.size(), 1u) << c.entry;
    EXPECT_EQ(read.entries[0].host.name, std::string(c.entry).starts_with("- name: OK") ? "OK" : "ok");
  }
}

TEST(HostsFile, AFileThatIsNoListOfHostsIsOneProblem) {
  const HostsFileContents broken = ParseHostsFile("- name: a\n- name: [b\n", Defaults());
  ASSERT_EQ(broken.problems.size(), 1u);
  EXPECT_EQ(broken.problems[0].line, 3) << broken.problems[0].text;
  EXPECT_TRUE(broken.entries.empty());

  // A mapping at the top is one problem at its line, 2 after the blank line.
  const HostsFileContents map = ParseHostsFile("\nhosts: a\n", Defaults());
  EXPECT_EQ(map.problems,
            (std::vector<HostsFileProblem>{{2, "the file must be a list of hosts (\"- name: ...\")."}}));
  // ProblemText joins path, line and text with colons.
  EXPECT_EQ(ProblemText("/etc/kestrelon/hosts.yaml", map.problems[0]),
            "/etc/kestrelon/hosts.yaml:2: the file must be a list of hosts (\"- name: ...\").");
  EXPECT_EQ(ReadHostsFile("/nonexistent/hosts.yaml", Defaults()).problems,
            (std::vector<HostsFileProblem>{{0, "cannot be read."}}));
}

TEST(HostsFile, EchoesAndTheParentAreApplied) {
  HostDefaults defaults = Defaults();
  defaults.echoes = 3;
  const HostsFileContents read = ParseHostsFile(
      "- name: a\n  echoes: 20\n  parent: core\n- name: b\n- name: c\n  echoes: 21\n", defaults);
  ASSERT_EQ(read.entries.size(), 2u);
  EXPECT_EQ(read.entries[0].host.echoes, 20u);
  EXPECT_EQ(read.entries[1].host.echoes, 3u) << "the defaults' when left out";
  EXPECT_EQ(read.entries[0].host.dependsOn, "core");
  EXPECT_EQ(read.problems,
            (std::vector<HostsFileProblem>{{6, "echoes: Please enter an integer between 1 and 20."}}));
}

// A parent may stand in the store or anywhere in the file; one that is
// nowhere, the host itself or part of a circle is said at the entry's line
// and the host goes in without it.
TEST(HostsFile, ParentsAreLinkedOnceEveryHostIsIn) {
  std::vector<HostRecord> stored(1);
  stored[0].name = "core";
  HostsFileContents read = ParseHostsFile(
      "- name: web\n  port: 80\n  parent: edge\n"
      "- name: edge\n  parent: core\n"
      "- name: app\n  parent: web:80/tcp\n"
      "- name: lost\n  parent: nowhere\n"
      "- name: self\n  parent: SELF\n"
      "- name: p\n  parent: q\n"
      "- name: q\n  parent: p\n",
      Defaults());
  // HostsToAdd links parents once every file host is known, so web may name edge from a later
  // entry. A refused link leaves the host in without a parent and adds a problem to read, which is
  // why read is not const.
  const std::vector<HostRecord> added = HostsToAdd(read, stored);
  std::vector<std::string> parents;
  for (const HostRecord& host : added) parents.push_back(host.name + "<" + host.dependsOn);
  // Of the circle p and q, only the first in file order loses its link, so q keeps p once p no
  // longer follows it.
  EXPECT_EQ(parents, (std::vector<std::string>{"web<edge", "edge<core", "app<web:80/tcp", "lost<",
                                               "self<", "p<", "q<p"}));
  const std::string without = " The host is added without it.";
  // These problems are at each entry's name line, 8, 10 and 12, not at the parent line below it,
  // and SELF matches self regardless of case.
  EXPECT_EQ(read.problems,
            (std::vector<HostsFileProblem>{
                {8, "The host it depends on is not in the list." + without},
                {10, "A host cannot depend on itself." + without},
                {12, "Hosts cannot depend on each other in a circle." + without}}));
}

TEST(HostsFile, EntriesTheStoreHasOrThatDoNotFitAreLeftOut) {
  std::vector<HostRecord> stored(kMaxHosts - 2);
  for (std::size_t k = 0; k < stored.size(); ++k) stored[k].name = "s" + std::to_string(k);
  HostsFileContents read = ParseHostsFile("- name: S3\n- name: f1\n- name: f2\n- name: f3\n", Defaults());
  const std::vector<HostRecord> added = HostsToAdd(read, stored);
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[0].name, "f1");
  EXPECT_EQ(added[1].name, "f2");
  EXPECT_EQ(read.problems,
            (std::vector<HostsFileProblem>{
                {1, "the settings store has this host already."},
                {4, "Unable to add host. The maximum number of hosts is 500."}}));
}

// One stored host, three from the file; the file then changes one entry's
// label and drops another.
TEST(HostsFile, AReloadRestartsOnlyTheEntriesThatChangedAndKeepsTheirPauses) {
  MemoryProfile store;
  store.WriteInt("Options", "Host Number", 1);
  store.WriteString("Options", "Host 1 Name", "stored");
  const auto fileHosts = [](const char* text) {
    HostsFileContents read = ParseHostsFile(text, HostDefaults::Factory());
    // An empty stored list means no file entry is refused as one the store already has.
    return HostsToAdd(read, {});
  };
  HostTable table;
  // The file hosts stand after the stored one, at positions 1 to 3, and are not written to the
  // store.
  LoadHostTable(store, table, fileHosts("- name: a\n- name: b\n  labels: {site: x}\n- name: c\n"));
  ASSERT_EQ(table.Count(), 4);
  table.Edit([](HostTable::Records& records, int) {
    for (HostRecord& h : records) h.status = Alive;
  });
  // Positions 1 and 3, a and c, are file hosts: their pauses stay in the table, and Host 2's key
  // stays empty.
  SetPausedUntil(table, store, {1, 3}, kPausedUntilResumed);
  EXPECT_EQ(store.GetString("Options", "Host 2 Paused Until"), "") << "a file host is not stored";

  const std::vector<int> carried = ReloadHostTable(
      store, table, fileHosts("- name: a\n- name: b\n  labels: {site: y}\n"));
  // stored and a keep positions 0 and 1, b's changed label makes it -1, and c, gone from the file,
  // leaves the table.
  EXPECT_EQ(carried, (std::vector<int>{0, 1, -1}));
  ASSERT_EQ(table.Count(), 3);
  EXPECT_EQ(table.Get(1).status, Alive);
  EXPECT_EQ(table.Get(1).pausedUntil, kPausedUntilResumed) << "this run's pause of a file host";
  EXPECT_EQ(table.Get(2).status, NotChecked) << "its label changed";
  EXPECT_EQ(table.Get(2).labels, (Labels{{"site", "y"}}));
}

TEST(HostsFile, LabelsFillTheirPlaceholdersOnce) {
  HostRecord host;
  // site's value holds a placeholder of its own, to show that filled text is not scanned again.
  host.labels = {{"site", "branch-{role}"}, {"role", "core"}, {"x", ""}};
  // Unknown and unclosed placeholders stay, {{role}} fills the inner one and keeps the outer
  // braces, an empty value fills with nothing, and {} names no label.
  const std::pair<const char*, const char*> cases[] = {
      {"{site}/{role}: {site}", "branch-{role}/core: branch-{role}"},
      {"{rack} {site", "{rack} {site"},
      {"{{role}}", "{core}"},
      {"[{x}]", "[]"},
      {"{}", "{}"},
  };
  for (const auto& [typed, filled] : cases) EXPECT_EQ(WithLabels(typed, host), filled) << typed;
  // A host with no labels leaves the text as typed.
  EXPECT_EQ(WithLabels("{site}", HostRecord{}), "{site}");

  host.email.subject = "{role} down";
  host.email.message = "at {site}";
  host.messageBox.text = "{role}!";
  host.description = "{role}";
  // FillLabels fills the mail subject and message and the message box text, but not the
  // description.
  FillLabels(host);
  EXPECT_EQ(host.email.subject, "core down");
  EXPECT_EQ(host.email.message, "at branch-{role}");
  EXPECT_EQ(host.messageBox.text, "core!");
  EXPECT_EQ(host.description, "{role}") << "what scripts and the log read stays as it is";
}

// A host added in the dialogs after the file's stands behind them in the
// table but is the store's second host.
TEST(HostsFile, APauseOfAStoredHostBehindFileHostsGoesToItsStoreNumber) {
  MemoryProfile store;
  HostTable table;
  table.Edit([](HostTable::Records& records, int& count) {
    records[0].name = "stored";
    records[1].name = "file";
    records[1].fromFile = true;
    records[2].name = "added";
    count = 3;
  });
  // Store numbers skip the file host, so position 2 writes Host 2 and Host 3 stays empty.
  SetPausedUntil(table, store, {2}, 1234);
  EXPECT_EQ(store.GetString("Options", "Host 2 Paused Until"), "1234");
  EXPECT_EQ(store.GetString("Options", "Host 3 Paused Until"), "");
}

}  // namespace
}  // namespace kestrelon
