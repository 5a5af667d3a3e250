#pragma once

#include <cstdint>
#include <vector>

#include "model/HostDefaults.h"
#include "model/HostTable.h"
#include "model/Profile.h"

namespace kestrelon {

// Loads "Host Number" hosts from section "Options". A count above 500 is
// clamped and written back; values a hand edit put out of range are clamped
// to their range and texts of 80-character fields cut (at 80 characters,
// never inside one), so no check or timer ever sees them. Every host starts
// NotChecked with zero counters. The hosts of the hosts file (HostsToAdd)
// follow the stored ones.
void LoadHostTable(Profile& profile, HostTable& table,
                   const std::vector<HostRecord>& fileHosts = {});

// Loads the table again after another program changed the store. A host
// whose stored settings did not change (its pause aside) keeps everything the
// run gave it, a check under way too; every other host starts afresh. For
// each host now in the table: the position it had before, -1 when it starts
// afresh. A host of the hosts file is the same while its entry is, labels
// included, and keeps its pause, which only this run knows.
std::vector<int> ReloadHostTable(Profile& profile, HostTable& table,
                                 const std::vector<HostRecord>& fileHosts = {});

// The stored hosts with only what tells them apart loaded (name, verify,
// port, protocol) and their parents, as LoadHostTable loads it; the rest as a HostRecord
// starts. Enough to add a host, at a tenth of a whole load's reads.
std::vector<HostRecord> LoadHostIdentities(Profile& profile);

// Pauses (or, with 0, resumes) the alerts of the hosts at positions, in the
// table and, for a stored host, under "Host %u Paused Until".
void SetPausedUntil(HostTable& table, Profile& profile, const std::vector<int>& positions,
                    std::int64_t until);

// The 42 keys of one host under its 1-based number, in load order.
void WriteHostKeys(Profile& profile, int number, const HostRecord& host);

// The defaults load as they are stored (the dialogs refuse out-of-range
// values on OK), except a pick from a list (icon, window mode), which is
// clamped as a host's is; missing keys give the factory values.
HostDefaults LoadDefaults(Profile& profile);
void SaveDefaults(Profile& profile, const HostDefaults& defaults);

}  // namespace kestrelon
