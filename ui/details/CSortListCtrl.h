#pragma once

#include <QHeaderView>
#include <QTreeView>

#include "ui/details/EventsModel.h"

namespace kestrelon {

// The events list's header: shows the sort arrow on one column at most.
class CSortHeaderCtrl : public QHeaderView {
  Q_OBJECT

 public:
  explicit CSortHeaderCtrl(QWidget* parent = nullptr);
  // Column -1 shows no arrow. Returns the column that showed it before.
  int SetSortArrow(int column, bool ascending);
  int SortColumn() const { return sortColumn_; }

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

 private:
  int sortColumn_ = -1;
  bool sortAscending_ = true;
};

// A list sorted by a left click on a column title; a second click on the
// same title reverses the order. Its sort state outlives reloads of its rows.
class CSortListCtrl : public QTreeView {
  Q_OBJECT

 public:
  explicit CSortListCtrl(QWidget* parent = nullptr);

  bool SortByColumn(int column, bool ascending);
  void OnHeaderClick(int column);

  CSortHeaderCtrl& Header() { return *header_; }
  EventsModel& Model() { return model_; }
  int SortColumn() const { return sortColumn_; }
  bool SortAscending() const { return sortAscending_; }

 private:
  CSortHeaderCtrl* header_;
  EventsModel model_;
  int sortColumn_ = -1;
  bool sortAscending_ = true;
};

}  // namespace kestrelon
