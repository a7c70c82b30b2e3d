/*
 * Contrast helpers for colours. They compute relative luminance from sRGB channels and the
 * contrast ratio of two colours, which runs from 1 to 21. ReadableOn moves a text colour toward
 * black or white just far enough to read on every background it is given. WorstContrast takes the
 * lowest ratio over the backgrounds, so a colour passes only if it passes against all of them.
 */
#include "widgets/colours.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace widgets {

namespace {

double Linear(double channel) {
  // This is the sRGB decoding curve, linear below 0.04045. For example 0.5 gives ((0.5 + 0.055) /
  // 1.055)^2.4 ≈ 0.214.
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double WorstContrast(const QColor& text, const std::vector<QColor>& backgrounds) {
  // The count starts at 21, the highest ratio possible, so an empty list of backgrounds gives 21.
  double worst = 21.0;
  for (const QColor& b : backgrounds) worst = std::min(worst, ContrastRatio(text, b));
  return worst;
}

QColor Blend(const QColor& from, const QColor& to, double t) {
  return QColor::fromRgbF(static_cast<float>(from.redF() + (to.redF() - from.redF()) * t),
                          static_cast<float>(from.greenF() + (to.greenF() - from.greenF()) * t),
                          static_cast<float>(from.blueF() + (to.blueF() - from.blueF()) * t));
}

// The smallest step toward `target` (in 1/64ths) that reaches `ratio`.
std::optional<QColor> FirstReadableBlend(const QColor& text, const QColor& target,
                                         const std::vector<QColor>& backgrounds, double ratio, int& steps) {
  constexpr int kSteps = 64;
  for (steps = 1; steps <= kSteps; ++steps) {
    const QColor c = Blend(text, target, static_cast<double>(steps) / kSteps);
    if (WorstContrast(c, backgrounds) >= ratio) return c;
  }
  return std::nullopt;
}

}  // namespace

double RelativeLuminance(const QColor& colour) {
  const QColor c = colour.toRgb();
  return 0.2126 * Linear(c.redF()) + 0.7152 * Linear(c.greenF()) + 0.0722 * Linear(c.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
  // The +0.05 keeps the ratio finite on black. White on black gives 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool IsDark(const QPalette& palette) {
  // A palette counts as dark when its window colour is darker than its window text.
  return RelativeLuminance(palette.color(QPalette::Window)) < RelativeLuminance(palette.color(QPalette::WindowText));
}

QColor ReadableOn(const QColor& text, const std::vector<QColor>& backgrounds, double ratio) {
  if (backgrounds.empty() || WorstContrast(text, backgrounds) >= ratio) return text;
  int toBlack = 0, toWhite = 0;
  const std::optional<QColor> darker = FirstReadableBlend(text, Qt::black, backgrounds, ratio, toBlack);
  const std::optional<QColor> lighter = FirstReadableBlend(text, Qt::white, backgrounds, ratio, toWhite);
  // Equal step counts go to black: if both reach the ratio at 10/64, the darker colour is used. If
  // neither blend reaches it, the code picks whichever of pure black or pure white reads better.
  if (darker && (!lighter || toBlack <= toWhite)) return *darker;
  if (lighter) return *lighter;
  return WorstContrast(Qt::black, backgrounds) >= WorstContrast(Qt::white, backgrounds) ? QColor(Qt::black)
                                                                                       : QColor(Qt::white);
}

}  // namespace widgets
