/*
 * Keeps the events list's rows in memory and serves them to the view as a flat table model. When
 * the loader left older results out, one extra row after the data carries a note with their count.
 * SetFileRows replaces everything under a model reset. SortByColumn reorders the rows in place and
 * remaps the persistent indexes. The note row never takes part in sorting and stays last.
 */
#include "ui/details/EventsModel.h"

#include <algorithm>
#include <numeric>

#include "model/SettingsKeys.h"
#include "ui/details/ShownTexts.h"
#include "ui/details/StatusImages.h"

namespace kestrelon {

void EventsModel::SetFileRows(EventFileContents contents) {
  beginResetModel();
  // Rows arrive oldest first in file order; reversing them puts the newest result at row 0.
  std::reverse(contents.rows.begin(), contents.rows.end());
  rows_ = std::move(contents.rows);
  leftOut_ = contents.olderRowsLeftOut;
  endResetModel();
}

// The note sits just past the data: with 3 rows and leftOut_ 12, row 3 is the note and rowCount
// gives 4.
int EventsModel::NoteRow() const { return leftOut_ ? static_cast<int>(rows_.size()) : -1; }

void EventsModel::Clear() { SetFileRows({}); }

void EventsModel::SortByColumn(int column, bool ascending) {
  // An unknown column leaves the order as it was and emits no layout signals.
  if (column < 0 || column >= kEventFields) return;
  const auto col = static_cast<std::size_t>(column);
  std::vector<std::size_t> order(rows_.size());
  // order starts as the identity permutation; after sorting, order[to] is the old row that moves
  // to position to.
  std::iota(order.begin(), order.end(), std::size_t{0});
  // std::string compares as unsigned bytes: character code order, case significant.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return ascending ? rows_[a].fields[col] < rows_[b].fields[col]
                     : rows_[b].fields[col] < rows_[a].fields[col];
  });

  // The signal goes out before rows_ changes, so views can record their persistent indexes against
  // the old order.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  std::vector<int> newRowOf(rows_.size());
  std::vector<EventRow> sorted;
  sorted.reserve(rows_.size());
  for (std::size_t to = 0; to < order.size(); ++to) {
    // newRowOf inverts the permutation: order {2,0,1} gives newRowOf {1,2,0}.
    newRowOf[order[to]] = static_cast<int>(to);
    sorted.push_back(std::move(rows_[order[to]]));
  }
  rows_ = std::move(sorted);
  const QModelIndexList before = persistentIndexList();
  QModelIndexList after;
  after.reserve(before.size());
  for (const QModelIndex& index : before) {
    // The note row has no entry in newRowOf and keeps its index, which stays past the sorted data.
    const int row = index.row() == NoteRow() ? index.row() : newRowOf[static_cast<std::size_t>(index.row())];
    after.append(this->index(row, index.column()));
  }
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int EventsModel::Picture(int row) const {
  return Row(row).good ? kGoodEventImage : kBadEventImage;
}

int EventsModel::rowCount(const QModelIndex& parent) const {
  // The note adds one row only while leftOut_ is nonzero.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size()) + (leftOut_ ? 1 : 0);
}

int EventsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kEventsColumns;
}

QVariant EventsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (index.row() == NoteRow()) {
    if (role != Qt::DisplayRole || index.column() != 0) return {};
    return tr("Older results not shown: %1 (the log is too large to show whole)")
        .arg(leftOut_);
  }
  const EventRow& row = Row(index.row());
  if (role == Qt::DisplayRole)
    return ShownEventText(index.column(), row.fields[static_cast<std::size_t>(index.column())]);
  if (role == Qt::DecorationRole && index.column() == 0) return RowImage(Picture(index.row()));
  return {};
}

QVariant EventsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section < 0 || section >= kEventsColumns) return {};
  return ShownColumnTitle(kEventsColumnKeys[section].title);
}

}  // namespace kestrelon
