/*
 * Finds what loading a settings store, and optionally a hosts file, would clamp, cut, drop or
 * refuse, and collects each finding as a place and a text in a ConfigReport. CheckConfig runs the
 * stored hosts, then the options, then the hosts file, so problems are reported in that order.
 * RunConfigCheckLine takes --check-config [FILE] out of the arguments, prints each problem and a
 * summary, and turns the count into an exit status.
 */
#include "app/commands/ConfigCheck.h"

#include <algorithm>
#include <charconv>
#include <ostream>
#include <unordered_map>
#include <variant>

#include "model/HostListRules.h"
#include "model/HostStore.h"
#include "model/HostsFile.h"
#include "model/SettingsKeys.h"
#include "platform/ListenAddress.h"

namespace kestrelon {
namespace {

// Gives the section name, a slash and the key, the form the report uses for a stored key.
std::string Place(const std::string& key) { return std::string(kOptionsSection) + "/" + key; }

std::optional<long long> Integer(const std::string& text) {
  long long value = 0;
  // The whole text must be consumed. "12x", " 12" and "+3" give nothing, "-3" parses, and a value
  // out of range for long long also gives nothing.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A stored value against its field: what a load would make of it otherwise.
// A missing key is none: a hand-written store may leave out what it wants at its least.
void CheckField(Profile& store, const std::string& key, const Field& field,
                std::vector<ConfigProblem>& problems) {
  const std::string text = store.GetString(kOptionsSection, key);
  // A key that is present but empty is skipped too, the same as a missing one.
  if (text.empty()) return;
  if (std::holds_alternative<std::string*>(field.target)) {
    // A text field is checked only for length, and only when its max is positive; the length is in
    // bytes.
    if (field.max > 0 && text.size() > static_cast<std::size_t>(field.max))
      problems.push_back({Place(key), "longer than " + std::to_string(field.max) +
                                          " characters; a load cuts it."});
    return;
  }
  const auto value = Integer(text);
  if (!value) return problems.push_back({Place(key), text + " is no number."});
  // A 64-bit field is checked only against its minimum. For a field of 1..360, "0" gives "0 is
  // outside 1..360." and "abc" gives "abc is no number."
  const bool wide = std::holds_alternative<std::int64_t*>(field.target);
  if (*value < field.min || (!wide && *value > field.max))
    problems.push_back({Place(key), text + " is outside " + std::to_string(field.min) + ".." +
                                        std::to_string(field.max) + "."});
}

void CheckHosts(Profile& store, ConfigReport& report) {
  const std::string countText = store.GetString(kOptionsSection, kHostNumberKey);
  // A missing count means no hosts. A count that is not a number is reported, and so is one
  // outside the range.
  const auto count = countText.empty() ? std::optional<long long>(0) : Integer(countText);
  if (!count || *count < 0 || *count > kMaxHosts)
    report.problems.push_back({Place(kHostNumberKey), countText + " is outside 0..500."});
  // The loop uses the count clamped to 0..kMaxHosts, so "900" is reported and then the first
  // kMaxHosts hosts are still checked.
  const int hosts = static_cast<int>(std::clamp<long long>(count.value_or(0), 0, kMaxHosts));
  std::unordered_map<std::string, int> firstOf;  // identity key -> host number
  const std::vector<HostRecord> identities = LoadHostIdentities(store);
  for (int n = 1; n <= hosts; ++n) {
    HostRecord host;
    // The fresh record only supplies the table of fields; each stored key of host n is checked
    // against the field it belongs to.
    ForEachHostField(host, [&](const std::string& word, const Field& field) {
      CheckField(store, HostKey(n, word.c_str()), field, report.problems);
    });
    const HostRecord& loaded = identities[static_cast<std::size_t>(n - 1)];
    const std::string nameKey = Place(HostKey(n, "Name"));
    if (loaded.name.empty()) report.problems.push_back({nameKey, "empty."});
    if (HasControlCharacter(loaded.name)) report.problems.push_back({nameKey, kControlInNameText});
    // try_emplace keeps the first host number for each identity. If hosts 2 and 5 share one, host
    // 5 is reported with "(host 2)". Hosts with empty names are reported only as empty, never as
    // duplicates.
    const auto [first, isFirst] = firstOf.try_emplace(IdentityKey(IdentityOf(loaded)), n);
    if (!loaded.name.empty() && !isFirst)
      report.problems.push_back({nameKey, std::string(kDuplicateHostText) + " (host " +
                                              std::to_string(first->second) + ")"});
  }
  // The summary shows this clamped count, not the stored text.
  report.storedHosts = hosts;
}

void CheckOptions(Profile& store, ConfigReport& report) {
  HostDefaults defaults;
  ForEachDefaultField(defaults, [&](const std::string& key, const Field& field) {
    CheckField(store, key, field, report.problems);
  });
  const std::string status = store.GetString(kOptionsSection, kProgramStatusKey);
  // An empty value, "0" and "1" pass; anything else is reported.
  if (!status.empty() && status != "0" && status != "1")
    report.problems.push_back(
        {Place(kProgramStatusKey), status + " is neither 0 nor 1; monitoring stays stopped."});
  const std::string listen = store.GetString(kMetricsSection, kMetricsListenKey);
  if (!ListenBindAddress(listen))
    report.problems.push_back({std::string(kMetricsSection) + "/" + kMetricsListenKey,
                               listen + " is no PORT, IPV4:PORT or [IPV6]:PORT."});
}

std::string LinePlace(const std::string& path, int line) {
  return line == 0 ? path : path + ":" + std::to_string(line);
}

void CheckHostsFile(Profile& store, const std::string& path, ConfigReport& report) {
  HostsFileContents contents = ReadHostsFile(path, LoadDefaults(store));
  // fileHosts counts only the entries that would be added beside the stored hosts, not every entry
  // in the file.
  report.fileHosts =
      static_cast<int>(HostsToAdd(contents, LoadHostIdentities(store)).size());
  // The file's problems are put in line order before they join the report.
  std::sort(contents.problems.begin(), contents.problems.end(),
            [](const auto& a, const auto& b) { return a.line < b.line; });
  for (const HostsFileProblem& problem : contents.problems)
    report.problems.push_back({LinePlace(path, problem.line), problem.text});
}

}  // namespace

ConfigReport CheckConfig(Profile& store, const std::string& hostsFile) {
  ConfigReport report;
  CheckHosts(store, report);
  CheckOptions(store, report);
  const std::string path =
      hostsFile.empty() ? store.GetString(kHostsFileSection, kHostsFilePathKey) : hostsFile;
  if (!path.empty()) CheckHostsFile(store, path, report);
  return report;
}

std::optional<int> RunConfigCheckLine(std::vector<std::string>& args, Profile& store,
                                      const std::string& storeName, const std::string& hostsFile,
                                      std::ostream& out) {
  // --check-config may appear anywhere. The next argument becomes FILE unless it starts with "--".
  // For "--check-config h.yaml --x" the first two are removed and "--x" stays for the caller.
  const auto option = std::find(args.begin(), args.end(), "--check-config");
  if (option == args.end()) return std::nullopt;
  std::string file = hostsFile;
  auto end = option + 1;
  if (end != args.end() && !end->starts_with("--")) file = *end++;
  args.erase(option, end);
  const ConfigReport report = CheckConfig(store, file);
  for (const ConfigProblem& p : report.problems) out << p.place << ": " << p.text << '\n';
  out << storeName << ": " << report.storedHosts << " stored hosts";
  // The path is resolved the same way as in CheckConfig, so the summary names the file that was
  // checked.
  const std::string path = file.empty() ? store.GetString(kHostsFileSection, kHostsFilePathKey) : file;
  if (!path.empty()) out << ", " << report.fileHosts << " from " << path;
  const std::size_t problems = report.problems.size();
  // For example: "NAME: 3 stored hosts, 2 from h.yaml; 1 problem."
  out << "; " << (problems == 0 ? "no problem" : std::to_string(problems) +
                                                    (problems == 1 ? " problem" : " problems"))
      << ".\n";
  return problems == 0 ? 0 : 1;
}

}  // namespace kestrelon
