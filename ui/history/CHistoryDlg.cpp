/*
 * Builds the history window for one host: a range list, a graph with a cursor line under it, a
 * column of figures, a status line and Export and Close buttons. Choosing a range runs SetRange,
 * which reads that span of the host's series from the history file into shown_, hands it to the
 * graph and then fills the figures through ShowFigures. Export writes shown_ as CSV, so it saves
 * exactly what the window last showed. The status line joins the fixed text from HistoryStateText
 * with a read error of the latest range.
 */
#include "ui/history/CHistoryDlg.h"

#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>
#include <sstream>

#include "history/HistoryCsv.h"
#include "history/HistoryStore.h"
#include "desktop/FileDialogs.h"
#include "desktop/MessageBoxes.h"

namespace kestrelon {
namespace {

// An index into kHistoryRanges, selected when the window opens.
constexpr int kDefaultRange = 1;  // 24 hours

// Pairs a figure's control id with its untranslated caption; the array's order is both the order
// of the form's rows and of the graph's summary.
struct Figure {
  int id;
  const char* caption;
};
constexpr Figure kFigures[] = {
    {kHistoryUptimeId, QT_TRANSLATE_NOOP("kestrelon::CHistoryDlg", "Uptime:")},
    {kHistoryOutagesId, QT_TRANSLATE_NOOP("kestrelon::CHistoryDlg", "Outages:")},
    {kHistoryLongestId, QT_TRANSLATE_NOOP("kestrelon::CHistoryDlg", "Longest outage:")},
    {kHistoryAverageId, QT_TRANSLATE_NOOP("kestrelon::CHistoryDlg", "Average RTT:")},
    {kHistoryMedianId, QT_TRANSLATE_NOOP("kestrelon::CHistoryDlg", "Median RTT:")},
    {kHistoryP95Id, QT_TRANSLATE_NOOP("kestrelon::CHistoryDlg", "95th percentile RTT:")},
    {kHistoryLossId, QT_TRANSLATE_NOOP("kestrelon::CHistoryDlg", "Loss:")}};

// Microseconds as milliseconds with two decimals in the user's locale, e.g. 12340 gives "12.34 ms"
// in English; no value gives "-".
QString Ms(const std::optional<std::int64_t>& us) {
  return us ? QLocale().toString(*us / 1000.0, 'f', 2) + QStringLiteral(" ms")
            : QStringLiteral("-");
}

// Truncates to at most two whole units: 59 gives "59 sec", 3725 gives "1 h 2 min" (3725 / 3600 =
// 1, 125 / 60 = 2), and 90000 gives "1 d 1 h".
QString Duration(std::int64_t seconds) {
  if (seconds < 60) return CHistoryDlg::tr("%1 sec").arg(seconds);
  if (seconds < kHour) return CHistoryDlg::tr("%1 min").arg(seconds / 60);
  if (seconds < kDay)
    return CHistoryDlg::tr("%1 h %2 min").arg(seconds / kHour).arg(seconds % kHour / 60);
  return CHistoryDlg::tr("%1 d %2 h").arg(seconds / kDay).arg(seconds % kDay / kHour);
}

}  // namespace

// An empty path means history is off, and that sentence alone is returned; otherwise the notes for
// paused, moved aside and held pruning are joined one per line in that order.
QString HistoryStateText(const std::string& path, const HistoryStatus& status) {
  if (path.empty()) return CHistoryDlg::tr("No history is kept.");
  QString text;
  if (status.paused)
    text = CHistoryDlg::tr("History is paused: %1 It goes on by itself once that is mended.")
               .arg(QString::fromStdString(status.reason));
  if (!status.movedAside.empty()) {
    if (!text.isEmpty()) text += '\n';
    text += CHistoryDlg::tr("A damaged history file was moved to %1 and a new one started.")
                .arg(QString::fromStdString(status.movedAside));
  }
  if (!status.pruneHeld.empty()) {
    if (!text.isEmpty()) text += '\n';
    text += CHistoryDlg::tr("Old checks are kept as they are, because %1")
                .arg(QString::fromStdString(status.pruneHeld));
  }
  return text;
}

CHistoryDlg::CHistoryDlg(const HostRecord& host, std::string historyPath,
                         const HistoryStatus& status, Clock now, QWidget* parent)
    : QDialog(parent),
      series_(IdentityOf(host.name, host.verify, host.port, host.protocol)),
      hostName_(host.name),
      path_(std::move(historyPath)),
      now_(std::move(now)),
      stateText_(HistoryStateText(path_, status)) {
  setWindowTitle(tr("Kestrelon - History - ") + QString::fromStdString(host.name));
  setSizeGripEnabled(true);

  range_ = new QComboBox(this);
  // Object names carry the control ids, so each control can be found by its id.
  range_->setObjectName(QString::number(kHistoryRangeId));
  for (const HistoryRange& r : kHistoryRanges) range_->addItem(tr(r.text));
  auto* rangeLabel = new QLabel(tr("&Range:"), this);
  rangeLabel->setBuddy(range_);

  graph_ = new HistoryGraph(this);
  graph_->setObjectName(QString::number(kHistoryGraphId));
  auto* cursor = new QLabel(this);
  cursor->setObjectName(QString::number(kHistoryCursorId));
  // A longer text never widens the window: that would resize the graph
  // (and work out its columns again) as the mouse moves.
  cursor->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  connect(graph_, &HistoryGraph::cursorMoved, cursor, &QLabel::setText);

  auto* form = new QFormLayout;
  for (const Figure& figure : kFigures) AddFigure(*form, figure.id, tr(figure.caption));

  state_ = new QLabel(this);
  state_->setObjectName(QString::number(kHistoryStateId));
  state_->setWordWrap(true);
  state_->setStyleSheet(QStringLiteral("color: #b00000"));

  auto* exportButton = new QPushButton(tr("&Export..."), this);
  exportButton->setObjectName(QString::number(kHistoryExportId));
  // Neither button becomes a default, so Enter inside the window does not start an export or close
  // it.
  exportButton->setAutoDefault(false);
  connect(exportButton, &QPushButton::clicked, this, &CHistoryDlg::Export);
  auto* close = new QPushButton(tr("&Close"), this);
  close->setObjectName(QStringLiteral("2"));
  close->setAutoDefault(false);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);

  auto* top = new QHBoxLayout;
  top->addWidget(rangeLabel);
  top->addWidget(range_);
  top->addStretch(1);
  auto* side = new QVBoxLayout;
  side->addLayout(form);
  side->addStretch(1);
  auto* middle = new QHBoxLayout;
  auto* graphColumn = new QVBoxLayout;
  graphColumn->addWidget(graph_, 1);
  graphColumn->addWidget(cursor);
  middle->addLayout(graphColumn, 1);
  middle->addLayout(side);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(exportButton);
  buttons->addWidget(close);
  auto* window = new QVBoxLayout(this);
  window->addLayout(top);
  window->addLayout(middle, 1);
  window->addWidget(state_);
  window->addLayout(buttons);

  // Connected before choosing the default so that the selection loads the first range; adding the
  // items already made index 0 current, so choosing index 1 here is a change and is signalled,
  // while a default of 0 would load nothing.
  connect(range_, &QComboBox::currentIndexChanged, this, &CHistoryDlg::SetRange);
  range_->setCurrentIndex(kDefaultRange);
  graph_->setFocus();
}

// Every id in kFigures must pass through here, since ShowFigures looks each label up in figures_
// by id.
QLabel* CHistoryDlg::AddFigure(QFormLayout& form, int id, const QString& caption) {
  auto* value = new QLabel(this);
  value->setObjectName(QString::number(id));
  form.addRow(caption, value);
  figures_[id] = value;
  return value;
}

// Callable directly; a differing index is routed through the combo so its selection and the shown
// data always agree, and only the second pass does the work.
void CHistoryDlg::SetRange(int index) {
  if (index < 0 || index >= static_cast<int>(std::size(kHistoryRanges))) return;
  if (range_->currentIndex() != index) {
    range_->setCurrentIndex(index);  // comes back here through the signal
    return;
  }
  // From now back over the range, both ends included.
  to_ = now_() + 1;
  const std::int64_t from = to_ - 1 - kHistoryRanges[index].seconds;
  // Copied, so a read error can be added for this range only; the next range starts again from
  // stateText_.
  QString state = stateText_;
  // Cleared first, so a missing file or a failed read leaves an empty graph, empty figures and an
  // empty export rather than the previous range.
  shown_ = {};
  if (!path_.empty() && QFile::exists(QString::fromStdString(path_))) {
    try {
      shown_ = HistoryStore(path_, true).Range(series_, from, to_);
    } catch (const SqliteError& e) {
      // A read error is shown only when no status text is there already.
      if (state.isEmpty()) state = tr("The history file cannot be read: %1").arg(e.what());
    }
  }
  state_->setText(state);
  // Hidden when empty, so an empty line takes no room.
  state_->setVisible(!state.isEmpty());
  graph_->SetHistory(shown_, from, to_);
  ShowFigures();
}

void CHistoryDlg::ShowFigures() {
  // Each missing value shows "-"; the longest outage is shown only when there was an outage.
  const RangeFigures f = FiguresOf(shown_, to_);
  const std::optional<double> uptime = f.Uptime();
  figures_[kHistoryUptimeId]->setText(uptime ? QLocale().toString(*uptime, 'f', 2) +
                                                   QStringLiteral(" %")
                                             : QStringLiteral("-"));
  figures_[kHistoryOutagesId]->setText(QString::number(f.outages));
  figures_[kHistoryLongestId]->setText(f.outages ? Duration(f.longestOutage) : QStringLiteral("-"));
  figures_[kHistoryAverageId]->setText(Ms(f.rttAvgUs));
  figures_[kHistoryP95Id]->setText(Ms(f.rttP95Us));
  figures_[kHistoryMedianId]->setText(Ms(f.rttMedianUs));
  figures_[kHistoryLossId]->setText(
      f.lossPercent ? QLocale().toString(*f.lossPercent, 'f', 1) + QStringLiteral(" %")
                    : QStringLiteral("-"));
  // Runs after every label is set, because the graph's summary reuses their texts in kFigures
  // order, e.g. "Uptime: 99.50 %, Outages: 1, ...".
  QStringList summary;
  for (const Figure& figure : kFigures)
    summary << tr(figure.caption) + ' ' + figures_[figure.id]->text();
  graph_->SetSummary(summary.join(QStringLiteral(", ")));
}

void CHistoryDlg::Export() {
  // A slash in the host name would be a path separator, so "a/b" suggests "a_b history.csv".
  QString suggested = QString::fromStdString(hostName_) + QStringLiteral(" history.csv");
  suggested.replace('/', '_');
  const QString path =
      FileDialogs::GetSaveFileName(this, tr("CSV Files (*.csv)"), suggested);
  // An empty path means the dialog was cancelled.
  if (path.isEmpty()) return;
  // The whole text is built first so it can be written in one call.
  std::ostringstream csv;
  WriteHistoryCsv(csv, shown_);
  const std::string text = csv.str();
  // Written whole or not at all: an existing file is replaced only on success.
  QSaveFile file(path);
  // A failed open, a short write or a failed commit all end in the same error message.
  if (file.open(QIODevice::WriteOnly) &&
      file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size()) &&
      file.commit())
    return;
  MessageBoxes::Error(tr("Unable to write %1.").arg(path), this);
}

}  // namespace kestrelon
