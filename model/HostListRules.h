#pragma once

#include <string>
#include <string_view>

#include "model/HostDefaults.h"
#include "model/HostRecord.h"

namespace kestrelon {

// The rules every way of changing the host list follows: the host dialog,
// the Details window's commands and the command line.

inline constexpr const char* kDuplicateHostText = "This host already exists in the list.";
inline constexpr const char* kUnrecognizedHostText = "Unrecognized host data.";
// "Unable to add host. The maximum number of hosts is 500."
std::string MaxHostsText();
// "Please enter an integer between 1 and 360."
std::string RangeText(long long min, long long max);
inline constexpr const char* kNumberText = "Please enter a positive integer.";
inline constexpr const char* kControlInNameText = "The host name contains a control character.";
inline constexpr const char* kControlInDescriptionText =
    "The description contains a control character.";

// A C0 or C1 control character or DEL (a line break, a tab, a NUL...) anywhere
// in the UTF-8 text: no host's name or description may hold one.
bool HasControlCharacter(std::string_view text);

// Every space (code 32) goes; tabs and other characters stay.
std::string RemoveSpaces(std::string text);
// Spaces at both ends go.
std::string TrimSpaces(const std::string& text);

// A host as the list tells hosts apart: its name, and its port and protocol
// texts ("N/A" without a service check).
struct HostIdentity {
  std::string name;
  std::string port;
  std::string protocol;
};
HostIdentity IdentityOf(const HostRecord& host);
// Names equal ignoring letter case, port and protocol texts equal exactly.
bool IsSameHost(const HostIdentity& a, const HostIdentity& b);
// Equal for two identities exactly when IsSameHost holds: a key for a set or
// map of hosts, so a list is checked for doubles in one pass.
std::string IdentityKey(const HostIdentity& identity);

// What a new host starts with, as Add gives it: interval 10, port 0, TCP,
// no service check, only the audible alert on, the rest from the defaults.
HostRecord NewHostValues(const HostDefaults& defaults);

}  // namespace kestrelon
