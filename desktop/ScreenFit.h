#pragma once

#include <QRect>
#include <QScrollArea>

class QWidget;

namespace kestrelon {

// A dialog's controls in a scroll area: shown whole wherever the screen has
// room for them, scrolled where it has not (a small screen, a large font,
// 2x scaling), so the buttons kept outside it always stay in reach.
QScrollArea* ScrollingBody(QWidget* body);

// wanted, made no larger than available and moved onto it.
QRect FittedRect(const QRect& wanted, const QRect& available);

// When window first shows: the size it asks for, or has, within its
// screen's available area, frame and all; a maximized one is left alone.
void FitOnShow(QWidget& window);

}  // namespace kestrelon
