/*
 * Paints a panel face in a fixed order: a solid colour or a cached stepped-gradient pixmap, then
 * the frame, then the caption. SetColor and SetGradient both drop the cached pixmap, and
 * GradientFace redraws it only when the panel's size in device pixels changes. GradientAt repeats
 * the band arithmetic of GradientFace without painting, so FaceColors can report the colours under
 * an area from the settings alone. The three drag handlers accept drags that carry URLs and do
 * nothing else.
 */
#include "widgets/panel.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <algorithm>

#include "widgets/accessibility.h"
#include "widgets/text.h"

Panel::Panel(QWidget* parent) : QWidget(parent) {
  widgets::InstallAccessibility();
  // The face covers the whole panel, so nothing behind it needs painting.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void Panel::SetColor(const QColor& color) {
  // Setting a solid colour switches any gradient off, and clearing face_ frees the cached gradient
  // pixmap.
  color_ = color;
  gradient_ = Gradient::None;
  face_ = QPixmap();
  update();
}

void Panel::SetGradient(Gradient direction, const QColor& from, const QColor& to, int steps) {
  gradient_ = direction;
  from_ = from;
  to_ = to;
  // Steps below 1 become 1, so the band divisions below never divide by zero. With one step, the
  // whole face is `from`.
  steps_ = steps < 1 ? 1 : steps;
  face_ = QPixmap();
  update();
}

void Panel::SetFrame(Frame frame, const QColor& color) {
  frame_ = frame;
  frameColor_ = color;
  update();
}

void Panel::SetCaption(const std::string& caption) {
  const QString text = widgets::FromText(caption);
  // An unchanged caption returns here, so there is no repaint and no AnnounceChange.
  if (text == caption_) return;
  caption_ = text;
  update();
  widgets::AnnounceChange(this, caption_);
}

std::string Panel::Caption() const { return widgets::ToText(caption_); }

QColor Panel::CaptionColor() const {
  return captionColor_.isValid() ? captionColor_ : palette().color(QPalette::WindowText);
}

// An invalid colour_ follows the palette's Window, so a palette change also changes the face.
QColor Panel::SolidFace() const { return color_.isValid() ? color_ : palette().color(QPalette::Window); }

QColor Panel::GradientAt(QPointF point) const {
  // The band a point falls in, as GradientFace draws the bands.
  const QRectF r = rect();
  double t = 0;
  switch (gradient_) {
    case Gradient::Horizontal: t = r.width() > 0 ? point.x() / r.width() : 0; break;
    case Gradient::Vertical: t = r.height() > 0 ? point.y() / r.height() : 0; break;
    default: {
      const double length2 = r.width() * r.width() + r.height() * r.height();
      // For the diagonal case, t is the point's projection onto (width, height), the same axis as
      // the QLinearGradient in GradientFace. For a 100x50 panel, the point (50, 25) gives (5000 +
      // 1250) / 12500 = 0.5.
      t = length2 > 0 ? (point.x() * r.width() + point.y() * r.height()) / length2 : 0;
      break;
    }
  }
  // With 4 steps and t = 0.5, the band is 2 and u = 2/3. The clamp keeps the right or bottom edge
  // (t = 1) and points outside the panel in the last or first band.
  const int band = std::clamp(static_cast<int>(t * steps_), 0, steps_ - 1);
  const double u = steps_ == 1 ? 0.0 : static_cast<double>(band) / (steps_ - 1);
  return QColor::fromRgbF(static_cast<float>(from_.redF() + (to_.redF() - from_.redF()) * u),
                          static_cast<float>(from_.greenF() + (to_.greenF() - from_.greenF()) * u),
                          static_cast<float>(from_.blueF() + (to_.blueF() - from_.blueF()) * u));
}

std::vector<QColor> Panel::FaceColors(const QRect& area) const {
  // A solid face has only one colour, so one entry is returned instead of four.
  if (gradient_ == Gradient::None) return {SolidFace()};
  const QRectF a(area);
  return {GradientAt(a.topLeft()), GradientAt(a.topRight()), GradientAt(a.bottomLeft()),
          GradientAt(a.bottomRight())};
}

void Panel::SetCaptionColor(const QColor& color) {
  captionColor_ = color;
  update();
}

void Panel::SetCaptionAlignment(Qt::Alignment alignment, int indent) {
  alignment_ = alignment;
  indent_ = indent;
  update();
}

void Panel::SetAcceptFileDrops(bool accept) { setAcceptDrops(accept); }

void DrawLoweredBevel(QPainter& painter, const QRect& r, const QColor& color) {
  painter.setPen(color);
  painter.drawLine(r.topLeft(), r.topRight());
  painter.drawLine(r.topLeft(), r.bottomLeft());
  painter.setPen(Qt::white);
  painter.drawLine(r.bottomLeft(), r.bottomRight());
  painter.drawLine(r.topRight(), r.bottomRight());
}

const QPixmap& Panel::GradientFace() {
  const qreal ratio = devicePixelRatioF();
  const QSize pixels = size() * ratio;
  // The cache is keyed on the size in device pixels. A resize, or a move to a screen with another
  // scale, draws it again.
  if (!face_.isNull() && face_.size() == pixels) return face_;
  face_ = QPixmap(pixels);
  face_.setDevicePixelRatio(ratio);
  QPainter p(&face_);
  const QRect r = rect();
  // Stepped bands: each step holds one colour, as a classic gradient panel
  // draws them.
  QPointF end;
  switch (gradient_) {
    case Gradient::Horizontal: end = QPointF(r.width(), 0); break;
    case Gradient::Vertical: end = QPointF(0, r.height()); break;
    default: end = QPointF(r.width(), r.height()); break;
  }
  QLinearGradient g(QPointF(0, 0), end);
  for (int i = 0; i < steps_; ++i) {
    // The first band is exactly `from` and the last exactly `to`.
    const double t = steps_ == 1 ? 0.0 : static_cast<double>(i) / (steps_ - 1);
    const QColor c = QColor::fromRgbF(static_cast<float>(from_.redF() + (to_.redF() - from_.redF()) * t),
                                      static_cast<float>(from_.greenF() + (to_.greenF() - from_.greenF()) * t),
                                      static_cast<float>(from_.blueF() + (to_.blueF() - from_.blueF()) * t));
    const double a = static_cast<double>(i) / steps_;
    const double b = static_cast<double>(i + 1) / steps_;
    g.setColorAt(a, c);
    // Band i runs from i/steps to just below (i+1)/steps, with one colour at both of its ends, so
    // the colour jumps between bands instead of blending. With 2 steps, the stops are 0 and
    // 0.499999 for `from`, and 0.5 and 0.999999 for `to`.
    g.setColorAt(b - 1e-6 > a ? b - 1e-6 : a, c);
  }
  p.fillRect(r, g);
  return face_;
}

void Panel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  if (gradient_ == Gradient::None) {
    p.fillRect(r, SolidFace());
  } else {
    // The pixmap carries its device pixel ratio, so drawing it at (0, 0) covers exactly the
    // panel's logical area.
    p.drawPixmap(0, 0, GradientFace());
  }
  if (frame_ == Frame::LoweredBevel) {
    DrawLoweredBevel(p, r.adjusted(0, 0, -1, -1), frameColor_);
  } else if (frame_ == Frame::Line) {
    // The Line frame uses a 1-pixel pen on a rect shrunk by one, so the outline falls on the
    // panel's outermost pixels.
    p.setPen(frameColor_);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(0, 0, -1, -1));
  }
  if (!caption_.isEmpty()) {
    p.setPen(CaptionColor());
    p.setFont(font());
    // The indent moves only the left edge of the text area. A right-aligned or centred caption is
    // unaffected on its right side.
    p.drawText(r.adjusted(indent_, 0, 0, 0), static_cast<int>(alignment_), caption_);
  }
}

void Panel::dragEnterEvent(QDragEnterEvent* event) {
  // Each of the three handlers checks for URLs, so a drag carrying only text is refused at every
  // stage.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void Panel::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void Panel::dropEvent(QDropEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

TitleBar::TitleBar(QWidget* parent) : Panel(parent) {
  // The steel blue of the bevels, one shade deeper: white text on the bevels'
  // own (0, 128, 192) falls short of a readable contrast (4.3:1).
  SetColor(QColor(0, 120, 180));
  SetCaptionColor(Qt::white);
  SetCaptionAlignment(Qt::AlignLeft | Qt::AlignVCenter, 6);
  QFont f = font();
  // The bold font is set on the widget itself, because paintEvent draws the caption with font().
  f.setBold(true);
  setFont(f);
}
