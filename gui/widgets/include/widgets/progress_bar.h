// A progress bar that shows its value as a percentage of its maximum.
#pragma once

#include <QWidget>

class PercentProgressBar : public QWidget {
  Q_OBJECT

 public:
  explicit PercentProgressBar(QWidget* parent = nullptr);

  int Max() const { return max_; }
  int Position() const { return position_; }
  // Both repaint the bar at once, before they return, when what it shows
  // (the percentage, the length of its bar) changes.
  void SetMax(int max);
  void SetPosition(int position);

  // Whole percent, 0 when the maximum is not positive; clamped to 0..100.
  int Percent() const;

  // Whether the percentage is drawn (it is until told otherwise).
  void SetTextVisible(bool visible);
  bool TextVisible() const { return textVisible_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // What the bar shows: its percentage and the width of its filled part.
  struct Face {
    int percent, filled;
    bool operator!=(const Face& o) const { return percent != o.percent || filled != o.filled; }
  };
  Face Shown() const { return {Percent(), FilledWidth()}; }
  int FilledWidth() const;

  int max_ = 100;
  int position_ = 0;
  bool textVisible_ = true;
};
