/*
 * A QLabel that paints its text on a single line, cut at the right with "…" when it is too narrow.
 * It offers the whole text as a tooltip only when the text is cut.
 */
#include "widgets/elided_label.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

// Line breaks and tabs become spaces, so "a\nb" is measured and painted as "a b".
QString OneLine(QString text) {
  for (QChar& c : text)
    if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
      c = u' ';
  return text;
}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

QString ElidedLabel::ShownText() const {
  return fontMetrics().elidedText(OneLine(text()), Qt::ElideRight, contentsRect().width());
}

// The comparison is against the one-line text, so a label whose only change was a line break does
// not count as elided.
bool ElidedLabel::IsElided() const { return ShownText() != OneLine(text()); }

bool ElidedLabel::event(QEvent* e) {
  // The tooltip is decided when asked for: the text and the room for it
  // change independently.
  if (e->type() == QEvent::ToolTip && toolTip().isEmpty()) {
    const auto* help = static_cast<QHelpEvent*>(e);
    if (IsElided()) {
      QToolTip::showText(help->globalPos(), text(), this);
    } else {
      QToolTip::hideText();
      e->ignore();
    }
    return true;
  }
  return QLabel::event(e);
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  style()->drawItemText(&p, contentsRect(), static_cast<int>(alignment()), palette(), isEnabled(), ShownText(),
                        foregroundRole());
}
