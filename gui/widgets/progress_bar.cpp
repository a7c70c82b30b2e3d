#include "widgets/progress_bar.h"

#include <QLinearGradient>
#include <algorithm>
#include <QPainter>

#include "widgets/accessibility.h"
#include "widgets/colours.h"
#include "widgets/panel.h"

namespace {
// Across the whole bar, so the colour under the centred text is always the
// middle of the fill, where black text reads (4.9:1 at worst).
const QColor kFillFrom(255, 255, 255);
const QColor kFillTo(0, 0, 255);
}  // namespace

PercentProgressBar::PercentProgressBar(QWidget* parent) : QWidget(parent) {
  widgets::InstallAccessibility();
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
  if (Shown() != before) {
    repaint();
    widgets::AnnounceChange(this, position_);
  }
}

void PercentProgressBar::SetPosition(int position) {
  // A run moves the bar at every file; it is drawn again only when what it
  // shows changes, at most once per percent and once per pixel of its bar.
  const Face before = Shown();
  position_ = position;
  if (Shown() != before) {
    repaint();
    widgets::AnnounceChange(this, position_);
  }
}

void PercentProgressBar::SetTextVisible(bool visible) {
  textVisible_ = visible;
  update();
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
  const QColor face = palette().color(QPalette::Window);
  p.fillRect(r, face);
  const QRect inner = r.adjusted(1, 1, -1, -1);
  const int filled = FilledWidth();
  const QRect done(inner.left(), inner.top(), filled, inner.height());
  if (filled > 0) {
    QLinearGradient g(inner.topLeft(), inner.topRight());
    g.setColorAt(0, kFillFrom);
    g.setColorAt(1, kFillTo);
    p.fillRect(done, g);
  }
  DrawLoweredBevel(p, r.adjusted(0, 0, -1, -1), QColor(128, 128, 128));
  if (!textVisible_) return;
  // The fill keeps its light look on every theme, and the text over it stays
  // black; the rest of the text takes the palette's colour for the face.
  const QString text = QString::number(Percent()) + " %";
  QRegion rest(r);
  if (filled > 0) {
    p.setClipRect(done);
    p.setPen(Qt::black);
    p.drawText(r, Qt::AlignCenter, text);
    rest -= QRegion(done);
  }
  p.setClipRegion(rest);
  p.setPen(widgets::ReadableOn(palette().color(QPalette::WindowText), {face}));
  p.drawText(r, Qt::AlignCenter, text);
}
