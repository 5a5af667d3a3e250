#include "app/web/StatusPage.h"

#include <nlohmann/json.hpp>

#include "app/client/ControlProtocol.h"
#include "app/web/Metrics.h"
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
constexpr Asset kAssets[] = {{"/", "status.html", "text/html; charset=utf-8"},
                             {"/status.css", "status.css", "text/css; charset=utf-8"},
                             {"/status.js", "status.js", "text/javascript; charset=utf-8"}};

const Asset* AssetAt(std::string_view path) {
  for (const Asset& asset : kAssets)
    if (asset.path == path) return &asset;
  return nullptr;
}

json OrNull(const std::optional<double>& value) { return value ? json(*value) : json(nullptr); }

// A host as the figures name it: the status line's name, port and protocol,
// which the page joins the two on.
struct Named {
  json host;
  SeriesKey series;
};

json FiguresOf(Named named, const HostHistory& history) {
  json recent = json::array();
  for (const HostHistory::Recent& check : history.recent)
    recent.push_back({{"rtt_ms", OrNull(check.rttMs)}, {"good", check.good}});
  named.host["uptime_24h_percent"] = OrNull(history.day);
  named.host["uptime_30d_percent"] = OrNull(history.month);
  named.host["recent"] = std::move(recent);
  return std::move(named.host);
}

}  // namespace

StatusPage::StatusPage(const MetricsCollector& collector)
    : collector_(collector), history_(collector.HistoryPath()) {}

bool StatusPage::Serves(std::string_view path) {
  return path == kStatusPath || path == kFiguresPath || AssetAt(path);
}

WebFile StatusPage::Answer(std::string_view path) {
  if (path == kStatusPath)
    return {StatusLine(collector_.Hosts(), collector_.Monitoring(), collector_.UtcNow()),
            "application/json"};
  if (path == kFiguresPath) return {Figures(), "application/json"};
  const Asset* asset = AssetAt(path);
  return {std::string(WebAsset(asset->file)), asset->type};
}

// The table under its lock only as long as it takes to copy names and labels.
std::string StatusPage::Figures() {
  const std::int64_t now = collector_.UtcNow();
  std::vector<Named> hosts;
  collector_.Hosts().Read([&](const HostTable::Records& records, int count) {
    for (int i = 0; i < count; ++i) {
      const HostRecord& host = records[static_cast<std::size_t>(i)];
      const json listed = HostJson(host, i + 1, now);
      json labels = json::object();
      for (const auto& [name, value] : host.labels) labels[name] = value;
      hosts.push_back({{{"name", listed["name"]},
                        {"port", listed["port"]},
                        {"protocol", listed["protocol"]},
                        {"labels", std::move(labels)}},
                       IdentityOf(host.name, host.verify, host.port, host.protocol)});
    }
  });
  std::vector<SeriesKey> series;
  for (const Named& named : hosts) series.push_back(named.series);
  const std::vector<HostHistory> histories = history_.Of(series, now);
  json listed = json::array();
  for (std::size_t i = 0; i < hosts.size(); ++i)
    listed.push_back(FiguresOf(std::move(hosts[i]), histories[i]));
  const json figures = {{"hosts", std::move(listed)}};
  return figures.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace kestrelon
