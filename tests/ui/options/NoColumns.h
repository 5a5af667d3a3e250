#pragma once

#include "ui/options/ColumnAccess.h"

namespace kestrelon::test {

// A list without columns, for sheets whose column pages the test leaves alone.
class NoColumns : public ColumnAccess {
 public:
  int ColumnCount() const override { return 0; }
  QString Title(int) const override { return {}; }
  int Width(int) const override { return 0; }
  void SetWidth(int, int) override {}
  int HideWidth(int) const override { return 0; }
  void SetHideWidth(int, int) override {}
};

}  // namespace kestrelon::test
