#pragma once

#include <QIcon>
#include <QSize>

namespace kestrelon {

// The pictures of both lists' rows: 0-5 by HostStatus, 6 a good and 7 a bad
// event line. Any other index (NotChecked) has no picture: a null icon.
inline constexpr int kGoodEventImage = 6;
inline constexpr int kBadEventImage = 7;
inline constexpr QSize kStatusImageSize{18, 18};
QIcon StatusImage(int index);
// A row's picture; a row without one keeps the picture's room blank so that
// its text lines up with the others.
QIcon RowImage(int index);

// A host whose alerts are paused shows this instead of its status picture.
QIcon PausedImage();
// A failing host whose alerts its parent's failure holds back shows this.
QIcon ParentDownImage();
// A host that answers, but in a slow or lossy episode, shows this.
QIcon SlowImage();

enum class DetailsTab { Monitor = 0, Events = 1 };
QIcon TabImage(DetailsTab tab);

}  // namespace kestrelon
