#pragma once

#include <vector>

#include "model/Profile.h"
#include "model/SettingsKeys.h"
#include "ui/options/ColumnAccess.h"

class QHeaderView;

namespace kestrelon {

// The columns of one list with their widths and hide widths, as the settings
// store keeps them in the list's section. A hidden column is 0 wide.
class ListColumns final : public ColumnAccess {
 public:
  ListColumns(QHeaderView& header, const ColumnKey* keys, int count, const char* section);

  // A first run (no store before) shows the columns with a first-run width.
  void Load(Profile& profile, bool firstRun = false);
  void Save(Profile& profile) const;

  int ColumnCount() const override { return count_; }
  QString Title(int column) const override;
  int Width(int column) const override;
  void SetWidth(int column, int width) override;
  int HideWidth(int column) const override;
  void SetHideWidth(int column, int width) override;

 private:
  int FactoryWidth(int pixels) const;

  QHeaderView& header_;
  const ColumnKey* keys_;
  int count_;
  const char* section_;
  std::vector<int> hideWidths_;
};

}  // namespace kestrelon
