/*
 * Makes the row, tab and state icons of both lists; each fixed picture is built once in a
 * function-local static on its first call and copied out afterwards.
 */
#include "ui/details/StatusImages.h"

#include <QPixmap>
#include <array>

namespace kestrelon {

QIcon StatusImage(int index) {
  // Built once: every row of a long events list asks for one of these.
  static const std::array<QIcon, 8> images = [] {
    std::array<QIcon, 8> all;
    // Index i loads the resource numbered 130 plus i.
    for (int i = 0; i < 8; ++i) all[i] = QIcon(QStringLiteral(":/pictures/%1.svg").arg(130 + i));
    return all;
  }();
  // Any index outside the eight, NotChecked among them, gives a null icon.
  if (index < 0 || index >= static_cast<int>(images.size())) return {};
  return images[index];
}

QIcon RowImage(int index) {
  QIcon image = StatusImage(index);
  if (!image.isNull()) return image;
  static const QIcon blank = [] {
    // A transparent picture the size of the status images keeps the text of rows without a picture
    // lined up.
    QPixmap transparent(kStatusImageSize);
    transparent.fill(Qt::transparent);
    return QIcon(transparent);
  }();
  return blank;
}

QIcon PausedImage() {
  static const QIcon paused(QStringLiteral(":/pictures/paused.svg"));
  return paused;
}

QIcon ParentDownImage() {
  static const QIcon held(QStringLiteral(":/pictures/parent-down.svg"));
  return held;
}

QIcon SlowImage() {
  static const QIcon slow(QStringLiteral(":/pictures/slow.svg"));
  return slow;
}

QIcon TabImage(DetailsTab tab) {
  return QIcon(tab == DetailsTab::Monitor ? QStringLiteral(":/pictures/tab-monitor.svg")
                                          : QStringLiteral(":/pictures/tab-events.svg"));
}

}  // namespace kestrelon
