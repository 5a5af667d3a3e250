#include "ui/details/CSortListCtrl.h"

#include "ui/details/StatusImages.h"

namespace kestrelon {

CSortHeaderCtrl::CSortHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setSectionsClickable(true);
  setHighlightSections(false);
}

int CSortHeaderCtrl::SetSortArrow(int column, bool ascending) {
  const int previous = sortColumn_;
  sortColumn_ = column;
  setSortIndicatorShown(column >= 0);
  if (column >= 0) setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  viewport()->update();
  return previous;
}

CSortListCtrl::CSortListCtrl(QWidget* parent)
    : QTreeView(parent), header_(new CSortHeaderCtrl(this)) {
  setHeader(header_);
  setModel(&model_);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setIconSize(kStatusImageSize);
  // QHeaderView reports only left-button clicks here; other buttons do nothing.
  connect(header_, &QHeaderView::sectionClicked, this, &CSortListCtrl::OnHeaderClick);
}

void CSortListCtrl::OnHeaderClick(int column) {
  sortAscending_ = column == sortColumn_ ? !sortAscending_ : true;
  sortColumn_ = column;
  SortByColumn(column, sortAscending_);
}

bool CSortListCtrl::SortByColumn(int column, bool ascending) {
  if (column < 0 || column >= header_->count()) return false;
  header_->SetSortArrow(column, ascending);
  if (model_.rowCount() < 2) return false;
  model_.SortByColumn(column, ascending);
  return true;
}

}  // namespace kestrelon
