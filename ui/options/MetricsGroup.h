#pragma once

#include <QGroupBox>

#include "ui/options/MetricsService.h"

class QLabel;
class QLineEdit;

namespace kestrelon {

// The group "Metrics" of the monitor options: where the Prometheus endpoint
// listens. Its address is checked when the page is left and taken when OK or
// Apply take effect, without a restart.
class MetricsGroup : public QGroupBox {
  Q_OBJECT

 public:
  static constexpr int kListenId = 1495;
  static constexpr int kServedId = 1496;

  explicit MetricsGroup(MetricsService& service, QWidget* parent = nullptr);
  void Load();
  // false (message shown, field focused) for an address that cannot be one.
  bool Leave();
  // Moves the endpoint when the address changed or is not served yet; false
  // (message shown, field focused) when it cannot listen there.
  bool Commit();

 signals:
  void Edited();

 private:
  void ShowServed();

  MetricsService& service_;
  QLineEdit* listen_;
  QLabel* served_;
  bool loading_ = false;
};

}  // namespace kestrelon
