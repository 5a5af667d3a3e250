#include "ui/details/ListColumns.h"

#include <QHeaderView>
#include <string_view>
#include <utility>

namespace kestrelon {

ListColumns::ListColumns(QHeaderView& header, const ColumnKey* keys, int count, const char* section)
    : header_(header), keys_(keys), count_(count), section_(section),
      hideWidths_(static_cast<std::size_t>(count)) {
  // Exact stored widths, and a user may drag a column down to 0 to hide it.
  header_.setStretchLastSection(false);
  header_.setMinimumSectionSize(0);
  header_.setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

namespace {

// The average character width of the font the factory widths were measured
// in, 8-point "MS Sans Serif" at 96 dots per inch.
constexpr int kFactoryFontAverageCharWidth = 5;

}  // namespace

// Factory widths are pixels of that font: scaled to the list's font they
// show the same texts. Widths a user stored are pixels of this screen and
// stay as they are.
int ListColumns::FactoryWidth(int pixels) const {
  const int average = header_.fontMetrics().averageCharWidth();
  return (pixels * average + kFactoryFontAverageCharWidth / 2) / kFactoryFontAverageCharWidth;
}

namespace {

// A first run, with no store at all, also shows where each host is and how
// it answers; a store of old keeps these hidden, as it always had them.
constexpr std::pair<const char*, int> kFirstRunWidths[] = {
    {"Address Width", 130}, {"RTT Width", 70}, {"Loss Width", 50}};

int FirstRunWidth(const char* widthKey) {
  for (const auto& [key, width] : kFirstRunWidths)
    if (std::string_view(key) == widthKey) return width;
  return 0;
}

}  // namespace

void ListColumns::Load(Profile& profile, bool firstRun) {
  for (int c = 0; c < count_; ++c) {
    const ColumnKey& key = keys_[c];
    const int firstRunWidth = firstRun ? FirstRunWidth(key.widthKey) : 0;
    const int width = firstRunWidth ? firstRunWidth : key.width;
    const int hideWidth = firstRunWidth ? 0 : key.hideWidth;
    SetWidth(c, profile.GetInt(section_, key.widthKey, FactoryWidth(width)));
    hideWidths_[static_cast<std::size_t>(c)] =
        profile.GetInt(section_, key.hideWidthKey, FactoryWidth(hideWidth));
  }
}

void ListColumns::Save(Profile& profile) const {
  for (int c = 0; c < count_; ++c) profile.WriteInt(section_, keys_[c].widthKey, Width(c));
  for (int c = 0; c < count_; ++c) profile.WriteInt(section_, keys_[c].hideWidthKey, HideWidth(c));
}

QString ListColumns::Title(int column) const { return QString::fromLatin1(keys_[column].title); }

int ListColumns::Width(int column) const { return header_.sectionSize(column); }

void ListColumns::SetWidth(int column, int width) {
  header_.resizeSection(column, std::max(width, 0));
}

int ListColumns::HideWidth(int column) const {
  return hideWidths_[static_cast<std::size_t>(column)];
}

void ListColumns::SetHideWidth(int column, int width) {
  hideWidths_[static_cast<std::size_t>(column)] = width;
}

}  // namespace kestrelon
