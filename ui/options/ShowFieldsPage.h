#pragma once

#include <vector>

#include "ui/options/ColumnAccess.h"
#include "ui/options/PropertySheet.h"

class QListWidget;

namespace kestrelon {

// One ticked row per column of a list: a column is shown exactly when its
// width is not 0. Hiding keeps the width as the hide width; showing puts it
// back.
class ShowFieldsPage : public PropertyPage {
  Q_OBJECT

 public:
  struct Row {
    QString text;
    bool shownByDefault;
  };
  struct Ids {
    int list, selectAll, deselectAll, useDefault;
  };

  ShowFieldsPage(ColumnAccess& columns, std::vector<Row> rows, const Ids& ids,
                 QWidget* parent = nullptr);

  void Initialize() override;
  void Apply() override;

 private:
  void TickRows(const std::function<bool(int row)>& ticked);

  ColumnAccess& columns_;
  std::vector<Row> rows_;
  QListWidget* list_;
};

class CMonitorOptionsShowFieldsPage : public ShowFieldsPage {
 public:
  explicit CMonitorOptionsShowFieldsPage(ColumnAccess& columns, QWidget* parent = nullptr);
};

class CEventsOptionsShowFieldsPage : public ShowFieldsPage {
 public:
  explicit CEventsOptionsShowFieldsPage(ColumnAccess& columns, QWidget* parent = nullptr);
};

}  // namespace kestrelon
