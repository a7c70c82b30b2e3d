/*
 * Builds the program's small pictures in code (status faces, a waste bin, a tick, a cross, a drop
 * hint) and loads the program icon from resources. ImageList holds each entry either as a fixed
 * pixmap or as a drawing function. Image draws a function's picture once for each device pixel
 * ratio it is asked for, and caches the result in a vector the entry shares. Each face has two
 * forms: at ratio 1 it is drawn pixel by pixel and its background key colour is then made
 * transparent; at any other ratio it is drawn as antialiased shapes in the same logical
 * coordinates.
 */
#include "widgets/pictures.h"

#include <QBitmap>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

// A fixed picture has an empty drawing and no cache, so Image returns it unchanged whatever ratio
// is asked for.
void ImageList::Add(const QPixmap& image) { images_.push_back({image, {}, {}}); }

void ImageList::Add(Drawing drawing) {
  // The cache sits behind a shared_ptr so that Image, though const, can append to it; copies of an
  // entry share one cache.
  images_.push_back({QPixmap(), std::move(drawing), std::make_shared<std::vector<std::pair<qreal, QPixmap>>>()});
}

QPixmap ImageList::Image(int index, qreal ratio) const {
  // An index out of range gives a null pixmap rather than failing.
  if (index < 0 || index >= Count()) return QPixmap();
  const Entry& entry = images_[static_cast<std::size_t>(index)];
  if (!entry.drawing) return entry.fixed;
  // The search is linear; qFuzzyCompare lets a ratio that differs only by rounding noise reuse an
  // earlier drawing.
  for (const auto& [drawnFor, image] : *entry.drawn)
    if (qFuzzyCompare(drawnFor, ratio)) return image;
  // A new ratio is drawn and stored: asking for 1, then 2, then 1 draws twice and leaves two cache
  // entries.
  QPixmap image = entry.drawing(ratio);
  entry.drawn->emplace_back(ratio, image);
  return image;
}

namespace pictures {

namespace {

// Every pixel of the key colour becomes fully transparent.
QPixmap KeyedToTransparent(const QImage& drawn) {
  // ARGB32 makes every scan line an array of QRgb words, which the loop below edits in place.
  QImage image = drawn.convertToFormat(QImage::Format_ARGB32);
  const QRgb key = kTransparentKey.rgb();
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      // Alpha is forced to opaque on both sides, so only red, green and blue decide a match,
      // whatever alpha the pixel had.
      if ((line[x] | 0xFF000000u) == (key | 0xFF000000u)) line[x] = qRgba(0, 0, 0, 0);
    }
  }
  return QPixmap::fromImage(image);
}

QImage Canvas(int w, int h, const QColor& background) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(background);
  return image;
}

// A transparent canvas of the faces' logical size at `ratio`, painted in
// logical coordinates with antialiasing.
QImage SmoothCanvas(qreal ratio) {
  const int side = qRound(kFaceSize * ratio);
  // Premultiplied ARGB is Qt's quick format for antialiased painting; the transparent fill leaves
  // everything outside the shapes clear.
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // With the ratio set, the painter works in logical units, so the 0 to kFaceSize coordinates fill
  // all side pixels.
  image.setDevicePixelRatio(ratio);
  return image;
}

// The pixel-drawn face, for a ratio of 1.
QPixmap PixelFace(const QColor& fill, Mouth mouth) {
  // Drawn without antialiasing so that every pixel is either the key, the
  // face colour or black: the key must match exactly to become transparent.
  QImage image = Canvas(kFaceSize, kFaceSize, kTransparentKey);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(fill);
  // A one-pixel black outline around the face colour; the key colour outside it is keyed out
  // later.
  p.drawEllipse(QRect(1, 1, 13, 13));
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  // The two eyes are 2 by 2 pixel blocks at columns 5 and 9 of row 5, with no outline.
  p.drawRect(5, 5, 2, 2);
  p.drawRect(9, 5, 2, 2);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::NoBrush);
  if (mouth == Mouth::Smiling) {
    // The smile's corners sit at row 9 and it dips to row 11 in the middle; the frown below is the
    // same shape upside down, rows 10 to 12.
    p.drawPoint(4, 9);
    p.drawPoint(11, 9);
    p.drawLine(5, 10, 5, 10);
    p.drawLine(10, 10, 10, 10);
    p.drawLine(6, 11, 9, 11);
  } else {
    p.drawLine(6, 10, 9, 10);
    p.drawPoint(5, 11);
    p.drawPoint(10, 11);
    p.drawPoint(4, 12);
    p.drawPoint(11, 12);
  }
  p.end();
  // Keying comes after all painting, so only the untouched background turns transparent.
  return KeyedToTransparent(image);
}

// The same face as smooth shapes over the same pixel cells (the pixel at
// x covers x to x + 1), for any other ratio.
QPixmap SmoothFace(const QColor& fill, Mouth mouth, qreal ratio) {
  QImage image = SmoothCanvas(ratio);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(fill);
  // A pixel cell x covers x to x + 1, so the pixel outline through cells 1 and 14 runs through 1.5
  // and 14.5: centre 8, radius 6.5.
  p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawEllipse(QRectF(5, 5, 2, 2));
  p.drawEllipse(QRectF(9, 5, 2, 2));
  p.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  QPainterPath mouthLine;
  if (mouth == Mouth::Smiling) {
    // The mouth runs from the centre of cell 4 to that of cell 11; the control point at 13.5 bends
    // it down into a smile, and at 8.5 it bends it up into a frown.
    mouthLine.moveTo(4.5, 9.5);
    mouthLine.quadTo(8, 13.5, 11.5, 9.5);
  } else {
    mouthLine.moveTo(4.5, 12.5);
    mouthLine.quadTo(8, 8.5, 11.5, 12.5);
  }
  p.drawPath(mouthLine);
  p.end();
  return QPixmap::fromImage(image);
}

QPixmap PixelFailedFace() {
  QImage image(kFaceSize, kFaceSize, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  const QRgb black = qRgb(0, 0, 0), fill = kFailedFace.rgb();
  // Rows 1 to 14, two pixels wide at the top, one pixel wider on each side
  // every second row: 14 wide at the base.
  for (int y = 1; y <= 14; ++y) {
    // Worked rows: y 1 gives columns 7 to 8, y 3 gives 6 to 9, and y 14 gives 1 to 14.
    const int left = 7 - (y - 1) / 2, right = 8 + (y - 1) / 2;
    for (int x = left; x <= right; ++x) {
      // The top row, the base row and the two ends of each row are black, which outlines the
      // triangle.
      const bool edge = y == 1 || y == 14 || x == left || x == right;
      image.setPixel(x, y, edge ? black : fill);
    }
  }
  // The "!": a bar and a dot.
  for (int x = 7; x <= 8; ++x) {
    // Bar at rows 5 to 9 and dot at rows 11 to 12, both in columns 7 and 8, painted over the fill.
    for (int y = 5; y <= 9; ++y) image.setPixel(x, y, black);
    for (int y = 11; y <= 12; ++y) image.setPixel(x, y, black);
  }
  return QPixmap::fromImage(image);
}

QPixmap SmoothFailedFace(qreal ratio) {
  QImage image = SmoothCanvas(ratio);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  QPainterPath triangle;
  // The corners lie on cell centres so that the smooth triangle covers the same cells as the pixel
  // version; the apex sits between cells 7 and 8.
  triangle.moveTo(8, 1.5);
  triangle.lineTo(14.5, 14.5);
  triangle.lineTo(1.5, 14.5);
  triangle.closeSubpath();
  p.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(kFailedFace);
  p.drawPath(triangle);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  // The bar and dot cover the same cells as the pixel form: rows 5 to 9 and rows 11 to 12.
  p.drawRoundedRect(QRectF(7, 5, 2, 5), 0.8, 0.8);
  p.drawEllipse(QRectF(7, 11, 2, 2));
  p.end();
  return QPixmap::fromImage(image);
}

}  // namespace

QPixmap Face(const QColor& fill, Mouth mouth, qreal ratio) {
  // Only a ratio fuzzy-equal to 1 takes the keyed pixel form; any other, such as 2, draws shapes
  // on a canvas scaled by that ratio.
  return qFuzzyCompare(ratio, 1.0) ? PixelFace(fill, mouth) : SmoothFace(fill, mouth, ratio);
}

QPixmap FailedFace(qreal ratio) { return qFuzzyCompare(ratio, 1.0) ? PixelFailedFace() : SmoothFailedFace(ratio); }

ImageList StateFaces() {
  ImageList list;
  // The order of the entries fixes their indices: 0 pending, 1 written, 2 skipped, 3 failed.
  list.Add([](qreal ratio) { return Face(kPendingFace, Mouth::Frowning, ratio); });
  list.Add([](qreal ratio) { return Face(kWrittenFace, Mouth::Smiling, ratio); });
  list.Add([](qreal ratio) { return Face(kSkippedFace, Mouth::Smiling, ratio); });
  list.Add([](qreal ratio) { return FailedFace(ratio); });
  return list;
}

QPixmap WasteBin() {
  // A fixed 24 by 24 canvas; this one and the pictures below are plain pixmaps, so they are never
  // redrawn for other ratios.
  QImage image = Canvas(24, 24, Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QColor body(110, 120, 130), light(190, 198, 206);
  // Handle and lid.
  p.setPen(QPen(body, 1.5));
  p.setBrush(Qt::NoBrush);
  // The handle is only stroked, so it shows as an open loop above the lid.
  p.drawRoundedRect(QRectF(9, 1.5, 6, 3), 1, 1);
  p.setPen(Qt::NoPen);
  p.setBrush(body);
  p.drawRoundedRect(QRectF(3, 4, 18, 3), 1, 1);
  // Tapered can.
  QPainterPath can;
  can.moveTo(5, 8);
  can.lineTo(19, 8);
  // The can narrows from 5 to 19 at its top to 6.5 to 17.5 at its bottom.
  can.lineTo(17.5, 22.5);
  can.lineTo(6.5, 22.5);
  can.closeSubpath();
  p.setBrush(light);
  p.setPen(QPen(body, 1));
  p.drawPath(can);
  // Ribs.
  p.setPen(QPen(body, 1.2));
  for (double x : {9.0, 12.0, 15.0}) p.drawLine(QPointF(x, 10.5), QPointF(x, 20.5));
  p.end();
  return QPixmap::fromImage(image);
}

QPixmap Tick() {
  QImage image = Canvas(32, 32, Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  QPainterPath tick;
  tick.moveTo(5, 17);
  tick.lineTo(13, 25);
  tick.lineTo(27, 7);
  // A wide dark stroke under a narrower light one on the same path leaves a dark border (7 - 4.5)
  // / 2 = 1.25 pixels wide on each side.
  p.setPen(QPen(QColor(0, 90, 0), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(tick);
  p.setPen(QPen(QColor(40, 190, 40), 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(tick);
  p.end();
  return QPixmap::fromImage(image);
}

QPixmap Cross() {
  QImage image = Canvas(32, 32, Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  // Same two-stroke border as the tick: the dark 7-pixel pen is drawn first, then the light
  // 4.5-pixel one over it.
  for (const auto& pen : {QPen(QColor(110, 0, 0), 7, Qt::SolidLine, Qt::RoundCap),
                          QPen(QColor(225, 30, 30), 4.5, Qt::SolidLine, Qt::RoundCap)}) {
    p.setPen(pen);
    p.drawLine(QPointF(7, 7), QPointF(25, 25));
    p.drawLine(QPointF(25, 7), QPointF(7, 25));
  }
  p.end();
  return QPixmap::fromImage(image);
}

QPixmap DropHint() {
  QImage image = Canvas(170, 106, Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  // Grey band the devices stand on.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(196, 196, 200));
  p.drawRoundedRect(QRectF(2, 88, 166, 14), 4, 4);

  const QColor pale(214, 222, 236), edge(170, 182, 204);
  p.setPen(QPen(edge, 1));
  p.setBrush(pale);
  // Two portable players: body, screen and wheel.
  for (double x : {10.0, 38.0}) {
    // The brush turns white for the screen and wheel, then goes back to pale for the next player
    // and for the shapes that follow.
    p.drawRoundedRect(QRectF(x, 50, 22, 38), 4, 4);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(x + 4, 54, 14, 11));
    p.drawEllipse(QPointF(x + 11, 76), 6, 6);
    p.setBrush(pale);
  }
  // Telephone: a handset lying on its base.
  p.drawRoundedRect(QRectF(68, 66, 32, 22), 5, 5);
  QPainterPath handset;
  handset.moveTo(64, 64);
  handset.cubicTo(70, 52, 98, 52, 104, 64);
  handset.lineTo(98, 67);
  handset.cubicTo(92, 60, 76, 60, 70, 67);
  handset.closeSubpath();
  p.drawPath(handset);
  p.setBrush(Qt::white);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) p.drawRect(QRectF(75 + c * 7, 72 + r * 7, 4, 4));
  // Screen on its foot.
  p.setBrush(pale);
  p.drawRect(QRectF(112, 44, 50, 36));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(116, 48, 42, 28));
  p.setBrush(pale);
  p.drawRect(QRectF(132, 80, 10, 5));
  p.drawRect(QRectF(124, 85, 26, 3));

  // Dark red arrow pointing down onto the devices.
  QPainterPath arrow;
  // The shaft spans 77 to 93 and the head spans 64 to 106; the tip is at 85, 48.
  arrow.moveTo(77, 2);
  arrow.lineTo(93, 2);
  arrow.lineTo(93, 26);
  arrow.lineTo(106, 26);
  arrow.lineTo(85, 48);
  arrow.lineTo(64, 26);
  arrow.lineTo(77, 26);
  arrow.closeSubpath();
  p.setPen(QPen(QColor(90, 0, 0), 1.5));
  p.setBrush(QColor(150, 10, 10));
  p.drawPath(arrow);
  p.end();
  return QPixmap::fromImage(image);
}

QIcon ProgramIcon() {
  // One folder per rendered size, "<n>x<n>/quillon.png", as in the icon theme.
  QIcon icon;
  // Each subdirectory of the resource folder adds one file; with no subdirectories the icon stays
  // empty.
  const QDir sizes(QStringLiteral(":/icons"));
  for (const QString& size : sizes.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    icon.addFile(sizes.filePath(size + QStringLiteral("/quillon.png")));
  return icon;
}

}  // namespace pictures
