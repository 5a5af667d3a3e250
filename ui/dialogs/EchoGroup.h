#pragma once

#include <QGroupBox>

#include "model/HostDefaults.h"
#include "model/HostRecord.h"

namespace kestrelon {

class NumberField;

// A host's echoes per check and its slow episodes' thresholds: what the
// host dialog (Add and Edit) and the defaults sheet show alike.
struct EchoValues {
  std::uint32_t echoes = 1;
  int echoSpacing = 200;
  int slowAbove = 0;
  int lossAbove = 0;
  int slowChecks = 3;

  static EchoValues Of(const HostRecord& host);
  static EchoValues Of(const HostDefaults& defaults);
  void Into(HostRecord& host) const;
  void Into(HostDefaults& defaults) const;
  bool operator==(const EchoValues&) const = default;
};

// "Echoes and Slow Hosts": each field a number with its spin buttons, ids
// firstId, firstId + 1 (its buttons), and so on for the five.
class EchoGroup : public QGroupBox {
  Q_OBJECT

 public:
  explicit EchoGroup(int firstId, QWidget* parent = nullptr);
  void Load(const EchoValues& values);
  // False (the field's range said, the field focused) when one is refused.
  bool Read(EchoValues* values);

 signals:
  void Edited();

 private:
  NumberField* echoes_;
  NumberField* spacing_;
  NumberField* slowAbove_;
  NumberField* lossAbove_;
  NumberField* slowChecks_;
  bool loading_ = false;
};

}  // namespace kestrelon
