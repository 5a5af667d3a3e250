/*
 * Edits the stored host list from the command line with --list, --export, --add, --remove and
 * --import. TakeHostCommand takes one command and its options out of the arguments, and
 * RunHostCommand dispatches it. StoredHosts holds the list in memory together with a set of
 * identity keys, and writes each change to the store as it is made. ImportRun feeds the entries of
 * a file through StoredHosts and links parents only at the end. RunHostCommandLine syncs the store
 * after any change and then tells the running copy which hosts changed.
 */
#include "app/commands/HostCommands.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <iterator>
#include <iostream>
#include <ostream>
#include <unordered_set>
#include <utility>

#include "model/HostLines.h"
#include "model/HostListRules.h"
#include "model/HostParents.h"
#include "model/HostRow.h"
#include "model/HostStore.h"
#include "model/HostsFile.h"
#include "model/SettingsKeys.h"
#include "model/Utf8Text.h"
#include "platform/SingleInstance.h"

namespace kestrelon {
namespace {

constexpr const char* kOneCommand = "Give one of --list, --add, --remove, --import, --export.";

bool IsDigits(const std::string& text) {
  // The cast to unsigned char keeps isdigit defined for bytes above 127.
  return !text.empty() && std::ranges::all_of(text, [](unsigned char c) { return std::isdigit(c); });
}

// A number the way the dialogs take one: digits only, then its range.
std::optional<int> ParseNumber(const std::string& text, int min, int max, std::string& error) {
  // More than nine digits could overflow stoi, so such text gets the range message without being
  // parsed. "0300" gives 300, "-1" gets the number message, and "1234567890" gets the range
  // message.
  if (!IsDigits(text) || text.size() > 9) {
    error = IsDigits(text) ? RangeText(min, max) : kNumberText;
    return std::nullopt;
  }
  const int value = std::stoi(text);
  if (value < min || value > max) {
    error = RangeText(min, max);
    return std::nullopt;
  }
  return value;
}

// The host list as the store holds it, written back as each change is made.
// Adding needs only what tells hosts apart, so an add costs the same whatever
// the list's length (a host's parent is looked for among the others), but for
// reading the file; a removal rewrites the whole list.
class StoredHosts {
 public:
  enum class Read { Whole, Identities };
  StoredHosts(Profile& store, Read read) : store_(store) {
    // Identities loads only what tells hosts apart. Whole goes through a HostTable and copies its
    // live records.
    if (read == Read::Identities) {
      hosts_ = LoadHostIdentities(store);
    } else {
      HostTable table;
      LoadHostTable(store, table);
      table.Read([&](const HostTable::Records& records, int count) {
        hosts_.assign(records.begin(), records.begin() + count);
      });
    }
    // The key set lets Add find a duplicate with a single lookup, whatever the length of the list.
    for (const HostRecord& h : hosts_) identities_.insert(IdentityKey(IdentityOf(h)));
  }

  const std::vector<HostRecord>& Hosts() const { return hosts_; }

  // Empty when added, else why not.
  std::string Add(HostRecord host) {
    // The limit is checked first, so a full list refuses even a host that is a duplicate.
    if (hosts_.size() >= static_cast<std::size_t>(kMaxHosts)) return MaxHostsText();
    // The name loses its spaces before it is checked, and that form is also what gets stored and
    // compared.
    host.name = RemoveSpaces(host.name);
    if (host.name.empty()) return kUnrecognizedHostText;
    if (HasControlCharacter(host.name)) return kControlInNameText;
    if (HasControlCharacter(host.description)) return kControlInDescriptionText;
    if (CharacterCount(host.name) > kText80) return "The host name is longer than 80 characters.";
    if (CharacterCount(host.description) > kText80)
      return "The description is longer than 80 characters.";
    std::string identity = IdentityKey(IdentityOf(host));
    if (identities_.contains(identity)) return kDuplicateHostText;
    // The host goes in before DependencyProblemAt, which checks it at its index among the others.
    // On a problem it is popped off again, leaving the list and the key set as they were.
    hosts_.push_back(host);
    if (std::string problem = DependencyProblemAt(hosts_, hosts_.size() - 1); !problem.empty()) {
      hosts_.pop_back();
      return problem;
    }
    identities_.insert(std::move(identity));
    const int number = static_cast<int>(hosts_.size());
    // Only the new count and the new host's keys are written, so an add costs the same whatever
    // the length of the list.
    store_.WriteInt(kOptionsSection, kHostNumberKey, number);
    WriteHostKeys(store_, number, host);
    return {};
  }

  // Links the host at index to its parent; empty when linked, else why not.
  std::string SetParent(std::size_t index, const std::string& dependsOn) {
    // The old parent is kept so it can be put back if the link is refused. Store keys are 1-based,
    // hence index + 1.
    std::string before = std::exchange(hosts_[index].dependsOn, dependsOn);
    if (std::string problem = DependencyProblemAt(hosts_, index); !problem.empty()) {
      hosts_[index].dependsOn = std::move(before);
      return problem;
    }
    store_.WriteString(kOptionsSection, HostKey(static_cast<int>(index + 1), "Depends On"),
                       dependsOn);
    return {};
  }

  // Removes the matching hosts and rewrites the list; how many went. The
  // section stays, so the defaults and "Program Status" do too. The hosts
  // that depended on one of them lose their link, each with a message.
  int RemoveIf(const std::function<bool(const HostRecord&)>& matches, std::ostream& out) {
    std::vector<HostRecord> gone;
    // The removed hosts are copied before the erase so that ClearLinksToRemoved knows which
    // parents went.
    std::ranges::copy_if(hosts_, std::back_inserter(gone), matches);
    const auto removed = std::erase_if(hosts_, matches);
    if (removed == 0) return 0;
    // The key set is rebuilt from the hosts that remain.
    identities_.clear();
    for (const HostRecord& h : hosts_) identities_.insert(IdentityKey(IdentityOf(h)));
    for (const std::string& message : ClearLinksToRemoved(hosts_, gone)) out << message << '\n';
    store_.WriteInt(kOptionsSection, kHostNumberKey, static_cast<int>(hosts_.size()));
    // Positions shift, so every remaining host is rewritten at its new number. Removing host 2 of
    // 4 writes hosts 3 and 4 as 2 and 3, with a count of 3.
    for (std::size_t k = 0; k < hosts_.size(); ++k)
      WriteHostKeys(store_, static_cast<int>(k + 1), hosts_[k]);
    return static_cast<int>(removed);
  }

 private:
  Profile& store_;
  std::vector<HostRecord> hosts_;
  std::unordered_set<std::string> identities_;  // each host's IdentityKey
};

HostRecord NewHost(const HostDefaults& defaults, const std::string& name, const std::string& port,
                   bool udp, const std::string& description, const std::string& dependsOn) {
  HostRecord host = NewHostValues(defaults);
  host.name = name;
  host.dependsOn = dependsOn;
  // Any port text makes this a service check; the callers set the port number themselves.
  host.verify = port.empty() ? 0 : 1;
  host.protocol = udp ? Udp : Tcp;
  host.description = description;
  return host;
}

HostCommandResult List(Profile& store, std::ostream& out) {
  const StoredHosts hosts(store, StoredHosts::Read::Whole);
  int number = 0;
  for (const HostRecord& h : hosts.Hosts()) {
    const HostRowTexts texts = FormatHostRow(h);
    // Each line is the 1-based number followed by five of the row texts, separated by tabs.
    out << ++number << '\t' << texts[0] << '\t' << texts[1] << '\t' << texts[2] << '\t'
        << texts[3] << '\t' << texts[6] << '\n';
  }
  return {};
}

// A host whose name or description holds a control character (from a hand
// edit, or an older version that let one in) has no line that reads back.
HostCommandResult Export(Profile& store, std::ostream& out, std::ostream& err) {
  // The header is a comment line.
  out << "# Kestrelon hosts: NAME [PORT/tcp|PORT/udp] [description]\n";
  const StoredHosts hosts(store, StoredHosts::Read::Whole);
  HostCommandResult result;
  int number = 0;
  for (const HostRecord& h : hosts.Hosts()) {
    // The number counts skipped hosts too, so "Host 3" means the same host as in --list. A skipped
    // host sets exit status 1 but does not stop the export.
    ++number;
    if (HasControlCharacter(h.name) || HasControlCharacter(h.description)) {
      err << "Host " << number << " is left out: "
          << (HasControlCharacter(h.name) ? kControlInNameText : kControlInDescriptionText)
          << '\n';
      result.exitStatus = 1;
      continue;
    }
    out << FormatImportLine(h) << '\n';
  }
  return result;
}

// How the control socket's requests name the host: NAME, or NAME:PORT with a
// service check; the name as it is stored.
std::string TargetOf(const HostRecord& host) {
  const std::string name = RemoveSpaces(host.name);
  // For example, "db" checked on port 5432 gives "db:5432", and a ping-only host gives "db".
  return host.verify == 1 ? name + ':' + std::to_string(host.port) : name;
}

HostCommandResult Add(const HostCommand& c, Profile& store, std::ostream& err) {
  std::string error;
  HostRecord host =
      NewHost(LoadDefaults(store), c.name, c.port, c.udp, c.description, c.dependsOn);
  if (!c.port.empty()) {
    // A port takes 0..65535 and an interval takes 1..360.
    const auto port = ParseNumber(c.port, 0, 65535, error);
    if (!port) return err << "--port: " << error << '\n', HostCommandResult{1, false, {}};
    host.port = *port;
  }
  if (!c.interval.empty()) {
    const auto interval = ParseNumber(c.interval, 1, 360, error);
    if (!interval) return err << "--interval: " << error << '\n', HostCommandResult{1, false, {}};
    host.interval = *interval;
  }
  // The target is taken before the host is moved into Add.
  const std::string target = TargetOf(host);
  error = StoredHosts(store, StoredHosts::Read::Identities).Add(std::move(host));
  if (!error.empty()) return err << error << '\n', HostCommandResult{1, false, {}};
  // Changed, with the target, so that the running copy reloads just this host.
  return {0, true, {target}};
}

HostCommandResult Remove(const HostCommand& c, Profile& store, std::ostream& out,
                         std::ostream& err) {
  std::string name = c.name;
  std::optional<int> port;
  // "db:80" removes only the entry of db checked on port 80, while "db" removes every entry named
  // db. "db:" and "db:x" are refused.
  if (const auto colon = name.rfind(':'); colon != std::string::npos) {
    std::string error;
    port = ParseNumber(name.substr(colon + 1), 0, 65535, error);
    if (!port) return err << "--remove: " << error << '\n', HostCommandResult{1, false, {}};
    name.resize(colon);
  }
  name = RemoveSpaces(name);
  // A Whole read, since the removal rewrites every remaining host's keys.
  const int removed = StoredHosts(store, StoredHosts::Read::Whole).RemoveIf([&](const HostRecord& h) {
    return IsSameHost({h.name, {}, {}}, {name, {}, {}}) &&
           (!port || (h.verify == 1 && h.port == *port));
  }, out);
  // When nothing matches, the store is left untouched and the exit status is 1.
  if (removed == 0) return err << c.name << " is not in the list.\n", HostCommandResult{1, false, {}};
  return {0, true, {c.name}};
}

// One --import: the hosts added in the file's order, each refusal said at its
// line, and the parents linked once every host is in, since a parent may come
// later in the file than its child.
class ImportRun {
 public:
  ImportRun(Profile& store, std::string file, std::ostream& err)
      : hosts_(store, StoredHosts::Read::Identities), file_(std::move(file)), err_(err) {}

  void Add(int line, HostRecord host) {
    // The parent is taken off so the host is added without one; Finish links it once every host is
    // in.
    std::string dependsOn = std::exchange(host.dependsOn, {});
    std::string target = TargetOf(host);
    if (const std::string error = hosts_.Add(std::move(host)); !error.empty())
      return Refuse(line, error);
    result_.changed = true;
    result_.changedHosts.push_back(std::move(target));
    // The just-added host is the last one, so its index is size - 1.
    if (!dependsOn.empty()) links_.push_back({line, hosts_.Hosts().size() - 1, std::move(dependsOn)});
  }
  void Refuse(int line, const std::string& error) {
    Say(line, error);
    result_.exitStatus = 1;
  }
  void Say(int line, const std::string& text) { err_ << ProblemText(file_, {line, text}) << '\n'; }
  HostCommandResult Finish() {
    // Links are set in file order. A refused link leaves the host in place without a parent and
    // sets exit status 1.
    for (const Link& link : links_)
      if (std::string error = hosts_.SetParent(link.index, link.dependsOn); !error.empty())
        Refuse(link.line, error + " The host is added without it.");
    return result_;
  }

 private:
  struct Link {
    int line;
    std::size_t index;
    std::string dependsOn;
  };
  StoredHosts hosts_;
  std::string file_;
  std::ostream& err_;
  std::vector<Link> links_;
  HostCommandResult result_;
};

// A hosts file: each entry with its interval, timeout, parent and the rest.
HostCommandResult ImportHostsFile(const HostCommand& c, Profile& store, std::ostream& err) {
  HostsFileContents contents = ReadHostsFile(c.file, LoadDefaults(store));
  ImportRun run(store, c.file, err);
  // The file's own problems are reported first, each at its line.
  for (const HostsFileProblem& problem : contents.problems) run.Refuse(problem.line, problem.text);
  for (HostsFileEntry& entry : contents.entries) {
    HostRecord host = std::move(entry.host);
    // An imported host becomes an ordinary stored host, and its labels are dropped with a message.
    host.fromFile = false;
    if (!host.labels.empty())
      run.Say(entry.line, "labels are kept only in a hosts file (--hosts-file).");
    host.labels.clear();
    run.Add(entry.line, std::move(host));
  }
  return run.Finish();
}

bool IsHostsFileName(const std::string& file) {
  // The suffix alone decides between the hosts-file reader and the line format.
  return file.ends_with(".yaml") || file.ends_with(".yml");
}

HostCommandResult Import(const HostCommand& c, Profile& store, std::ostream& err) {
  if (IsHostsFileName(c.file)) return ImportHostsFile(c, store, err);
  std::ifstream in(c.file);
  if (!in) return err << "Cannot read " << c.file << ".\n", HostCommandResult{1, false, {}};
  const HostDefaults defaults = LoadDefaults(store);
  ImportRun run(store, c.file, err);
  std::string text;
  // Lines are numbered from 1. Lines that are not hosts, such as comments, are skipped without a
  // word.
  for (int number = 1; std::getline(in, text); ++number) {
    const ImportLine line = ParseImportLine(text);
    if (!line.isHost) continue;
    if (!line.error.empty()) {
      run.Refuse(number, line.error);
      continue;
    }
    HostRecord host =
        NewHost(defaults, line.name, line.port, line.udp, line.description, line.dependsOn);
    // An empty port text means 0.
    host.port = line.port.empty() ? 0 : std::stoi(line.port);
    run.Add(number, std::move(host));
  }
  return run.Finish();
}

}  // namespace

std::optional<HostCommand> TakeHostCommand(std::vector<std::string>& args, std::string& error) {
  std::optional<HostCommand> command;
  bool modifiers = false;
  bool protocolGiven = false;
  bool parentGiven = false;
  std::vector<std::string> others;
  auto setKind = [&](HostCommand::Kind kind) {
    // A second command sets the error, and the loop then stops at its next test.
    if (command) error = kOneCommand;
    command.emplace();
    command->kind = kind;
  };
  HostCommand values;
  for (std::size_t i = 0; i < args.size() && error.empty(); ++i) {
    const std::string& arg = args[i];
    auto value = [&](std::string& into) {
      // The next argument is taken as the value even if it starts with "--", so "--add --port"
      // adds a host named "--port". With no argument left, the error is "NAME needs a value."
      if (i + 1 >= args.size()) error = arg + " needs a value.";
      else into = args[++i];
    };
    using Kind = HostCommand::Kind;
    if (arg == "--list") setKind(Kind::List);
    else if (arg == "--export") setKind(Kind::Export);
    else if (arg == "--add") setKind(Kind::Add), value(values.name);
    else if (arg == "--remove") setKind(Kind::Remove), value(values.name);
    else if (arg == "--import") setKind(Kind::Import), value(values.file);
    else if (arg == "--port") modifiers = true, value(values.port);
    else if (arg == "--description") modifiers = true, value(values.description);
    else if (arg == "--interval") modifiers = true, value(values.interval);
    else if (arg == "--depends-on") parentGiven = true, value(values.dependsOn);
    else if (arg == "--tcp" || arg == "--udp")
      modifiers = protocolGiven = true, values.udp = arg == "--udp";
    else others.push_back(arg);
  }
  if (!error.empty()) return std::nullopt;
  // Each of these checks leaves args unchanged when it fails.
  if (modifiers && (!command || command->kind != HostCommand::Kind::Add)) {
    error = "--port, --tcp, --udp, --description and --interval go with --add.";
    return std::nullopt;
  }
  if (parentGiven && (!command || command->kind != HostCommand::Kind::Add)) {
    error = "--depends-on goes with --add.";
    return std::nullopt;
  }
  if (protocolGiven && values.port.empty()) {
    error = "--tcp and --udp go with --port.";
    return std::nullopt;
  }
  // With no command and no error, args stay as they were so that other handlers can read them.
  if (!command) return std::nullopt;
  values.kind = command->kind;
  // Only the arguments not taken here are left for the caller.
  args = std::move(others);
  return values;
}

HostCommandResult RunHostCommand(const HostCommand& command, Profile& store, std::ostream& out,
                                 std::ostream& err) {
  switch (command.kind) {
    case HostCommand::Kind::List: return List(store, out);
    case HostCommand::Kind::Export: return Export(store, out, err);
    case HostCommand::Kind::Add: return Add(command, store, err);
    case HostCommand::Kind::Remove: return Remove(command, store, out, err);
    case HostCommand::Kind::Import: return Import(command, store, err);
  }
  // Reached only for a kind outside the enum; the default result changes nothing.
  return {};
}

std::optional<int> RunHostCommandLine(std::vector<std::string>& args, Profile& store,
                                      const TellRunningCopy& tell) {
  std::string error;
  const std::optional<HostCommand> command = TakeHostCommand(args, error);
  // A wrong command line, or an argument left over, gives exit status 2.
  if (!error.empty()) return std::cerr << error << '\n', 2;
  if (!command) return std::nullopt;
  if (!args.empty()) return std::cerr << "Unknown option " << args.front() << ".\n", 2;
  const HostCommandResult result = RunHostCommand(*command, store, std::cout, std::cerr);
  // List, export and failed edits change nothing, so the store is neither synced nor announced.
  if (!result.changed) return result.exitStatus;
  // On disk before the running copy reads it.
  if (!store.Sync()) return std::cerr << "The settings store cannot be written.\n", 1;
  // A tell function given by the caller gets the changed targets; without one, NotifyRunningCopy
  // is used.
  if (tell) tell(result.changedHosts);
  else NotifyRunningCopy();
  return result.exitStatus;
}

}  // namespace kestrelon
