#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "history/HistoryWriter.h"
#include "model/HostRecord.h"
#include "ui/history/HistoryGraph.h"

class QComboBox;
class QFormLayout;
class QLabel;

namespace kestrelon {

// The ranges the window offers, in the order of its list.
struct HistoryRange {
  const char* text;
  std::int64_t seconds;
};
inline constexpr HistoryRange kHistoryRanges[] = {
    {QT_TRANSLATE_NOOP("kestrelon::CHistoryDlg", "1 hour"), kHour},
    {QT_TRANSLATE_NOOP("kestrelon::CHistoryDlg", "24 hours"), kDay},
    {QT_TRANSLATE_NOOP("kestrelon::CHistoryDlg", "7 days"), 7 * kDay},
    {QT_TRANSLATE_NOOP("kestrelon::CHistoryDlg", "30 days"), 30 * kDay},
    {QT_TRANSLATE_NOOP("kestrelon::CHistoryDlg", "1 year"), 365 * kDay}};

// Ids of the window's controls (their object names).
enum HistoryControl {
  kHistoryRangeId = 1300, kHistoryGraphId = 1301, kHistoryUptimeId = 1302,
  kHistoryOutagesId = 1303, kHistoryLongestId = 1304, kHistoryAverageId = 1305,
  kHistoryP95Id = 1306, kHistoryStateId = 1307, kHistoryExportId = 1308,
  kHistoryCursorId = 1309, kHistoryMedianId = 1311, kHistoryLossId = 1312,
};

// "Kestrelon - History - HOST": one host's history over a chosen range, a
// graph and its figures, and the range as CSV.
class CHistoryDlg : public QDialog {
  Q_OBJECT

 public:
  using Clock = std::function<std::int64_t()>;  // seconds since the epoch
  CHistoryDlg(const HostRecord& host, std::string historyPath, const HistoryStatus& status,
              Clock now, QWidget* parent = nullptr);

  void SetRange(int index);  // into kHistoryRanges
  void Export();
  HistoryGraph& Graph() { return *graph_; }
  const SeriesHistory& Shown() const { return shown_; }

 private:
  void ShowFigures();
  QLabel* AddFigure(QFormLayout& form, int id, const QString& caption);

  const SeriesKey series_;
  const std::string hostName_;
  const std::string path_;
  const Clock now_;
  QComboBox* range_ = nullptr;
  HistoryGraph* graph_ = nullptr;
  QLabel* state_ = nullptr;
  std::map<int, QLabel*> figures_;
  SeriesHistory shown_;
  std::int64_t to_ = 0;
  QString stateText_;
};

// The status line: why history is not written, or that a damaged file was
// replaced; empty when all is well.
QString HistoryStateText(const std::string& path, const HistoryStatus& status);

}  // namespace kestrelon
