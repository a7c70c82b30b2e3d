/*
 * Draws a frame in the Highlight colour over a target widget while that widget has focus and is
 * visible. The mark shares the target's parent and filters the target's events, so it can follow
 * the target's geometry, visibility and focus. Mouse events pass through it, and it never takes
 * focus.
 */
#include "widgets/focus_mark.h"

#include <QEvent>
#include <QPainter>

// Using the target's parent puts the target's geometry() in this widget's own coordinates.
FocusMark::FocusMark(QWidget* target) : QWidget(target->parentWidget()), target_(target) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  target->installEventFilter(this);
  Follow();
}

bool FocusMark::eventFilter(QObject* watched, QEvent* event) {
  if (watched == target_) {
    switch (event->type()) {
      case QEvent::FocusIn:
      case QEvent::FocusOut:
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::EnabledChange:
        Follow();
        break;
      default:
        break;
    }
  }
  // The base result is passed on, so the target still gets every event.
  return QWidget::eventFilter(watched, event);
}

void FocusMark::Follow() {
  if (!target_) return;
  setGeometry(target_->geometry());
  const bool shown = target_->isVisible() && target_->hasFocus();
  setVisible(shown);
  // Above the widget and whatever was laid over it since.
  if (shown) raise();
}

void FocusMark::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(QPen(palette().color(QPalette::Highlight), kWidth));
  p.setBrush(Qt::NoBrush);
  // The pen is centred on the rectangle's edge. Insetting by half its width keeps the whole stroke
  // inside, so a width of 2 insets 1 pixel.
  const qreal inset = kWidth / 2.0;
  p.drawRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
}
