#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/HostRecord.h"
#include "model/HostTable.h"
#include "eventlog/EventLog.h"
#include "history/CheckSink.h"

namespace kestrelon {

// The start of a check: what it copied of its host, and the status before.
struct CheckStart {
  HostRecord snapshot;
  int previous = NotChecked;
};

// Copies the snapshot, marks the host Verifying and notes when the check
// started; a host already being checked keeps its check's id, so the first
// result in is recorded. Nothing for a position beyond the hosts in use.
std::optional<CheckStart> BeginCheck(HostTable& hosts, int position, const std::string& now);

// The recording test: the result counts only while the host keeps the name
// and the check the check started with and no other check has recorded first.
bool MayRecord(const HostRecord& record, const HostRecord& snapshot);

// What the echo requests of one check gave: the address they went to and
// each request's round-trip time, none when it went unanswered.
struct EchoRound {
  std::string address;
  std::vector<std::optional<EchoStats::Rtt>> rtts;
};

// Records a probe's result and its echo figures; a change from a settled
// status moves since and writes one event line. The host's position now (a
// reload may have moved it), nothing when the result was dropped (its figures too).
std::optional<int> RecordResult(HostTable& hosts, EventLog& log, int position, const CheckStart& start,
                  int result, const std::string& endTime, const EchoRound& round = {});

// A check dropped unrecorded: the host gets back the status it had before,
// unless another check recorded meanwhile. Its position, nothing when not.
std::optional<int> AbandonCheck(HostTable& hosts, int position, const CheckStart& start);

// Records an unknown host: no event line, no address; since moves only when
// the host was not unknown already. The host's position, nothing when dropped.
std::optional<int> RecordUnknownHost(HostTable& hosts, int position, const CheckStart& start,
                       const std::string& now);

// Hands a recorded result, its echoes and their figures to history, under
// the identity and with the interval the check started with; nothing
// without a history.
void RecordInHistory(CheckSink* history, const HostRecord& snapshot, int result,
                     const std::vector<std::optional<EchoRtt>>& rtts = {});

// Every host in use is Alive or ServiceOk.
bool AllHostsGood(const HostTable& hosts);

}  // namespace kestrelon
