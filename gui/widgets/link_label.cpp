/*
 * Gives a QLabel the look and behaviour of a link. The constructor underlines the font, colours
 * the text through the palette's WindowText role, sets a pointing-hand cursor, and stores a
 * default opener that passes the address to QDesktopServices. A left click released inside the
 * label, or an unmodified Return, Enter or Space, goes through Open. Open runs the opener and then
 * emits linkClicked. paintEvent lets QLabel draw the text, then adds the style's focus frame while
 * the label has focus.
 */
#include "widgets/link_label.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QUrl>

#include "widgets/accessibility.h"

LinkLabel::LinkLabel(const QString& text, const QString& url, QWidget* parent)
    : QLabel(text, parent), url_(url) {
  QFont f = font();
  f.setUnderline(true);
  setFont(f);
  SetLinkColor(QColor(0, 0, 255));
  setCursor(Qt::PointingHandCursor);
  // StrongFocus lets the label take focus from both Tab and a click, so keyPressEvent can receive
  // Enter and Space.
  setFocusPolicy(Qt::StrongFocus);
  widgets::InstallAccessibility();
  opener_ = [](const QString& address) { QDesktopServices::openUrl(QUrl(address)); };
}

void LinkLabel::SetLinkColor(const QColor& color) {
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, color);
  setPalette(pal);
}

QColor LinkLabel::LinkColor() const { return palette().color(QPalette::WindowText); }

void LinkLabel::Open() {
  // An opener replaced by an empty function skips opening, but linkClicked is still emitted.
  if (opener_) opener_(url_);
  emit linkClicked(url_);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // The base handler runs first. A release outside the label, after the pointer was dragged off,
  // opens nothing, as with a button.
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  Open();
}

void LinkLabel::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // Only unmodified keys open the link. Space with Ctrl or Shift, for example, goes on to QLabel
  // and its parents.
  if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
      event->modifiers() == Qt::NoModifier) {
    Open();
    return;
  }
  QLabel::keyPressEvent(event);
}

void LinkLabel::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  if (!hasFocus()) return;
  QPainter p(this);
  QStyleOptionFocusRect focus;
  focus.initFrom(this);
  // The frame is given the label's own background colour, so the style draws it against what is
  // actually behind it.
  focus.backgroundColor = palette().color(backgroundRole());
  style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
}
