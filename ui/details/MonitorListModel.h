#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <functional>
#include <vector>

#include "model/HostRow.h"
#include "model/HostTable.h"
#include "model/SettingsKeys.h"
#include "history/UptimeQuery.h"
#include "platform/TimeText.h"

namespace kestrelon {

inline constexpr int kStatusColumn = 4;
inline constexpr int kSinceColumn = 5;
inline constexpr int kUptimeDayColumn = 18;
inline constexpr int kUptimeMonthColumn = 19;
inline constexpr int kPausedColumn = 20;

// One row of the monitor list: the texts it shows and its picture index.
struct MonitorRow {
  HostRowTexts texts;
  EchoTexts echo;  // the columns after the settings' fourteen
  int picture = NotChecked;
  Uptimes uptime;
  std::int64_t pausedUntil = 0;
  std::string dependsOn;
  // The parent whose failure holds back the alerts of this failing host; empty: none.
  std::string heldByParent;
  // While the host is in a slow episode, what its last check gave ("Slow
  // (median 182 ms, loss 20 %)"); empty: not slow.
  std::string slow;
};

// The monitor list: row i shows host i, never sorted. Its status, time and
// echo texts are a cache kept by the status notifications, so a round of a
// thousand notifications costs one table read and one row repaint each.
class MonitorListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  using QAbstractTableModel::QAbstractTableModel;

  // A Verifying host shows its text only while monitoring runs.
  void Fill(const HostTable& table, bool monitoring);
  // A check started (Verifying) or ended: texts read from the table now.
  void OnHostStatus(int row, int status, const HostTable& table);

  int AppendRow(const HostRowTexts& settings);  // no picture, no status texts
  // New setting texts; picture, status and time stay.
  void SetSettingTexts(int row, const HostRowTexts& settings);
  void RemoveRows(std::vector<int> rows);
  // The pauses as the table holds them now, shown against the clock.
  void RefreshPauses(const HostTable& table);
  std::function<std::int64_t()> utcNow = UtcSeconds;

  // The hosts as history knows them, row by row.
  std::vector<SeriesKey> Series() const;
  // Uptimes read for those hosts; a row whose host changed meanwhile keeps
  // what it shows.
  void SetUptimes(const std::vector<SeriesKey>& series, const std::vector<Uptimes>& uptimes);

  const MonitorRow& Row(int row) const { return rows_[static_cast<std::size_t>(row)]; }
  int RowCount() const { return static_cast<int>(rows_.size()); }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  void RowChanged(int row);
  // After row's host got a result: the rows behind it follow.
  void RefreshDependents(int row, const HostTable::Records& records, int count);

  std::vector<MonitorRow> rows_;
};

}  // namespace kestrelon
