#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "eventlog/EventFile.h"

namespace kestrelon {

// The rows of the events list: what the last file loaded held, newest first
// until the user sorts. When only the newest part of a large log was read, a
// note after the last row says how many older results are not shown.
class EventsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  using QAbstractTableModel::QAbstractTableModel;

  // Rows in file order; shown in reverse, the newest result first.
  void SetFileRows(EventFileContents contents);
  void Clear();
  // Byte-wise by the column's text, letter case significant; rows with equal
  // texts keep their order. Selection and current row move with their rows.
  void SortByColumn(int column, bool ascending);

  const EventRow& Row(int row) const { return rows_[static_cast<std::size_t>(row)]; }
  int Picture(int row) const;  // kGoodEventImage or kBadEventImage
  // The row of the note on left-out results; -1 when there is none.
  int NoteRow() const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<EventRow> rows_;
  std::uint64_t leftOut_ = 0;
};

}  // namespace kestrelon
