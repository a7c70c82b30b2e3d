/*
 * Handles waiting events on each Pump while the listed widgets stay frozen, letting them repaint
 * only every kPaintIntervalMs and when the pump is destroyed.
 */
#include "walk_pump.h"

#include <QCoreApplication>
#include <utility>

WalkPump::WalkPump(std::vector<QWidget*> widgets) : widgets_(std::move(widgets)) {
  SetDrawing(false);
  sinceDrawn_.start();
}

WalkPump::~WalkPump() { SetDrawing(true); }

void WalkPump::Pump() {
  const bool draw = sinceDrawn_.elapsed() >= kPaintIntervalMs;
  // Updates are on only around processEvents, so the repaints scheduled here are drawn inside it.
  if (draw) SetDrawing(true);
  QCoreApplication::processEvents();
  if (draw) {
    SetDrawing(false);
    sinceDrawn_.restart();
  }
}

// Enabling schedules one repaint of each widget.
void WalkPump::SetDrawing(bool on) {
  for (QWidget* w : widgets_) w->setUpdatesEnabled(on);
}
