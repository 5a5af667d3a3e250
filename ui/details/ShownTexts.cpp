/*
 * Turns the English texts the lists keep into what the user sees, column by column: some stay as
 * typed, statuses and words are translated, a leading number keeps its digits while its unit is
 * translated, and echo figures take the locale's decimal point.
 */
#include "ui/details/ShownTexts.h"

#include <QCoreApplication>
#include <QLocale>

#include "model/SettingsKeys.h"
#include "ui/details/MonitorListModel.h"

namespace kestrelon {
namespace {

constexpr int kHostColumn = 0;
constexpr int kDescriptionColumn = 3;
constexpr int kEventsStatusColumn = kEventsColumns - 1;

QString Translated(const char* context, const std::string& text) {
  return QCoreApplication::translate(context, text.c_str());
}

// "5 min": the number stays, the unit is translated.
QString WithUnit(const std::string& text) {
  // "5 min" gives "5 " plus the translated "min"; a text with no space, or one starting with a
  // space, is shown unchanged.
  const auto space = text.find(' ');
  if (space == std::string::npos || space == 0) return QString::fromStdString(text);
  return QString::fromStdString(text.substr(0, space + 1)) +
         Translated("HostRow", text.substr(space + 1));
}

// The figures are printed with a point; the locale may want another mark.
QString WithLocalePoint(const std::string& text) {
  QString shown = QString::fromStdString(text);
  // "1.25 ms" becomes "1,25 ms" in a locale whose decimal mark is a comma.
  return shown.replace(QLatin1Char('.'), QLocale().decimalPoint());
}

bool IsFigure(const std::string& text) {
  return !text.empty() && (text.ends_with(" ms") || text.ends_with(" %"));
}

}  // namespace

QString ShownColumnTitle(const char* title) { return QCoreApplication::translate("Column", title); }

QString ShownMonitorText(int column, const std::string& text) {
  // An empty text comes back empty without a translation lookup.
  if (column == kHostColumn || column == kDescriptionColumn || column == kSinceColumn ||
      text.empty())
    return QString::fromStdString(text);
  if (column == kStatusColumn) return Translated("Status", text);
  // The echo columns: only millisecond and percent figures get the locale's mark, anything else is
  // shown as read.
  if (column >= kHostRowColumns)
    return IsFigure(text) ? WithLocalePoint(text) : QString::fromStdString(text);
  if (text.front() >= '0' && text.front() <= '9') return WithUnit(text);
  return Translated("HostRow", text);
}

QString ShownEventText(int column, const std::string& text) {
  if (column == kEventsStatusColumn) return Translated("Status", text);
  return QString::fromStdString(text);
}

QString ShownPercent(const std::optional<double>& percent) {
  if (!percent) return QString();
  // Always two decimals: 98.314 gives "98.31 %".
  return QLocale().toString(*percent, 'f', 2) + QStringLiteral(" %");
}

}  // namespace kestrelon
