// The program's pictures, all drawn here with QPainter.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// A numbered set of same-sized images; an index past the end has no image.
// An image is either one fixed pixmap, or a drawing that is made afresh for
// each device pixel ratio it is asked for (and kept), so that it stays crisp
// on a screen scaled by 1.5 or 2.
class ImageList {
 public:
  // Draws the image for a device pixel ratio: a pixmap of the logical size
  // times the ratio, with that ratio set on it.
  using Drawing = std::function<QPixmap(qreal ratio)>;

  void Add(const QPixmap& image);
  void Add(Drawing drawing);
  int Count() const { return static_cast<int>(images_.size()); }
  // At a ratio of 1; a null pixmap for an index outside 0..Count()-1.
  QPixmap Image(int index) const { return Image(index, 1.0); }
  // Drawn for `ratio` (a fixed pixmap comes as it is).
  QPixmap Image(int index, qreal ratio) const;

 private:
  struct Entry {
    QPixmap fixed;
    Drawing drawing;
    // One pixmap per ratio asked for so far; shared by the copies of a list.
    std::shared_ptr<std::vector<std::pair<qreal, QPixmap>>> drawn;
  };
  std::vector<Entry> images_;
};

namespace pictures {

// Face sizes and colours of the list items' state images.
inline constexpr int kFaceSize = 16;
inline const QColor kPendingFace{255, 0, 0};
inline const QColor kWrittenFace{0, 255, 0};
inline const QColor kSkippedFace{179, 255, 179};
inline const QColor kFailedFace{255, 191, 0};
// Drawn as background, then made transparent.
inline const QColor kTransparentKey{255, 0, 255};

enum class Mouth { Frowning, Smiling };

// A 16x16 face: filled circle with black outline, black eyes and mouth, on a
// transparent background. At a ratio of 1 it is drawn pixel by pixel; at
// any other ratio the same shapes are drawn smooth at the screen's
// resolution.
QPixmap Face(const QColor& fill, Mouth mouth, qreal ratio = 1.0);

// The face of a file whose write failed: a warning triangle with black
// outline and a black "!", so that it differs from the round faces by its
// shape and not only by its colour. 16x16 like the faces.
QPixmap FailedFace(qreal ratio = 1.0);

// The program's icon, the one its desktop entry names: the PNG sizes
// rendered from data/quillon.svg at build time, from the program's
// resources. Null when the resources are not linked in.
QIcon ProgramIcon();

// The state faces in the order of the list items' state digit: pending
// (red, frowning), written (green, smiling), skipped (pale green, smiling),
// failed (amber warning triangle). Each is drawn for the ratio of the screen
// it is shown on.
ImageList StateFaces();

QPixmap WasteBin();   // 24x24
QPixmap Tick();       // 32x32, green
QPixmap Cross();      // 32x32, red
QPixmap DropHint();   // 170x106

}  // namespace pictures
