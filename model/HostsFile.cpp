/*
 * Turns a YAML hosts file into host records. ReadHostsFile loads the text and hands it to
 * ParseHostsFile, which passes each list item through Entry and its helpers. A helper throws an
 * EntryProblem, and the loop catches it so that a bad entry costs only itself. HostsToAdd then
 * places the surviving entries after the stored hosts and checks the table limit and parents only
 * once every file host is in that list. WithLabels and FillLabels later put a host's label values
 * into its alert texts.
 */
#include "model/HostsFile.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <set>
#include <sstream>
#include <unordered_set>

#include "model/EchoFigures.h"
#include "model/HostListRules.h"
#include "model/HostParents.h"
#include "model/Utf8Text.h"

namespace kestrelon {
namespace {

// Entry rejects any key not listed here before it reads a value, so a misspelt key is reported
// instead of ignored.
constexpr std::array<std::string_view, 9> kFields = {
    "name", "port", "protocol", "description", "interval", "timeout", "echoes", "parent", "labels"};
// Labels the metrics give every host themselves, and Prometheus's own.
constexpr std::array<std::string_view, 11> kTakenLabels = {
    "host", "port", "protocol", "description", "kind", "status", "result",
    "job",  "instance", "le", "quantile"};

// yaml-cpp marks count lines from 0, while problems count from 1 because 0 is kept for the file as
// a whole.
int LineOf(const YAML::Node& node) { return node.Mark().line + 1; }

// Throws the problem; one entry has at most one.
struct EntryProblem {
  int line;
  std::string text;
};

// A key written with no value is a null node, not a scalar, so it fails here just like a list or a
// mapping.
std::string Text(const YAML::Node& node, std::string_view field) {
  if (!node.IsScalar())
    throw EntryProblem{LineOf(node), std::string(field) + " must be a single value."};
  return node.Scalar();
}

int Number(const YAML::Node& node, std::string_view field, int min, int max) {
  const std::string text = Text(node, field);
  // At most nine digits keeps std::stol within long and leaves no room for a sign, blank or
  // fraction. Anything else becomes -1, which every caller's minimum of 1 rejects. For example,
  // "007" gives 7, while "+5" or "5.0" give the range message.
  const bool digits = !text.empty() && text.size() <= 9 &&
                      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  const long value = digits ? std::stol(text) : -1;
  if (value < min || value > max)
    throw EntryProblem{LineOf(node), std::string(field) + ": " + RangeText(min, max)};
  return static_cast<int>(value);
}

// Used for both name and parent, so a parent must obey the same rules as the name it has to match.
std::string Name(const YAML::Node& node) {
  const std::string name = Text(node, "name");
  if (name.empty()) throw EntryProblem{LineOf(node), "name is empty."};
  if (HasControlCharacter(name)) throw EntryProblem{LineOf(node), kControlInNameText};
  if (name.find(' ') != std::string::npos)
    throw EntryProblem{LineOf(node), "name holds a space."};
  if (CharacterCount(name) > kText80) throw EntryProblem{LineOf(node), "name is longer than 80 characters."};
  return name;
}

// Each name goes through IsLabelName, so a label can neither break the metrics' label syntax nor
// clash with a label the metrics set themselves. Pairs are appended in file order.
void TakeLabels(const YAML::Node& node, HostRecord& host) {
  if (!node.IsMap()) throw EntryProblem{LineOf(node), "labels must be NAME: VALUE pairs."};
  for (const auto& pair : node) {
    const std::string name = Text(pair.first, "a label's name");
    if (!IsLabelName(name))
      throw EntryProblem{LineOf(pair.first), "label " + name + " is not a name metrics can carry."};
    const std::string value = Text(pair.second, "label " + name);
    if (HasControlCharacter(value))
      throw EntryProblem{LineOf(pair.second), "label " + name + " holds a control character."};
    host.labels.emplace_back(name, value);
  }
}

// Unknown keys are checked before the name, so a typo is reported even on an entry without a name.
// A key that is not a scalar becomes an empty key, which is never in kFields.
HostsFileEntry Entry(const YAML::Node& node, const HostDefaults& defaults) {
  if (!node.IsMap()) throw EntryProblem{LineOf(node), "an entry must be NAME: VALUE fields."};
  for (const auto& field : node) {
    const std::string key = field.first.IsScalar() ? field.first.Scalar() : std::string();
    if (std::find(kFields.begin(), kFields.end(), key) == kFields.end())
      throw EntryProblem{LineOf(field.first), "unknown field " + key + "."};
  }
  if (!node["name"]) throw EntryProblem{LineOf(node), "the entry has no name."};
  HostsFileEntry entry;
  // Starts from the defaults, so every field the file leaves out takes the value a newly added
  // host would get.
  entry.host = NewHostValues(defaults);
  entry.line = LineOf(node);
  HostRecord& host = entry.host;
  host.fromFile = true;
  host.name = Name(node["name"]);
  // A port turns the service check on through verify. The protocol step reads verify afterwards,
  // so the port has to be handled first.
  if (const auto port = node["port"]) {
    host.verify = 1;
    host.port = Number(port, "port", 1, 65535);
  }
  if (const auto protocol = node["protocol"]) {
    const std::string text = Text(protocol, "protocol");
    if (text != "tcp" && text != "udp")
      throw EntryProblem{LineOf(protocol), "protocol must be tcp or udp."};
    if (!host.verify) throw EntryProblem{LineOf(protocol), "protocol needs a port."};
    host.protocol = text == "udp" ? Udp : Tcp;
  }
  if (const auto description = node["description"]) {
    host.description = Text(description, "description");
    if (HasControlCharacter(host.description))
      throw EntryProblem{LineOf(description), kControlInDescriptionText};
    if (CharacterCount(host.description) > kText80)
      throw EntryProblem{LineOf(description), "description is longer than 80 characters."};
  }
  if (const auto interval = node["interval"]) host.interval = Number(interval, "interval", 1, 360);
  if (const auto timeout = node["timeout"]) host.timeout = Number(timeout, "timeout", 1, 20);
  if (const auto echoes = node["echoes"])
    host.echoes =
        static_cast<std::uint32_t>(Number(echoes, "echoes", 1, static_cast<int>(kMaxEchoes)));
  // The parent is only recorded here. Whether it exists or forms a circle is settled in
  // HostsToAdd, once every host is known.
  if (const auto parent = node["parent"]) host.dependsOn = Name(parent);
  if (const auto labels = node["labels"]) TakeLabels(labels, host);
  return entry;
}

}  // namespace

// Accepts a name of the form [A-Za-z_][A-Za-z0-9_]*, refuses the "__" prefix, then refuses any
// name in kTakenLabels. For example, "site" passes, while "2nd" and "job" fail.
bool IsLabelName(std::string_view name) {
  if (name.empty() || name.starts_with("__")) return false;
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!letter(name.front())) return false;
  if (!std::all_of(name.begin(), name.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9'); }))
    return false;
  return std::find(kTakenLabels.begin(), kTakenLabels.end(), name) == kTakenLabels.end();
}

HostsFileContents ParseHostsFile(std::string_view text, const HostDefaults& defaults) {
  HostsFileContents contents;
  YAML::Node root;
  try {
    // A syntax error leaves nothing to read, so the whole file is marked unreadable and the caller
    // keeps the hosts it had before.
    root = YAML::Load(std::string(text));
  } catch (const YAML::ParserException& e) {
    contents.problems.push_back({e.mark.line + 1, e.msg});
    contents.unreadable = true;
    return contents;
  }
  // An empty document is a valid file with no hosts, not an unreadable one.
  if (root.IsNull()) return contents;
  if (!root.IsSequence()) {
    contents.problems.push_back({LineOf(root), "the file must be a list of hosts (\"- name: ...\")."});
    contents.unreadable = true;
    return contents;
  }
  // Holds only the identity keys of accepted entries. A rejected entry reserves nothing, and the
  // first good entry for a host wins.
  std::unordered_set<std::string> seen;
  for (const YAML::Node& node : root) {
    try {
      HostsFileEntry entry = Entry(node, defaults);
      if (!seen.insert(IdentityKey(IdentityOf(entry.host))).second)
        throw EntryProblem{entry.line, std::string(kDuplicateHostText)};
      contents.entries.push_back(std::move(entry));
    } catch (const EntryProblem& problem) {
      contents.problems.push_back({problem.line, problem.text});
    }
  }
  return contents;
}

// Builds one list of the stored hosts followed by the accepted file hosts, so DependencyProblemAt
// sees every host a parent could name. lines[k] is the file line of list[stored.size() + k].
std::vector<HostRecord> HostsToAdd(HostsFileContents& contents,
                                   const std::vector<HostRecord>& stored) {
  std::unordered_set<std::string> inStore;
  for (const HostRecord& host : stored) inStore.insert(IdentityKey(IdentityOf(host)));
  std::vector<HostRecord> list = stored;  // then the file's hosts
  std::vector<int> lines;
  for (const HostsFileEntry& entry : contents.entries) {
    // The table limit counts stored hosts too. With kMaxHosts - 2 hosts stored, only the first two
    // accepted file hosts fit, and each later one gets the limit message.
    if (inStore.contains(IdentityKey(IdentityOf(entry.host))))
      contents.problems.push_back({entry.line, "the settings store has this host already."});
    else if (list.size() >= static_cast<std::size_t>(kMaxHosts))
      contents.problems.push_back({entry.line, MaxHostsText()});
    else
      list.push_back(entry.host), lines.push_back(entry.line);
  }
  // After every host is in, so a parent may stand further down the file.
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::size_t position = stored.size() + k;
    const std::string problem = DependencyProblemAt(list, position);
    if (problem.empty()) continue;
    contents.problems.push_back({lines[k], problem + " The host is added without it."});
    // Because the parent is cleared before the next k, later positions are checked against a list
    // that already lacks this parent.
    list[position].dependsOn.clear();
  }
  // Only the file's hosts are returned; the stored copies at the front are dropped.
  return {list.begin() + static_cast<std::ptrdiff_t>(stored.size()), list.end()};
}

// One pass, so a value that holds a placeholder is not filled in again.
std::string WithLabels(const std::string& text, const HostRecord& host) {
  if (host.labels.empty()) return text;
  std::string result;
  std::size_t from = 0;
  // Each pass copies the text before a brace, then appends either the label's value or the lone
  // brace. For "{{site}" with site=b3: the name "{site" matches no label, so "{" is kept and the
  // scan resumes at index 1, where "{site}" becomes b3, giving "{b3".
  for (std::size_t open; (open = text.find('{', from)) != std::string::npos;) {
    const std::size_t close = text.find('}', open + 1);
    // An unclosed brace ends the scan, and the final append copies the rest unchanged.
    if (close == std::string::npos) break;
    const std::string_view name(text.data() + open + 1, close - open - 1);
    const auto label = std::find_if(host.labels.begin(), host.labels.end(),
                                    [&](const auto& l) { return l.first == name; });
    // A brace that opens no known label may open one further on: "{{site}".
    const std::size_t kept = label == host.labels.end() ? open + 1 : close + 1;
    result.append(text, from, open - from);
    // An inserted value is never rescanned, because from moves past the closing brace.
    result += label == host.labels.end() ? std::string_view("{") : std::string_view(label->second);
    from = kept;
  }
  return result.append(text, from);
}

void FillLabels(HostRecord& host) {
  for (std::string* text : {&host.email.subject, &host.email.message, &host.messageBox.text})
    *text = WithLabels(*text, host);
}

HostsFileContents ReadHostsFile(const std::string& path, const HostDefaults& defaults) {
  std::ifstream in(path);
  HostsFileContents unread;
  unread.problems.push_back({0, "cannot be read."});
  unread.unreadable = true;
  if (!in) return unread;
  std::ostringstream text;
  text << in.rdbuf();
  return ParseHostsFile(text.str(), defaults);
}

std::string ProblemText(const std::string& path, const HostsFileProblem& problem) {
  if (problem.line == 0) return path + ": " + problem.text;
  return path + ':' + std::to_string(problem.line) + ": " + problem.text;
}

}  // namespace kestrelon
