/*
 * Resolves and checks the depends-on links between hosts. A reference is a host's name, followed
 * by ":PORT/proto" when it has a service check; ParseHostReference splits one back into an
 * identity, and FindReferencedHost matches it against a list, falling back to a host of the same
 * name when the reference gives no port. DependencyProblem and DependencyProblemAt refuse a
 * missing parent, a host depending on itself and circles, and ClearLinksToRemoved drops links left
 * pointing at removed hosts.
 */
#include "model/HostParents.h"

#include <algorithm>
#include <cctype>

namespace kestrelon {
namespace {

// "80/tcp" into "80" and "TCP"; nothing when it is not a port field.
std::optional<std::pair<std::string, std::string>> SplitPortField(std::string_view field) {
  const auto slash = field.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view port = field.substr(0, slash);
  std::string protocol(field.substr(slash + 1));
  std::ranges::transform(protocol, protocol.begin(),
                         [](unsigned char c) { return std::toupper(c); });
  // Length is checked before stoi so it never gets more than five digits.
  if (port.empty() || port.size() > 5 || (protocol != "TCP" && protocol != "UDP") ||
      !std::ranges::all_of(port, [](unsigned char c) { return std::isdigit(c); }) ||
      std::stoi(std::string(port)) > 65535)
    return std::nullopt;
  // The port goes through stoi, so "080/tcp" gives "80", and the protocol comes back in upper
  // case.
  return std::pair{std::to_string(std::stoi(std::string(port))), protocol};
}

}  // namespace

bool IsParentDownResult(int lastResult) {
  // An unknown result counts as down as well as a failure.
  return IsFailureStatus(lastResult) || lastResult == HostUnknown;
}

std::string HostReference(const HostRecord& host) {
  if (host.verify != 1) return host.name;
  return host.name + ':' + PortText(host) + (host.protocol == Udp ? "/udp" : "/tcp");
}

std::optional<HostIdentity> ParseHostReference(std::string_view reference) {
  if (reference.empty()) return std::nullopt;
  // The last colon splits, so a name holding colons keeps them, and a reference that starts with a
  // colon is all name.
  if (const auto colon = reference.rfind(':'); colon != std::string_view::npos && colon > 0) {
    if (auto field = SplitPortField(reference.substr(colon + 1)))
      return HostIdentity{std::string(reference.substr(0, colon)), field->first, field->second};
  }
  // Without a valid port field after a colon, the whole text is the name of a host without a
  // service check.
  return HostIdentity{std::string(reference), "N/A", "N/A"};
}

int FindReferencedHost(std::span<const HostRecord> hosts, std::string_view reference) {
  const std::optional<HostIdentity> wanted = ParseHostReference(reference);
  if (!wanted) return -1;
  int sameName = -1;
  for (std::size_t k = 0; k < hosts.size(); ++k) {
    const HostIdentity identity = IdentityOf(hosts[k]);
    if (IsSameHost(identity, *wanted)) return static_cast<int>(k);
    // Only a reference without a port falls back to a name match, and only to the first such host;
    // an exact match later in the list still wins.
    if (sameName < 0 && wanted->port == "N/A" && IsSameHost({identity.name, {}, {}}, {wanted->name, {}, {}}))
      sameName = static_cast<int>(k);
  }
  return sameName;
}

std::string DependencyProblem(std::span<const HostRecord> hosts, std::size_t position,
                              const HostRecord& candidate) {
  if (candidate.dependsOn.empty()) return {};
  std::vector<HostRecord> list(hosts.begin(), hosts.end());
  // A position at or past the end adds the candidate as a new host; otherwise it replaces the host
  // there.
  if (position >= list.size()) position = list.size(), list.push_back(candidate);
  else list[position] = candidate;
  return DependencyProblemAt(list, position);
}

std::string DependencyProblemAt(std::span<const HostRecord> hosts, std::size_t position) {
  const std::string& reference = hosts[position].dependsOn;
  if (reference.empty()) return {};
  int at = FindReferencedHost(hosts, reference);
  if (at < 0) return "The host it depends on is not in the list.";
  if (static_cast<std::size_t>(at) == position) return kDependsOnSelfText;
  // Following the parents from there comes back to the candidate only in a circle.
  for (std::size_t step = 0; step < hosts.size() && at >= 0; ++step) {
    if (static_cast<std::size_t>(at) == position) return kDependsInCircleText;
    // An empty dependsOn gives -1, which ends the walk.
    at = FindReferencedHost(hosts, hosts[static_cast<std::size_t>(at)].dependsOn);
  }
  return {};
}

std::vector<std::string> ClearLinksToRemoved(std::span<HostRecord> remaining,
                                             std::span<const HostRecord> removed) {
  std::vector<std::string> messages;
  for (HostRecord& host : remaining) {
    // A link is cleared only if it named a removed host and names none of the remaining ones, so a
    // reference that still resolves to another host is kept.
    if (host.dependsOn.empty() || FindReferencedHost(removed, host.dependsOn) < 0 ||
        FindReferencedHost(remaining, host.dependsOn) >= 0)
      continue;
    messages.push_back(host.name + " no longer depends on " + host.dependsOn +
                       ", which was removed.");
    host.dependsOn.clear();
  }
  return messages;
}

}  // namespace kestrelon
