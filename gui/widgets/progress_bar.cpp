#include "widgets/progress_bar.h"

#include <QLinearGradient>
#include <algorithm>
#include <QPainter>

#include "widgets/panel.h"

PercentProgressBar::PercentProgressBar(QWidget* parent) : QWidget(parent) {
  // It fills its whole face: a repaint at every file need not paint the
  // window's gradient behind it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  QFont f("Arial", 10);
  f.setBold(true);
  setFont(f);
}

void PercentProgressBar::SetMax(int max) {
  const Face before = Shown();
  max_ = max;
  if (Shown() != before) repaint();
}

void PercentProgressBar::SetPosition(int position) {
  // A run moves the bar at every file; it is drawn again only when what it
  // shows changes, at most once per percent and once per pixel of its bar.
  const Face before = Shown();
  position_ = position;
  if (Shown() != before) repaint();
}

int PercentProgressBar::FilledWidth() const {
  const double fraction = max_ <= 0 ? 0.0 : std::clamp(static_cast<double>(position_) / max_, 0.0, 1.0);
  return static_cast<int>(rect().adjusted(1, 1, -1, -1).width() * fraction);
}

int PercentProgressBar::Percent() const {
  if (max_ <= 0) return 0;
  const long long percent = static_cast<long long>(position_) * 100 / max_;
  return percent < 0 ? 0 : percent > 100 ? 100 : static_cast<int>(percent);
}

void PercentProgressBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  p.fillRect(r, palette().color(QPalette::Window));
  const QRect inner = r.adjusted(1, 1, -1, -1);
  const int filled = FilledWidth();
  if (filled > 0) {
    QLinearGradient g(inner.topLeft(), inner.topRight());
    g.setColorAt(0, Qt::white);
    g.setColorAt(1, QColor(0, 0, 255));
    p.fillRect(QRect(inner.left(), inner.top(), filled, inner.height()), g);
  }
  DrawLoweredBevel(p, r.adjusted(0, 0, -1, -1), QColor(128, 128, 128));
  p.setPen(Qt::black);
  p.drawText(r, Qt::AlignCenter, QString::number(Percent()) + " %");
}
