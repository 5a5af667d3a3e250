#include "desktop/ScreenFit.h"

#include <QEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

namespace kestrelon {
namespace {

// Asks for its whole content, and can shrink to a strip of it.
class FittingScrollArea : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;

  QSize sizeHint() const override {
    const QSize content = widget() ? widget()->sizeHint() : QSize();
    const int frame = 2 * frameWidth();
    return content + QSize(frame + verticalScrollBar()->sizeHint().width(), frame);
  }

  QSize minimumSizeHint() const override {
    const QSize content = widget() ? widget()->minimumSizeHint() : QSize();
    const int strip = 6 * fontMetrics().height();
    return {content.width() + 2 * frameWidth() + verticalScrollBar()->sizeHint().width(),
            std::min(content.height(), strip)};
  }
};

class ShowFitter : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show) return false;
    auto* window = static_cast<QWidget*>(watched);
    window->removeEventFilter(this);
    deleteLater();
    const QScreen* screen = window->screen();
    if (screen && !(window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
      // The frame is the desktop's; what is left of the area is the window's.
      const QRect available = screen->availableGeometry();
      const QSize frame = window->frameGeometry().size() - window->geometry().size();
      const QRect room(available.topLeft(), available.size() - frame);
      const QSize wanted = window->sizeHint().expandedTo(window->size());
      window->setGeometry(FittedRect(QRect(window->geometry().topLeft(), wanted), room));
    }
    return false;
  }
};

}  // namespace

QScrollArea* ScrollingBody(QWidget* body) {
  auto* area = new FittingScrollArea;
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  // No stop of its own in the Tab order: a control given the focus is
  // scrolled into sight anyway.
  area->setFocusPolicy(Qt::NoFocus);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  area->setWidget(body);
  return area;
}

QRect FittedRect(const QRect& wanted, const QRect& available) {
  const QSize size = wanted.size().boundedTo(available.size());
  const int left = std::clamp(wanted.left(), available.left(), available.right() + 1 - size.width());
  const int top = std::clamp(wanted.top(), available.top(), available.bottom() + 1 - size.height());
  return {QPoint(left, top), size};
}

void FitOnShow(QWidget& window) { window.installEventFilter(new ShowFitter(&window)); }

}  // namespace kestrelon
