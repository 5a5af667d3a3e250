#pragma once

#include <QString>

namespace kestrelon {

// The columns of one list as the Show Fields page sees them. A column is
// hidden by width 0, never removed; its hide width is what showing it again
// restores. The Details window implements this for both of its lists.
class ColumnAccess {
 public:
  virtual ~ColumnAccess() = default;
  virtual int ColumnCount() const = 0;
  virtual QString Title(int column) const = 0;
  virtual int Width(int column) const = 0;
  virtual void SetWidth(int column, int width) = 0;
  virtual int HideWidth(int column) const = 0;
  virtual void SetHideWidth(int column, int width) = 0;
};

}  // namespace kestrelon
