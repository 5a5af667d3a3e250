#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/HostListRules.h"
#include "model/HostRecord.h"

namespace kestrelon {

// A host's parent: the host it sits behind, named as the host list names
// hosts, "NAME" or "NAME:PORT/tcp|udp" ("Host %u Depends On"; empty: none).
// While the parent's last finished result is a failure, the child's failures
// raise no alert.

inline constexpr const char* kDependsOnSelfText = "A host cannot depend on itself.";
inline constexpr const char* kDependsInCircleText =
    "Hosts cannot depend on each other in a circle.";

// A parent whose last finished result is this holds its children's alerts
// back: a failure, an unknown host too.
bool IsParentDownResult(int lastResult);

// "NAME" without a service check, "NAME:PORT/tcp" or "NAME:PORT/udp" with one.
std::string HostReference(const HostRecord& host);
// The identity a reference names; nothing for an empty one. A name that holds
// colons (an IPv6 address) is one whole name unless it ends in ":PORT/tcp|udp".
std::optional<HostIdentity> ParseHostReference(std::string_view reference);

// Position of the host reference names in hosts, -1 when it names none.
// "NAME" names the entry without a service check, else the first of that name.
int FindReferencedHost(std::span<const HostRecord> hosts, std::string_view reference);

// Why candidate, entering hosts at position (hosts.size() for a new host),
// may not depend on its parent: "The host it depends on is not in the list.",
// self-dependence or a circle; empty when it may.
std::string DependencyProblem(std::span<const HostRecord> hosts, std::size_t position,
                              const HostRecord& candidate);
// The same for the host at position of a list that holds it already.
std::string DependencyProblemAt(std::span<const HostRecord> hosts, std::size_t position);

// After the hosts in removed left the list: clears the link of every host
// left whose parent was one of them and is no longer in the list; the message
// for each ("web no longer depends on gate, which was removed.").
std::vector<std::string> ClearLinksToRemoved(std::span<HostRecord> remaining,
                                             std::span<const HostRecord> removed);

}  // namespace kestrelon
