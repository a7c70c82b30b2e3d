/*
 * A status bar panel that shows one line of text. SetText stores the text, schedules a repaint and
 * announces the new text to assistive technology. paintEvent fills the widget with the window
 * colour, draws a sunken frame (Mid colour on the top and left edges, Light colour on the bottom
 * and right), and centres the text inside it.
 */
#include "widgets/status_bar.h"

#include <QPainter>

#include "widgets/accessibility.h"
StatusPanelBar::StatusPanelBar(QWidget* parent) : QWidget(parent) { widgets::InstallAccessibility(); }

void StatusPanelBar::SetText(const QString& text) {
  text_ = text;
  update();
  widgets::AnnounceChange(this, text_);
}

void StatusPanelBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Window));
  // Inset by 2 at the top, leaving a strip of window colour above the frame.
  const QRect panel = rect().adjusted(0, 2, -1, -1);
  p.setPen(palette().color(QPalette::Mid));
  p.drawLine(panel.topLeft(), panel.topRight());
  p.drawLine(panel.topLeft(), panel.bottomLeft());
  p.setPen(palette().color(QPalette::Light));
  p.drawLine(panel.bottomLeft(), panel.bottomRight());
  p.drawLine(panel.topRight(), panel.bottomRight());
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(panel, Qt::AlignCenter, text_);
}
