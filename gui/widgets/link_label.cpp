#include "widgets/link_label.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

LinkLabel::LinkLabel(const QString& text, const QString& url, QWidget* parent)
    : QLabel(text, parent), url_(url) {
  QFont f = font();
  f.setUnderline(true);
  setFont(f);
  SetLinkColor(QColor(0, 0, 255));
  setCursor(Qt::PointingHandCursor);
  opener_ = [](const QString& address) { QDesktopServices::openUrl(QUrl(address)); };
}

void LinkLabel::SetLinkColor(const QColor& color) {
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, color);
  setPalette(pal);
}

QColor LinkLabel::LinkColor() const { return palette().color(QPalette::WindowText); }

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  if (opener_) opener_(url_);
  emit linkClicked(url_);
}
