/*
 * Reads and writes the control socket's one-line JSON protocol. ParseRequest turns a line into a
 * ControlRequest and RequestLine writes one back, both through the kKinds table, so the names on
 * the wire and the kinds map the same way in each direction. OkLine and ErrorLine build the
 * replies, and each stamps the version. TargetPositions and IsTarget resolve NAME[:PORT] targets
 * against a host table's records, and HostJson and StatusLine render hosts for the status reply
 * and for watch events.
 */
#include "app/client/ControlProtocol.h"

#include <algorithm>
#include <array>
#include <set>

#include "model/HostListRules.h"

namespace kestrelon {
namespace {

using json = nlohmann::json;
using Kind = ControlRequest::Kind;

// Each kind appears once, so parsing finds at most one match and RequestLine sets "request" once;
// the order of entries does not matter to either.
constexpr std::array<std::pair<const char*, Kind>, 8> kKinds = {{{"status", Kind::Status},
                                                                 {"pause", Kind::Pause},
                                                                 {"resume", Kind::Resume},
                                                                 {"check", Kind::Check},
                                                                 {"reload", Kind::Reload},
                                                                 {"watch", Kind::Watch},
                                                                 {"show", Kind::Show},
                                                                 {"quit", Kind::Quit}}};

// Only these kinds read "all" or "hosts" when parsed and write them when sent; for the other kinds
// those fields are ignored on input and left out on output.
bool NamesHosts(Kind kind) {
  return kind == Kind::Pause || kind == Kind::Resume || kind == Kind::Check || kind == Kind::Reload;
}

// Either "all": true or a non-empty "hosts" list of texts.
bool ReadTargets(const json& object, ControlRequest& request, std::string& error) {
  const auto all = object.find("all");
  const auto hosts = object.find("hosts");
  if (all != object.end() && (!all->is_boolean() || !all->get<bool>()))
    return error = "\"all\" must be true.", false;
  request.all = all != object.end();
  // Exactly one of the two must be present: both fail, and so does neither.
  if (request.all == (hosts != object.end()))
    return error = "Give either \"hosts\" or \"all\".", false;
  if (request.all) return true;
  // An empty list is refused, and so is any entry that is not a string; the text of an entry is
  // not checked here, and TargetPositions checks its port.
  if (!hosts->is_array() || hosts->empty() ||
      !std::ranges::all_of(*hosts, [](const json& h) { return h.is_string(); }))
    return error = "\"hosts\" must be a list of host names.", false;
  for (const json& h : *hosts) request.hosts.push_back(h.get<std::string>());
  return true;
}

bool ReadUntil(const json& object, ControlRequest& request, std::string& error) {
  const auto until = object.find("until");
  // Only an integer counts: 0, any other negative number and 1.5 are all refused, and the only
  // value at or below zero that passes is kPausedUntilResumed.
  if (until == object.end() || !until->is_number_integer() ||
      (until->get<std::int64_t>() <= 0 && until->get<std::int64_t>() != kPausedUntilResumed))
    return error = "\"until\" must be a UTC second or -1 (until resumed).", false;
  request.until = until->get<std::int64_t>();
  return true;
}

// "NAME" or "NAME:PORT"; port stays empty without one, -1 for a bad one.
std::pair<std::string, std::optional<int>> SplitTarget(const std::string& target) {
  // The split is at the last colon. "db:5432" gives {"db", 5432}, "db" gives {"db", none}, and
  // "db:", "db:x" and "db:99999" each give -1. The limit of five digits keeps stoi from
  // overflowing before the 65535 check.
  const auto colon = target.rfind(':');
  if (colon == std::string::npos) return {RemoveSpaces(target), std::nullopt};
  const std::string digits = target.substr(colon + 1);
  const bool number = !digits.empty() && digits.size() <= 5 &&
                      std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; });
  const int port = number ? std::stoi(digits) : -1;
  return {RemoveSpaces(target.substr(0, colon)), port <= 65535 ? port : -1};
}

json OrNull(const std::optional<EchoStats::Rtt>& rtt) {
  // A missing time becomes JSON null. Otherwise the count is divided by 1000 as a double, so a
  // fraction is kept: 1500 gives 1.5.
  if (!rtt) return nullptr;
  return static_cast<double>(rtt->count()) / 1000.0;
}

}  // namespace

Result<ControlRequest> ParseRequest(const std::string& line) {
  // With exceptions off, malformed text gives a discarded value rather than throwing, and the
  // first check turns that into a failure.
  const json object = json::parse(line, nullptr, false);
  if (object.is_discarded() || !object.is_object())
    return Failure{"The request is not a JSON object."};
  const auto version = object.find("version");
  // The version must be an integer equal to kControlVersion, so 1.0 is refused as well as 2.
  if (version == object.end() || !version->is_number_integer() || *version != kControlVersion)
    return Failure{"This Kestrelon speaks version " + std::to_string(kControlVersion) + "."};
  const auto name = object.find("request");
  // The lambda checks the presence and type of "request" itself, so a missing or non-string name
  // matches no entry and falls through to the message that lists the kinds.
  const auto kind = std::ranges::find_if(kKinds, [&](const auto& k) {
    return name != object.end() && name->is_string() && name->get<std::string>() == k.first;
  });
  if (kind == kKinds.end())
    return Failure{"Ask for status, pause, resume, check, reload, watch, show or quit."};
  ControlRequest request;
  request.kind = kind->second;
  std::string error;
  // A reload that names no host is one of all, as it was before hosts could be named.
  const bool namesNone = !object.contains("hosts") && !object.contains("all");
  // A reload that carries either field goes through ReadTargets like the other host kinds.
  if (request.kind == Kind::Reload && namesNone) request.all = true;
  else if (NamesHosts(request.kind) && !ReadTargets(object, request, error)) return Failure{error};
  // Only a pause reads "until"; for every other kind the field stays 0.
  if (request.kind == Kind::Pause && !ReadUntil(object, request, error)) return Failure{error};
  return request;
}

std::string RequestLine(const ControlRequest& request) {
  // RequestLine mirrors ParseRequest: "all" is written when it is set, otherwise the host list,
  // and "until" is written only for a pause.
  json object = {{"version", kControlVersion}};
  for (const auto& [name, kind] : kKinds)
    if (kind == request.kind) object["request"] = name;
  if (NamesHosts(request.kind)) {
    if (request.all) object["all"] = true;
    else object["hosts"] = request.hosts;
  }
  if (request.kind == Kind::Pause) object["until"] = request.until;
  // An indent of -1 keeps the whole object on one line, and the replace handler substitutes
  // invalid UTF-8 instead of throwing; the newline ends the line for the reader.
  return object.dump(-1, ' ', false, json::error_handler_t::replace) + '\n';
}

std::string OkLine(json fields) {
  // These are set after the caller's fields, so they overwrite any "version" or "ok" the caller
  // passed.
  fields["version"] = kControlVersion;
  fields["ok"] = true;
  return fields.dump(-1, ' ', false, json::error_handler_t::replace) + '\n';
}

std::string ErrorLine(const std::string& error) {
  const json object = {{"version", kControlVersion}, {"ok", false}, {"error", error}};
  return object.dump(-1, ' ', false, json::error_handler_t::replace) + '\n';
}

Result<std::vector<int>> TargetPositions(const HostTable::Records& records, int count,
                                         const ControlRequest& request) {
  // The set removes duplicates and sorts, so a host named twice, or named together with all,
  // appears once and in list order.
  std::set<int> positions;
  if (request.all)
    for (int i = 0; i < count; ++i) positions.insert(i);
  for (const std::string& target : request.hosts) {
    // A bad port is reported before any matching is tried, so "db:x" gets the port message rather
    // than "not in the list".
    if (SplitTarget(target).second == -1)
      return Failure{target + ": the port must be a number from 0 to 65535."};
    bool found = false;
    for (int i = 0; i < count; ++i) {
      if (!IsTarget(records[static_cast<std::size_t>(i)], target)) continue;
      positions.insert(i);
      found = true;
    }
    // A single unmatched target fails the whole request, and no partial list of positions is
    // returned.
    if (!found) return Failure{target + " is not in the list."};
  }
  return std::vector<int>(positions.begin(), positions.end());
}

bool IsTarget(const HostRecord& host, const std::string& target) {
  const auto [name, port] = SplitTarget(target);
  // Only the names are compared, through IsSameHost with its other fields empty. With a port, the
  // host must be a service check (verify 1) on that port, so a ping-only host never matches
  // NAME:PORT.
  return port != -1 && IsSameHost({host.name, {}, {}}, {name, {}, {}}) &&
         (!port || (host.verify == 1 && host.port == *port));
}

json HostJson(const HostRecord& host, int number, std::int64_t utcNow) {
  // Port and protocol are null unless the host is a service check. "failing" also counts
  // HostUnknown, and "paused_until" is null both when the host is not paused and when it is paused
  // until resumed.
  const bool service = host.verify == 1;
  const bool paused = IsPaused(host, utcNow);
  const auto loss = host.echo.LossPercent();
  return {{"number", number},
          {"name", host.name},
          {"port", service ? json(host.port) : json(nullptr)},
          {"protocol", service ? json(ProtocolText(host)) : json(nullptr)},
          {"description", host.description},
          {"status", StatusText(host.status)},
          {"good", IsGoodStatus(host.status)},
          {"failing", IsFailureStatus(host.status) || host.status == HostUnknown},
          {"since", host.since},
          {"failures", host.counters.failures},
          {"address", host.echo.address},
          {"last_rtt_ms", OrNull(host.echo.last)},
          {"avg_rtt_ms", OrNull(host.echo.Average())},
          {"loss_percent", loss ? json(*loss) : json(nullptr)},
          {"paused", paused},
          {"paused_until", paused && host.pausedUntil != kPausedUntilResumed
                               ? json(host.pausedUntil)
                               : json(nullptr)}};
}

// The records are copied under the table's lock and written out after it,
// so the engine waits for a copy rather than for the JSON of 500 hosts.
std::string StatusLine(const HostTable& hosts, bool monitoring, std::int64_t utcNow) {
  const std::vector<HostRecord> records = hosts.Read([](const HostTable::Records& r, int count) {
    // Only the first count records are live, and only those are copied.
    return std::vector<HostRecord>(r.begin(), r.begin() + count);
  });
  json listed = json::array();
  for (std::size_t i = 0; i < records.size(); ++i)
    listed.push_back(HostJson(records[i], static_cast<int>(i) + 1, utcNow));
  return OkLine({{"monitoring", monitoring}, {"hosts", std::move(listed)}});
}

}  // namespace kestrelon
