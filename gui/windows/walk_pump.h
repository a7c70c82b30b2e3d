// The message pump of a batch run or an undo in the main window.
#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <vector>

// Runs every waiting handler at each pump, but draws the widgets a walk
// changes at every file (the list, the panels, the status text) at most once
// per kPaintIntervalMs, and once more when the pump goes: drawing them at
// every file costs more than the file's write. Other widgets, the progress
// bar included, draw as usual.
class WalkPump {
 public:
  static constexpr qint64 kPaintIntervalMs = 50;

  explicit WalkPump(std::vector<QWidget*> widgets);
  ~WalkPump();
  WalkPump(const WalkPump&) = delete;
  WalkPump& operator=(const WalkPump&) = delete;

  void Pump();

 private:
  void SetDrawing(bool on);

  std::vector<QWidget*> widgets_;
  QElapsedTimer sinceDrawn_;
};
