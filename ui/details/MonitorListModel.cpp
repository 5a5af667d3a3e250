/*
 * Keeps a cache of what each row of the monitor list shows, built from the host table and patched
 * as status notifications arrive, with row i matching table record i. Fill rebuilds every row
 * under a model reset from one table read, and OnHostStatus rewrites one row's picture, status,
 * echo, slow and parent texts before RefreshDependents repaints the rows whose parent is that
 * host. AppendRow, SetSettingTexts and RemoveRows follow edits to the settings. Series and
 * SetUptimes carry uptimes read elsewhere back to rows, matched by series key. data picks text,
 * icon and tooltip per column and role from the cached row.
 */
#include "ui/details/MonitorListModel.h"

#include <algorithm>
#include <string_view>

#include "model/HostParents.h"
#include "model/SettingsKeys.h"
#include "shell/PauseMenu.h"
#include "ui/details/ShownTexts.h"
#include "ui/details/StatusImages.h"

namespace kestrelon {
namespace {

// Relies on the status values' order: only values from Verifying through ServiceFailed have status
// and since texts, and any other status, such as NotChecked, leaves those columns as they were.
bool HasStatusText(int status) { return status >= Verifying && status <= ServiceFailed; }

// The host text (first column) gives the identity, with zeros for the rest, and the second and
// third columns give port and protocol, so editing any of these three texts makes a different
// series.
SeriesKey SeriesOf(const MonitorRow& row) {
  SeriesKey key = IdentityOf(row.texts[0], 0, 0, 0);
  key.port = row.texts[1];
  key.protocol = row.texts[2];
  return key;
}

// A failing host shows the parent it sits behind while that parent is down.
std::string HeldByParent(const HostRecord& host, const HostTable::Records& records, int count) {
  // Uses lastResult, not status: a host that names no parent, whose last result was good, or that
  // was never checked shows no parent.
  if (host.dependsOn.empty() || IsGoodStatus(host.lastResult) || host.lastResult == NotChecked)
    return {};
  // Searches only the first count records, so a parent outside the rows the caller passes is not
  // found.
  const int parent = FindReferencedHost(std::span(records.data(), static_cast<std::size_t>(count)),
                                        host.dependsOn);
  if (parent < 0) return {};
  // Returns the dependsOn text as the user wrote it, not the found record's name.
  return IsParentDownResult(records[static_cast<std::size_t>(parent)].lastResult) ? host.dependsOn
                                                                                 : std::string();
}

std::string SlowText(const HostRecord& host) {
  return host.episode.slow ? SlowSummary(host.echo.lastCheck) : std::string();
}

MonitorRow RowOf(const HostRecord& host, bool monitoring, const HostTable::Records& records,
                 int count) {
  // Uptime starts empty here; SetUptimes fills it later.
  MonitorRow row{FormatHostRow(host), FormatEchoColumns(host.echo), host.status, {},
                 host.pausedUntil, host.dependsOn, HeldByParent(host, records, count),
                 SlowText(host)};
  // A Verifying row gets its texts only while monitoring runs, with the time its check started as
  // its since text; in every other case outside the text range the columns keep what FormatHostRow
  // gave them.
  if (host.status == Verifying) {
    if (monitoring) {
      row.texts[kStatusColumn] = StatusText(Verifying);
      row.texts[kSinceColumn] = host.checkStarted;
    }
  } else if (HasStatusText(host.status)) {
    row.texts[kStatusColumn] = StatusText(host.status);
    row.texts[kSinceColumn] = host.since;
  }
  return row;
}

}  // namespace

void MonitorListModel::Fill(const HostTable& table, bool monitoring) {
  // The reset makes views drop every index before rows_ is rebuilt.
  beginResetModel();
  rows_.clear();
  table.Read([&](const HostTable::Records& records, int count) {
    rows_.reserve(static_cast<std::size_t>(count));
    // Each row gets the same records and count, so parent lookups all see one snapshot of the
    // table.
    for (int i = 0; i < count; ++i) rows_.push_back(RowOf(records[i], monitoring, records, count));
  });
  endResetModel();
}

void MonitorListModel::OnHostStatus(int row, int status, const HostTable& table) {
  // A notification may still arrive for a row that a removal took away.
  if (row < 0 || row >= RowCount()) return;
  MonitorRow& r = rows_[static_cast<std::size_t>(row)];
  // The picture comes from the notified status, not from the table, while the texts below are read
  // from the table now.
  r.picture = status;
  table.Read([&](const HostTable::Records& records, int count) {
    const HostRecord& host = records[static_cast<std::size_t>(row)];
    // A status outside the text range leaves the status and since texts as they were.
    if (HasStatusText(status)) {
      r.texts[kStatusColumn] = StatusText(status);
      r.texts[kSinceColumn] = status == Verifying ? host.checkStarted : host.since;
    }
    r.echo = FormatEchoColumns(host.echo);
    r.dependsOn = host.dependsOn;
    r.slow = SlowText(host);
    // The count is clamped to RowCount so that neither call indexes rows_ past its end when the
    // table holds more hosts than the list.
    r.heldByParent = HeldByParent(host, records, std::min(count, RowCount()));
    // Runs inside the same read, so dependents judge the parent by the same records as this row.
    RefreshDependents(row, records, std::min(count, RowCount()));
  });
  RowChanged(row);
}

void MonitorListModel::RefreshDependents(int row, const HostTable::Records& records, int count) {
  // A row outside the clamped count has no record to name a parent.
  if (row >= count) return;
  const std::string& name = records[static_cast<std::size_t>(row)].name;
  for (int i = 0; i < count; ++i) {
    MonitorRow& dependent = rows_[static_cast<std::size_t>(i)];
    // Only a host whose parent bears this name can change.
    const auto parent = ParseHostReference(dependent.dependsOn);
    // Only names are compared, with the other parts of both references left empty.
    if (!parent || !IsSameHost({parent->name, {}, {}}, {name, {}, {}})) continue;
    std::string held = HeldByParent(records[static_cast<std::size_t>(i)], records, count);
    // An unchanged text costs no repaint, so a round of notifications repaints only the dependents
    // whose shown parent actually changed.
    if (held == dependent.heldByParent) continue;
    dependent.heldByParent = std::move(held);
    RowChanged(i);
  }
}

int MonitorListModel::AppendRow(const HostRowTexts& settings) {
  const int row = RowCount();
  beginInsertRows({}, row, row);
  MonitorRow added;
  added.texts = settings;
  rows_.push_back(std::move(added));
  // The settings may carry status and since texts; a new row shows none until its first
  // notification, and its picture stays NotChecked.
  rows_.back().texts[kStatusColumn].clear();
  rows_.back().texts[kSinceColumn].clear();
  endInsertRows();
  return row;
}

void MonitorListModel::SetSettingTexts(int row, const HostRowTexts& settings) {
  MonitorRow& r = rows_[static_cast<std::size_t>(row)];
  const SeriesKey before = SeriesOf(r);
  // Status and since columns are skipped so the cached status and time stay.
  for (int c = 0; c < kHostRowColumns; ++c)
    if (c != kStatusColumn && c != kSinceColumn) r.texts[c] = settings[c];
  // Editing host, port or protocol makes a new series, so the uptime of the old one no longer
  // applies.
  if (!(SeriesOf(r) == before)) r.uptime = {};  // a new series, nothing known yet
  RowChanged(row);
}

void MonitorListModel::RemoveRows(std::vector<int> rows) {
  // Removing from the highest index down keeps the indexes still to remove valid, and duplicates
  // go so no row is removed twice: {2, 5, 2} becomes {5, 2}, removing row 5 then row 2.
  std::sort(rows.begin(), rows.end(), std::greater<>());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  for (int row : rows) {
    // Indexes outside the list are skipped, not treated as errors.
    if (row < 0 || row >= RowCount()) continue;
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
  }
}

std::vector<SeriesKey> MonitorListModel::Series() const {
  std::vector<SeriesKey> series;
  series.reserve(rows_.size());
  // One key per row in row order, so position i here is position i in SetUptimes.
  for (const MonitorRow& row : rows_) series.push_back(SeriesOf(row));
  return series;
}

void MonitorListModel::SetUptimes(const std::vector<SeriesKey>& series,
                                  const std::vector<Uptimes>& uptimes) {
  // Stops at the shortest of the three vectors, and a row whose key changed since Series was
  // taken, through an edit or a removal, keeps the uptime it shows.
  for (std::size_t i = 0; i < rows_.size() && i < series.size() && i < uptimes.size(); ++i)
    if (SeriesOf(rows_[i]) == series[i]) rows_[i].uptime = uptimes[i];
  // Repaints both uptime columns of every row, changed or not.
  if (!rows_.empty())
    emit dataChanged(index(0, kUptimeDayColumn), index(RowCount() - 1, kUptimeMonthColumn),
                     {Qt::DisplayRole});
}

// Only pausedUntil is taken from the table; the other cached texts stay.
void MonitorListModel::RefreshPauses(const HostTable& table) {
  table.Read([&](const HostTable::Records& records, int count) {
    for (int i = 0; i < std::min(count, RowCount()); ++i)
      rows_[static_cast<std::size_t>(i)].pausedUntil = records[i].pausedUntil;
  });
  // Every column repaints because a pause changes both the paused column and the first column's
  // icon.
  if (RowCount() > 0)
    emit dataChanged(index(0, 0), index(RowCount() - 1, kMonitorColumns - 1),
                     {Qt::DisplayRole, Qt::DecorationRole});
}

void MonitorListModel::RowChanged(int row) {
  emit dataChanged(index(row, 0), index(row, kMonitorColumns - 1),
                   {Qt::DisplayRole, Qt::DecorationRole});
}

int MonitorListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : RowCount();
}

int MonitorListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kMonitorColumns;
}

QVariant MonitorListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const MonitorRow& row = Row(index.row());
  if (index.column() == kPausedColumn)
    return role == Qt::DisplayRole ? PausedText(row.pausedUntil, utcNow()) : QVariant();
  if (role == Qt::DisplayRole) {
    if (index.column() == kUptimeDayColumn) return ShownPercent(row.uptime.day);
    if (index.column() == kUptimeMonthColumn) return ShownPercent(row.uptime.month);
    const auto column = static_cast<std::size_t>(index.column());
    // Columns past the settings texts index the echo texts, starting at 0 for the first echo
    // column.
    return ShownMonitorText(index.column(), column < row.texts.size()
                                                ? row.texts[column]
                                                : row.echo[column - row.texts.size()]);
  }
  // The icon's order of precedence: paused, then parent down for a failing host, then slow for a
  // good one, then the status picture.
  if (role == Qt::DecorationRole && index.column() == 0) {
    if (!PausedText(row.pausedUntil, utcNow()).isEmpty()) return PausedImage();
    if (!row.heldByParent.empty() && IsFailureStatus(row.picture)) return ParentDownImage();
    if (!row.slow.empty() && IsGoodStatus(row.picture)) return SlowImage();
    return RowImage(row.picture);
  }
  if (role == Qt::ToolTipRole && index.column() == 0 && !row.slow.empty() &&
      IsGoodStatus(row.picture))
    return QString::fromStdString(row.slow);
  if (role == Qt::ToolTipRole && index.column() == 0 && !row.heldByParent.empty() &&
      IsFailureStatus(row.picture))
    return tr("Alerts held back: %1, which this host depends on, is down")
        .arg(QString::fromStdString(row.heldByParent));
  return {};
}

namespace {

// What the echo columns cover, where the title cannot say it.
QVariant EchoColumnTip(std::string_view title) {
  // The number of checks the averaged echo columns cover is put into their tips.
  const int window = static_cast<int>(kEchoWindowChecks);
  // Columns are matched by their English title; any other title gets an empty tip.
  if (title == "RTT") return MonitorListModel::tr("Median round trip of the last check's echoes");
  if (title == "Avg RTT")
    return MonitorListModel::tr(
               "Average round trip over the last %1 checks since monitoring started")
        .arg(window);
  if (title == "Loss")
    return MonitorListModel::tr(
               "Echoes unanswered over the last %1 checks since monitoring started")
        .arg(window);
  return {};
}

}  // namespace

QVariant MonitorListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only the horizontal header gives titles and tips; vertical sections and other roles get
  // nothing.
  if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
    return {};
  if (section < 0 || section >= kMonitorColumns) return {};
  const char* title = kMonitorColumnKeys[section].title;
  // Tips come only for the echo columns; the title itself is translated.
  if (role == Qt::ToolTipRole) return EchoColumnTip(title);
  return ShownColumnTitle(title);
}

}  // namespace kestrelon
