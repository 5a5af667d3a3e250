#include "ui/details/CSortListCtrl.h"

#include <QPainter>
#include <QPolygon>
#include <QStyleOptionHeaderV2>
#include <algorithm>

#include "ui/details/StatusImages.h"

namespace kestrelon {

CSortHeaderCtrl::CSortHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setSectionsClickable(true);
  setHighlightSections(false);
}

namespace {

// A filled triangle in the middle of the arrow's place: apex up when
// ascending, down when descending.
void DrawSortArrow(QPainter& painter, const QRect& place, bool ascending, const QColor& color) {
  const int side = std::max(5, std::min(place.width(), place.height()));
  const int half = side / 2;
  const int rise = (side + 1) / 4;
  const QPoint c = place.center();
  const int base = ascending ? c.y() + rise : c.y() - rise;
  const int apex = ascending ? c.y() - rise : c.y() + rise;
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawPolygon(QPolygon({QPoint(c.x() - half, base), QPoint(c.x() + half, base),
                                QPoint(c.x(), apex)}));
}

}  // namespace

// Styles disagree on which way Qt's own indicator points (Fusion points it
// down for ascending): the sorted section is drawn with the room the style
// keeps for an indicator, and the arrow is drawn here.
void CSortHeaderCtrl::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  if (logicalIndex != sortColumn_ || !rect.isValid()) {
    QHeaderView::paintSection(painter, rect, logicalIndex);
    return;
  }
  QStyleOptionHeaderV2 option;
  initStyleOption(&option);
  initStyleOptionForIndex(&option, logicalIndex);
  option.rect = rect;
  painter->save();
  painter->setClipRect(rect);
  style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
  QStyleOptionHeaderV2 label = option;
  label.rect = style()->subElementRect(QStyle::SE_HeaderLabel, &option, this);
  if (label.rect.isValid()) style()->drawControl(QStyle::CE_HeaderLabel, &label, painter, this);
  DrawSortArrow(*painter, style()->subElementRect(QStyle::SE_HeaderArrow, &option, this),
                sortAscending_, option.palette.color(QPalette::ButtonText));
  painter->restore();
}

int CSortHeaderCtrl::SetSortArrow(int column, bool ascending) {
  const int previous = sortColumn_;
  sortColumn_ = column;
  sortAscending_ = ascending;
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
