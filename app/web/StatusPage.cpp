/*
 * Answers the status page's paths from bodies it keeps, so repeated requests reuse work. The fixed
 * assets are loaded once. The status line is rebuilt at most once per kStatusKept. The figures
 * JSON is rebuilt only when the hosts' identities or labels change, or when RecentHistory reports
 * another finished read. Each body sits in a Kept and is gzipped at most once, on the first
 * request that accepts gzip. Figures joins a copy of the host table, taken under the table's lock,
 * with RecentHistory, and asks it to refresh on every call.
 */
#include "app/web/StatusPage.h"

#include <nlohmann/json.hpp>

#include "app/client/ControlProtocol.h"
#include "app/web/Metrics.h"
#include "app/web/MetricsHttp.h"
#include "app/web/WebAssets.h"

namespace kestrelon {
namespace {

using json = nlohmann::json;

constexpr std::string_view kStatusPath = "/api/v1/status";
constexpr std::string_view kFiguresPath = "/api/v1/figures";

struct Asset {
  std::string_view path;
  std::string_view file;
  const char* type;
};
// Each entry gives the path served, the compiled file's name and its content type.
constexpr Asset kAssets[] = {{"/", "status.html", "text/html; charset=utf-8"},
                             {"/status.css", "status.css", "text/css; charset=utf-8"},
                             {"/status.js", "status.js", "text/javascript; charset=utf-8"}};

const Asset* AssetAt(std::string_view path) {
  for (const Asset& asset : kAssets)
    if (asset.path == path) return &asset;
  return nullptr;
}

// An absent value becomes JSON null rather than a missing key, so every host object has the same
// keys.
json OrNull(const std::optional<double>& value) { return value ? json(*value) : json(nullptr); }

// What the figures tell of a host besides its history, copied under the
// table's lock: its identity and labels.
HostRecord Named(const HostRecord& host) {
  // Only identity and labels are copied, so the vector built under the table's lock holds nothing
  // that the figures do not use.
  HostRecord named;
  named.name = host.name;
  named.verify = host.verify;
  named.port = host.port;
  named.protocol = host.protocol;
  named.labels = host.labels;
  return named;
}

// Joined on the status line's name, port and protocol, which HostJson gives both.
json FiguresOf(const HostRecord& host, const HostHistory& history, std::int64_t now) {
  const json listed = HostJson(host, 0, now);
  json labels = json::object();
  // Labels become a JSON object of name to value; a host without labels gets {} rather than null.
  for (const auto& [name, value] : host.labels) labels[name] = value;
  json recent = json::array();
  for (const HostHistory::Recent& check : history.recent)
    recent.push_back({{"rtt_ms", OrNull(check.rttMs)}, {"good", check.good}});
  return {{"name", listed["name"]},
          {"port", listed["port"]},
          {"protocol", listed["protocol"]},
          {"labels", std::move(labels)},
          {"uptime_24h_percent", OrNull(history.day)},
          {"uptime_30d_percent", OrNull(history.month)},
          {"recent", std::move(recent)}};
}

// Tells the hosts' identities and labels apart: the figures of the same ones
// are written once until history is read again.
std::string Fingerprint(const std::vector<HostRecord>& hosts) {
  std::string text;
  for (const HostRecord& host : hosts) {
    text += host.name + '\n' + std::to_string(host.verify) + ':' + std::to_string(host.port) + ':' +
            std::to_string(host.protocol);
    for (const auto& [name, value] : host.labels) text += '\n' + name + '=' + value;
    // A NUL ends each host's text, so two hosts' texts cannot run together into the same
    // fingerprint.
    text += '\0';
  }
  return text;
}

}  // namespace

StatusPage::StatusPage(const MetricsCollector& collector, Clock clock)
    : collector_(collector), clock_(clock), history_(collector.HistoryPath(), std::move(clock)) {}

bool StatusPage::Serves(std::string_view path) {
  // Answer looks assets up without checking for null, so it must only be given paths that Serves
  // accepts.
  return path == kStatusPath || path == kFiguresPath || AssetAt(path);
}

WebFile StatusPage::Answer(std::string_view path, bool gzip) {
  if (path == kStatusPath) return Send(Status(), "application/json", gzip);
  if (path == kFiguresPath) return Send(Figures(), "application/json", gzip);
  const Asset* asset = AssetAt(path);
  // Keyed by the string_view from the constexpr table, which lasts as long as the program.
  Kept& kept = assets_[asset->path];
  // Loaded on first request; an asset that comes back empty is asked for again on each request.
  if (kept.plain.empty()) kept.plain = WebAsset(asset->file);
  return Send(kept, asset->type, gzip);
}

WebFile StatusPage::Send(Kept& kept, const char* type, bool gzip) {
  // Compressed once; when Gzipped gives nothing, the plain body goes out with gzipped false.
  if (gzip && kept.packed.empty()) kept.packed = Gzipped(kept.plain);
  const bool packed = gzip && !kept.packed.empty();
  return {packed ? kept.packed : kept.plain, type, packed};
}

StatusPage::Kept& StatusPage::Status() {
  const auto now = clock_();
  // Requests at t and t+0.4 s share one build; the first request at t+1 s builds anew.
  if (statusAt_ && now - *statusAt_ < kStatusKept) return status_;
  // packed is cleared, so the new body is gzipped afresh when asked.
  status_ = {StatusLine(collector_.Hosts(), collector_.Monitoring(), collector_.UtcNow()), {}};
  statusAt_ = now;
  return status_;
}

StatusPage::Kept& StatusPage::Figures() {
  const std::int64_t now = collector_.UtcNow();
  // The lambda runs under the table's lock and copies only the first count records.
  const std::vector<HostRecord> hosts =
      collector_.Hosts().Read([](const HostTable::Records& records, int count) {
        std::vector<HostRecord> named;
        for (int i = 0; i < count; ++i) named.push_back(Named(records[static_cast<std::size_t>(i)]));
        return named;
      });
  std::vector<SeriesKey> series;
  for (const HostRecord& host : hosts)
    series.push_back(IdentityOf(host.name, host.verify, host.port, host.protocol));
  std::string fingerprint = Fingerprint(hosts);
  // Refresh runs before Reads is taken, so a read the runner finishes at once is counted in this
  // call.
  history_.Refresh(series, now);
  const std::uint64_t reads = history_.Reads();
  // With the same hosts and no new read, the kept body is returned and no JSON is built.
  if (fingerprint == figuresOf_ && reads == figuresReads_) return figures_;
  const RecentHistory::Figures histories = history_.Of(series);
  json listed = json::array();
  for (std::size_t i = 0; i < hosts.size(); ++i)
    listed.push_back(FiguresOf(hosts[i], histories.hosts[i], now));
  // The page asks again soon while the first read for its hosts runs.
  const json figures = {{"hosts", std::move(listed)}, {"history_pending", !histories.known}};
  // Invalid UTF-8 in a name or label is replaced rather than made to throw.
  figures_ = {figures.dump(-1, ' ', false, json::error_handler_t::replace), {}};
  // figuresOf_ starts with no value, so the first call builds even for an empty host list, whose
  // fingerprint is empty.
  figuresOf_ = std::move(fingerprint);
  figuresReads_ = reads;
  return figures_;
}

}  // namespace kestrelon
