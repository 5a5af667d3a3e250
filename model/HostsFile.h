#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/HostDefaults.h"
#include "model/HostRecord.h"

namespace kestrelon {

// The hosts file: hosts kept in a YAML file people write by hand or generate,
// beside the ones the dialogs keep in the settings store. A list, one host a
// mapping:
//   - name: router.branch-3        # the only field that must be there
//     port: 443                    # a service check on that port
//     protocol: tcp                # tcp (the default) or udp; only with a port
//     description: Core router
//     interval: 5                  # minutes, 1..360 (10 when left out)
//     timeout: 3                   # seconds, 1..20 (the defaults' when left out)
//     echoes: 3                    # echo requests a check sends, 1..20
//     parent: core-switch          # the host this one is reached through
//     labels: {site: branch-3, role: core}
// Everything else a host has comes from the defaults, as for a host added.

inline constexpr const char* kHostsFileSection = "Hosts File";
inline constexpr const char* kHostsFilePathKey = "Path";

// One problem of a hosts file, at its line (1-based; 0: the file as a whole).
struct HostsFileProblem {
  int line = 0;
  std::string text;
  bool operator==(const HostsFileProblem&) const = default;
};

struct HostsFileEntry {
  HostRecord host;  // fromFile set, labels in file order, dependsOn its parent
  int line = 0;
};

struct HostsFileContents {
  std::vector<HostsFileEntry> entries;  // the entries that can be hosts
  std::vector<HostsFileProblem> problems;
  // The file could not be read or is no list of hosts: whoever had its hosts
  // before keeps them rather than lose every one to a slip of the pen.
  bool unreadable = false;
};

// Reads the text of a hosts file. An entry with a problem is left out and
// the problem said; two entries for one host keep the first.
HostsFileContents ParseHostsFile(std::string_view text, const HostDefaults& defaults);

// Reads the file at path; a file that cannot be read is a problem at line 0.
HostsFileContents ReadHostsFile(const std::string& path, const HostDefaults& defaults);

// The hosts of the entries that go into the table after the stored ones:
// an entry for a host the store has, or beyond the table's 500, is left out
// and said in contents.problems; so is a parent that is in neither list, the
// host itself or a circle, and the host goes in without it.
std::vector<HostRecord> HostsToAdd(HostsFileContents& contents,
                                   const std::vector<HostRecord>& stored);

// The text with "{NAME}" replaced by the value of the host's label NAME; other
// braces stay, and so does a value's own "{...}". A host without labels
// (every stored one) keeps its texts as typed.
std::string WithLabels(const std::string& text, const HostRecord& host);
// The same for every alert text a user types for the host: the e-mail's
// subject and message and the message box's text.
void FillLabels(HostRecord& host);

// A label name as Prometheus takes it, and not one the metrics use themselves.
bool IsLabelName(std::string_view name);

// "FILE:LINE: TEXT", or "FILE: TEXT" for a problem of the whole file.
std::string ProblemText(const std::string& path, const HostsFileProblem& problem);

}  // namespace kestrelon
