// A frame in the palette's highlight colour around a widget while it has the
// keyboard focus, for widgets whose own drawing shows none. It lies above
// the widget, in the same parent, follows its place and size, and lets the
// mouse and drops through.
#pragma once

#include <QPointer>
#include <QWidget>

class FocusMark : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 2;

  // The mark belongs to `target`'s parent, so it goes with it.
  explicit FocusMark(QWidget* target);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void Follow();

  QPointer<QWidget> target_;
};
