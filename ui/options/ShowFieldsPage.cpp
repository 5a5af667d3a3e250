/*
 * A check-list page that shows or hides a list's columns through ColumnAccess. Initialize builds
 * one checkable item per column, ticked when that column's width is not 0. The three buttons
 * re-tick every item by a rule. Apply turns tick changes into width changes: hiding saves the
 * width as the hide width, and showing restores it. The two subclasses supply the column titles in
 * column order, which ones are shown by default, and numeric object names for the controls.
 */
#include "ui/options/ShowFieldsPage.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace kestrelon {
namespace {

QPushButton* MakeButton(const QString& text, int id) {
  auto* button = new QPushButton(text);
  // Controls are told apart by their id written as a decimal object name.
  button->setObjectName(QString::number(id));
  return button;
}

}  // namespace

ShowFieldsPage::ShowFieldsPage(ColumnAccess& columns, std::vector<Row> rows, const Ids& ids,
                               QWidget* parent)
    : PropertyPage(parent), columns_(columns), rows_(std::move(rows)), list_(new QListWidget) {
  list_->setObjectName(QString::number(ids.list));
  list_->setAccessibleName(tr("Fields to show"));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  auto* selectAll = MakeButton(tr("&Select All"), ids.selectAll);
  auto* deselectAll = MakeButton(tr("&Deselect All"), ids.deselectAll);
  auto* useDefault = MakeButton(tr("&Use Default"), ids.useDefault);
  selectAll->setDefault(true);

  auto* buttons = new QVBoxLayout;
  buttons->addWidget(selectAll);
  buttons->addWidget(deselectAll);
  buttons->addWidget(useDefault);
  buttons->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(list_);
  layout->addLayout(buttons);

  // Changing check states emits itemChanged, so these buttons also enable the sheet's Apply.
  connect(selectAll, &QPushButton::clicked, this, [this] { TickRows([](int) { return true; }); });
  connect(deselectAll, &QPushButton::clicked, this,
          [this] { TickRows([](int) { return false; }); });
  connect(useDefault, &QPushButton::clicked, this,
          [this] { TickRows([this](int row) { return rows_[row].shownByDefault; }); });
  connect(list_, &QListWidget::itemChanged, this, &PropertyPage::Changed);
}

void ShowFieldsPage::Initialize() {
  // Blocked so that filling the list does not emit Changed and enable Apply without a user edit.
  const QSignalBlocker quiet(list_);
  list_->clear();
  // Rows without a column, and columns without a row, are left out. For example, 21 rows against
  // 18 columns give 18 items.
  const int count = std::min<int>(static_cast<int>(rows_.size()), columns_.ColumnCount());
  for (int row = 0; row < count; ++row) {
    // The lists' own titles, translated as the lists show them.
    const QByteArray title = rows_[row].text.toUtf8();
    // title keeps the UTF-8 bytes alive while translate reads constData.
    auto* item =
        new QListWidgetItem(QCoreApplication::translate("Column", title.constData()), list_);
    // Checkable but not editable, so the user can tick the titles but not rename them.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(columns_.Width(row) != 0 ? Qt::Checked : Qt::Unchecked);
  }
}

void ShowFieldsPage::TickRows(const std::function<bool(int row)>& ticked) {
  // The index into rows_ used by Use Default stays in range, because the list never has more items
  // than rows_.
  for (int row = 0; row < list_->count(); ++row)
    list_->item(row)->setCheckState(ticked(row) ? Qt::Checked : Qt::Unchecked);
}

void ShowFieldsPage::Apply() {
  // Item index equals column index, since Initialize adds items in column order.
  for (int column = 0; column < list_->count(); ++column) {
    const bool ticked = list_->item(column)->checkState() == Qt::Checked;
    const int width = columns_.Width(column);
    // Only columns whose tick disagrees with their width change. For example, width 120 unticked
    // gives hide width 120 and width 0, and ticking it again sets the width back to 120.
    if (ticked && width == 0) {
      // The stored hide width counts by its low 16 bits only.
      columns_.SetWidth(column, columns_.HideWidth(column) & 0xFFFF);
    } else if (!ticked && width != 0) {
      columns_.SetHideWidth(column, width);
      columns_.SetWidth(column, 0);
    }
  }
}

// Row order must match the column indices of the monitor list. The four ids are list, Select All,
// Deselect All and Use Default, in that order.
CMonitorOptionsShowFieldsPage::CMonitorOptionsShowFieldsPage(ColumnAccess& columns, QWidget* parent)
    : ShowFieldsPage(columns,
                     {{QStringLiteral("Host"), true},
                      {QStringLiteral("Port"), false},
                      {QStringLiteral("Protocol"), false},
                      {QStringLiteral("Description"), true},
                      {QStringLiteral("Status"), true},
                      {QStringLiteral("Since"), true},
                      {QStringLiteral("Interval"), true},
                      {QStringLiteral("Timeout"), false},
                      {QStringLiteral("Packet size"), false},
                      {QStringLiteral("Retries"), false},
                      {QStringLiteral("Audible"), true},
                      {QStringLiteral("Message"), true},
                      {QStringLiteral("E-mail"), true},
                      {QStringLiteral("File"), true},
                      {QStringLiteral("Address"), false},
                      {QStringLiteral("RTT"), false},
                      {QStringLiteral("Avg RTT"), false},
                      {QStringLiteral("Loss"), false},
                      {QStringLiteral("Uptime 24h"), false},
                      {QStringLiteral("Uptime 30d"), false},
                      {QStringLiteral("Paused"), false}},
                     {1166, 1167, 1168, 1169}, parent) {
  setObjectName(QStringLiteral("114"));
}

// Row order must match the column indices of the events list.
CEventsOptionsShowFieldsPage::CEventsOptionsShowFieldsPage(ColumnAccess& columns, QWidget* parent)
    : ShowFieldsPage(columns,
                     {{QStringLiteral("Time"), true},
                      {QStringLiteral("Host"), true},
                      {QStringLiteral("Port"), false},
                      {QStringLiteral("Protocol"), false},
                      {QStringLiteral("Description"), true},
                      {QStringLiteral("Status"), true}},
                     {1232, 1233, 1234, 1235}, parent) {
  setObjectName(QStringLiteral("120"));
}

}  // namespace kestrelon
