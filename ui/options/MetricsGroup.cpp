/*
 * Edits where the metrics endpoint listens and moves it through the MetricsService. Load fills the
 * field from the service's stored "Listen" value and shows the current URL. Leave only checks that
 * the trimmed text parses as a bind address. Commit hands the text to the service and shows why
 * when it refuses. Edited fires for typing, but not while Load sets the text, because loading_ is
 * true then.
 */
#include "ui/options/MetricsGroup.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>

#include "desktop/MessageBoxes.h"
#include "platform/ListenAddress.h"
#include "ui/dialogs/DialogControls.h"

namespace kestrelon {

MetricsGroup::MetricsGroup(MetricsService& service, QWidget* parent)
    : QGroupBox(tr("Metrics"), parent),
      service_(service),
      listen_(Named(new QLineEdit, kListenId)),
      served_(Named(new QLabel, kServedId)) {
  listen_->setPlaceholderText(tr("off"));
  listen_->setToolTip(tr(
      "Where Prometheus scrapes this monitor: a port (9917) for this computer only, "
      "an address and a port (192.0.2.7:9917 or [::1]:9917), or empty for none."));
  auto* label = new QLabel(tr("&Listen:"));
  label->setBuddy(listen_);
  served_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* grid = new QGridLayout(this);
  grid->addWidget(label, 0, 0);
  grid->addWidget(listen_, 0, 1);
  grid->addWidget(served_, 1, 1);
  // Without the loading_ check, the setText in Load would count as a user edit.
  connect(listen_, &QLineEdit::textChanged, this, [this] {
    if (!loading_) emit Edited();
  });
}

void MetricsGroup::Load() {
  // The rollback puts loading_ back to its previous value when Load returns.
  QScopedValueRollback quiet(loading_, true);
  listen_->setText(QString::fromStdString(service_.MetricsListen()));
  ShowServed();
}

void MetricsGroup::ShowServed() {
  const QString url = QString::fromStdString(service_.MetricsUrl());
  served_->setText(url.isEmpty() ? tr("No metrics are served.")
                                 : tr("Served at %1").arg(url));
}

bool MetricsGroup::Leave() {
  const QString listen = CleanField(listen_, Cleanup::TrimSpaces);
  // Only the form is checked here; whether the port can be had is found out in Commit.
  if (ListenBindAddress(listen.toStdString())) return true;
  ShowFieldMessage(tr("Unrecognized listen address. Type a port (9917), an address "
                                  "and a port (192.0.2.7:9917 or [::1]:9917), or nothing to "
                                  "serve no metrics."),
                   window());
  FocusAndSelect(listen_);
  return false;
}

bool MetricsGroup::Commit() {
  const std::string listen = listen_->text().toStdString();
  const bool served = !service_.MetricsUrl().empty();
  // Skips the service when nothing would change. For example, if "Listen" is "9917" but the port
  // could not be had, MetricsUrl is empty, so served is false while !listen.empty() is true, and
  // the move is tried again.
  if (listen == service_.MetricsListen() && served == !listen.empty()) return true;
  // A refused move leaves the service unchanged, so the served label is refreshed only on success.
  if (const Result<void> moved = service_.SetMetricsListen(listen); !moved) {
    MessageBoxes::Error(QString::fromStdString(moved.Error()), window());
    FocusAndSelect(listen_);
    return false;
  }
  ShowServed();
  return true;
}

}  // namespace kestrelon
