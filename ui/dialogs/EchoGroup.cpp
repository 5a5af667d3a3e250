/*
 * Moves a host's five echo values between HostRecord or HostDefaults and EchoValues, and shows
 * them in the "Echoes and Slow Hosts" group. The group builds five number rows on ten consecutive
 * ids. Load fills the fields without reporting edits, and Read takes either all five values or
 * none.
 */
#include "ui/dialogs/EchoGroup.h"

#include <QGridLayout>
#include <QScopedValueRollback>

#include "ui/dialogs/DialogControls.h"

namespace kestrelon {

// Both Of overloads and both Into overloads copy the same five fields.
EchoValues EchoValues::Of(const HostRecord& h) {
  return {h.echoes, h.echoSpacing, h.slowAbove, h.lossAbove, h.slowChecks};
}

EchoValues EchoValues::Of(const HostDefaults& d) {
  return {d.echoes, d.echoSpacing, d.slowAbove, d.lossAbove, d.slowChecks};
}

void EchoValues::Into(HostRecord& h) const {
  h.echoes = echoes;
  h.echoSpacing = echoSpacing;
  h.slowAbove = slowAbove;
  h.lossAbove = lossAbove;
  h.slowChecks = slowChecks;
}

void EchoValues::Into(HostDefaults& d) const {
  d.echoes = echoes;
  d.echoSpacing = echoSpacing;
  d.slowAbove = slowAbove;
  d.lossAbove = lossAbove;
  d.slowChecks = slowChecks;
}

// The ranges are the store's: a value the store would not keep is refused here.
EchoGroup::EchoGroup(int firstId, QWidget* parent)
    : QGroupBox(tr("Echoes and Slow Hosts"), parent) {
  auto* grid = new QGridLayout(this);
  // Each row takes two ids, one for the field and one for its spin. Example: with firstId 10, the
  // fields are 10, 12, 14, 16 and 18, and the spins are 11, 13, 15, 17 and 19.
  echoes_ = AddNumberRow(grid, 0, tr("Echoes:"), firstId, firstId + 1, 1,
                         static_cast<int>(kMaxEchoes), tr("per check"));
  spacing_ = AddNumberRow(grid, 1, tr("Echo spacing:"), firstId + 2, firstId + 3,
                          10, 1000, QStringLiteral("ms"));
  slowAbove_ = AddNumberRow(grid, 2, tr("Slow above:"), firstId + 4, firstId + 5, 0,
                            60000, tr("ms median (0 off)"));
  lossAbove_ = AddNumberRow(grid, 3, tr("Loss above:"), firstId + 6, firstId + 7, 0,
                            99, tr("% (0 off)"));
  slowChecks_ = AddNumberRow(grid, 4, tr("Slow checks:"), firstId + 8, firstId + 9,
                             1, 100, tr("in a row"));
  // Any field's text change is reported as Edited unless Load is filling the fields.
  for (NumberField* field : {echoes_, spacing_, slowAbove_, lossAbove_, slowChecks_})
    connect(field, &QLineEdit::textChanged, this, [this] {
      if (!loading_) emit Edited();
    });
}

void EchoGroup::Load(const EchoValues& values) {
  // The rollback clears loading_ again once Load returns.
  QScopedValueRollback quiet(loading_, true);
  echoes_->SetNumber(values.echoes);
  spacing_->SetNumber(values.echoSpacing);
  slowAbove_->SetNumber(values.slowAbove);
  lossAbove_->SetNumber(values.lossAbove);
  slowChecks_->SetNumber(values.slowChecks);
}

// The || chain stops at the first refused field, which has already shown its message and taken the
// focus. *values is left untouched on failure.
bool EchoGroup::Read(EchoValues* values) {
  EchoValues read;
  if (!echoes_->Read(&read.echoes) || !spacing_->Read(&read.echoSpacing) ||
      !slowAbove_->Read(&read.slowAbove) || !lossAbove_->Read(&read.lossAbove) ||
      !slowChecks_->Read(&read.slowChecks))
    return false;
  *values = read;
  return true;
}

}  // namespace kestrelon
