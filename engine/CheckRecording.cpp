#include "engine/CheckRecording.h"

namespace kestrelon {

std::optional<CheckStart> BeginCheck(HostTable& hosts, int position, const std::string& now) {
  return hosts.Edit([&](HostTable::Records& records, int count) -> std::optional<CheckStart> {
    if (position < 0 || position >= count) return std::nullopt;
    HostRecord& record = records[static_cast<std::size_t>(position)];
    CheckStart start{record, record.status};
    record.status = Verifying;
    record.checkStarted = now;
    return start;
  });
}

bool MayRecord(const HostRecord& record, const HostRecord& snapshot) {
  return record.name == snapshot.name && record.status == Verifying;
}

bool RecordResult(HostTable& hosts, EventLog& log, int position, const CheckStart& start,
                  int result, const std::string& endTime, const EchoRound& round) {
  std::optional<std::string> description;  // set when a line is due
  const bool recorded = hosts.Edit([&](HostTable::Records& records, int count) {
    if (position >= count) return false;
    HostRecord& record = records[static_cast<std::size_t>(position)];
    if (!MayRecord(record, start.snapshot)) return false;
    record.status = result;
    record.echo.address = round.address;
    for (const auto& rtt : round.rtts) record.echo.Add(rtt);
    if (result != start.previous && start.previous != Verifying) {
      record.since = endTime;
      description = record.description;
    }
    return true;
  });
  if (description) {
    log.WriteEventLine(endTime, start.snapshot.name, PortText(start.snapshot),
                       ProtocolText(start.snapshot), *description, result);
  }
  return recorded;
}

bool RecordUnknownHost(HostTable& hosts, int position, const CheckStart& start,
                       const std::string& now) {
  return hosts.Edit([&](HostTable::Records& records, int count) {
    if (position >= count) return false;
    HostRecord& record = records[static_cast<std::size_t>(position)];
    if (!MayRecord(record, start.snapshot)) return false;
    record.status = HostUnknown;
    record.echo.address.clear();
    if (start.previous != HostUnknown && start.previous != Verifying) record.since = now;
    return true;
  });
}

void RecordInHistory(CheckSink* history, const HostRecord& snapshot, int result,
                     std::optional<std::int64_t> rttUs) {
  if (!history) return;
  history->RecordWithInterval(
      IdentityOf(snapshot.name, snapshot.verify, snapshot.port, snapshot.protocol), result, rttUs,
      std::int64_t{snapshot.interval} * 60);
}

bool AllHostsGood(const HostTable& hosts) {
  return hosts.Read([](const HostTable::Records& records, int count) {
    for (int i = 0; i < count; ++i)
      if (!IsGoodStatus(records[static_cast<std::size_t>(i)].status)) return false;
    return true;
  });
}

}  // namespace kestrelon
