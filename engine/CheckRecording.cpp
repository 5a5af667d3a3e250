/*
 * Keeps a check's writes to the host table consistent while the table may be reloaded or checked
 * again meanwhile. BeginCheck marks the host Verifying and returns a snapshot holding the check id
 * and the earlier status. RecordResult, RecordUnknownHost and AbandonCheck later find the host
 * through CheckedHost and MayRecord. A host that was renamed or removed, or one another check has
 * already recorded into, makes them drop the write and return nothing. Each change is made inside
 * a single hosts.Edit callback.
 */
#include "engine/CheckRecording.h"

#include <atomic>

namespace kestrelon {
namespace {

// Pre-increment means the first id handed out is 1. Being atomic, no two checks receive the same
// id.
std::atomic<std::uint64_t> lastCheckId{0};

// The record the check may record into: at its position, or where a reload
// moved its host; null when the result is to be dropped.
HostRecord* CheckedHost(HostTable::Records& records, int count, int position,
                        const HostRecord& snapshot) {
  // The check's own position is tried first. Only on a mismatch is the whole table scanned from
  // the start, and the first matching record is taken.
  if (position < count && MayRecord(records[static_cast<std::size_t>(position)], snapshot))
    return &records[static_cast<std::size_t>(position)];
  for (int i = 0; i < count; ++i)
    if (MayRecord(records[static_cast<std::size_t>(i)], snapshot))
      return &records[static_cast<std::size_t>(i)];
  return nullptr;
}

int PositionOf(const HostTable::Records& records, const HostRecord* record) {
  // The record comes from CheckedHost on these same records, so the difference between the
  // pointers is its index.
  return static_cast<int>(record - records.data());
}

}  // namespace

std::optional<CheckStart> BeginCheck(HostTable& hosts, int position, const std::string& now) {
  return hosts.Edit([&](HostTable::Records& records, int count) -> std::optional<CheckStart> {
    // A negative or too-large position starts no check.
    if (position < 0 || position >= count) return std::nullopt;
    HostRecord& record = records[static_cast<std::size_t>(position)];
    // An overlapping check keeps the running check's id. Both checks then pass MayRecord until the
    // first one records and the status leaves Verifying.
    if (record.status != Verifying) record.checkId = ++lastCheckId;
    // The copy is taken before the status changes, so previous holds the status from before this
    // check. That is Verifying when another check is still running.
    CheckStart start{record, record.status};
    record.status = Verifying;
    record.checkStarted = now;
    return start;
  });
}

bool MayRecord(const HostRecord& record, const HostRecord& snapshot) {
  return record.name == snapshot.name && record.status == Verifying &&
         record.checkId == snapshot.checkId;
}

std::optional<int> AbandonCheck(HostTable& hosts, int position, const CheckStart& start) {
  return hosts.Edit([&](HostTable::Records& records, int count) -> std::optional<int> {
    HostRecord* checked = CheckedHost(records, count, position, start.snapshot);
    if (!checked) return std::nullopt;
    checked->status = start.previous;
    return PositionOf(records, checked);
  });
}

std::optional<int> RecordResult(HostTable& hosts, EventLog& log, int position,
                                const CheckStart& start, int result, const std::string& endTime,
                                const EchoRound& round) {
  // The event line is written after Edit returns, using a description copied inside it.
  std::optional<std::string> description;  // set when a line is due
  const auto recorded = hosts.Edit([&](HostTable::Records& records, int count) -> std::optional<int> {
    HostRecord* checked = CheckedHost(records, count, position, start.snapshot);
    if (!checked) return std::nullopt;
    HostRecord& record = *checked;
    record.status = result;
    record.lastResult = result;
    record.echo.address = round.address;
    record.echo.Add(SummariseEchoes(round.rtts));
    // A failure is the up/down alerts' business: an episode counts answered checks.
    if (IsGoodStatus(result))
      AdvanceSlowEpisode(record.Thresholds(), record.echo.lastCheck, record.episode);
    // Only a change from a settled status counts. For example, Alive to NoAnswer moves since and
    // logs one line, while a previous status of Verifying does neither.
    if (result != start.previous && start.previous != Verifying) {
      record.since = endTime;
      description = record.description;
    }
    return PositionOf(records, checked);
  });
  if (description) {
    log.WriteEventLine(endTime, start.snapshot.name, PortText(start.snapshot),
                       ProtocolText(start.snapshot), *description, result);
  }
  return recorded;
}

std::optional<int> RecordUnknownHost(HostTable& hosts, int position, const CheckStart& start,
                                     const std::string& now) {
  return hosts.Edit([&](HostTable::Records& records, int count) -> std::optional<int> {
    HostRecord* checked = CheckedHost(records, count, position, start.snapshot);
    if (!checked) return std::nullopt;
    checked->status = HostUnknown;
    checked->lastResult = HostUnknown;
    checked->echo.address.clear();
    // Since moves only on entering unknown from some other settled status.
    if (start.previous != HostUnknown && start.previous != Verifying) checked->since = now;
    return PositionOf(records, checked);
  });
}

void RecordInHistory(CheckSink* history, const HostRecord& snapshot, int result,
                     const std::vector<std::optional<EchoRtt>>& rtts) {
  if (!history) return;
  const SeriesKey series =
      IdentityOf(snapshot.name, snapshot.verify, snapshot.port, snapshot.protocol);
  std::vector<std::optional<std::int64_t>> rttsUs;
  for (const auto& rtt : rtts)
    rttsUs.push_back(rtt ? std::optional<std::int64_t>(rtt->count()) : std::nullopt);
  if (!rttsUs.empty()) history->RecordEchoes(series, rttsUs);
  // The interval is widened to 64 bits before it is multiplied by 60.
  history->RecordCheck(series, result, SummariseEchoes(rtts), std::int64_t{snapshot.interval} * 60);
}

bool AllHostsGood(const HostTable& hosts) {
  return hosts.Read([](const HostTable::Records& records, int count) {
    // A table with no hosts counts as all good.
    for (int i = 0; i < count; ++i)
      if (!IsGoodStatus(records[static_cast<std::size_t>(i)].status)) return false;
    return true;
  });
}

}  // namespace kestrelon
