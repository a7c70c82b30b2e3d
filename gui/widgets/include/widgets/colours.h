// Colour arithmetic for readable text on any theme: the WCAG 2 contrast
// ratio, and text colours moved just far enough to reach it.
#pragma once

#include <QColor>
#include <QPalette>
#include <vector>

namespace widgets {

// The contrast that normal-size text needs against its background (WCAG 2,
// level AA).
inline constexpr double kReadableContrast = 4.5;

// WCAG 2 relative luminance of an sRGB colour: 0 for black, 1 for white.
double RelativeLuminance(const QColor& colour);
// WCAG 2 contrast ratio of two colours, from 1 (equal luminance) to 21.
double ContrastRatio(const QColor& a, const QColor& b);

// True for a palette that draws light text on dark windows.
bool IsDark(const QPalette& palette);

// `text` when it reaches `ratio` against every colour of `backgrounds`;
// otherwise `text` blended toward black or toward white, whichever gets
// there with the smaller change, or the better of black and white when
// neither blend does.
QColor ReadableOn(const QColor& text, const std::vector<QColor>& backgrounds,
                  double ratio = kReadableContrast);

}  // namespace widgets
