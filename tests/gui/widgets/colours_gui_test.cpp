// The contrast arithmetic that keeps the program's texts readable on any
// theme.
#include <gtest/gtest.h>

#include "widgets/colours.h"

namespace {

using widgets::ContrastRatio;
using widgets::ReadableOn;

TEST(ContrastRatio, FollowsTheWcagFormula) {
  struct Case {
    QColor a, b;
    double ratio;
  };
  const Case cases[] = {
      {Qt::black, Qt::white, 21.0},
      {Qt::white, Qt::black, 21.0},
      {QColor(119, 119, 119), QColor(119, 119, 119), 1.0},
      {QColor(0, 128, 192), Qt::white, 4.33},  // the bevels' steel blue: too light under white text
      {QColor(0, 0, 255), Qt::white, 8.59},
      {QColor(118, 118, 118), Qt::white, 4.54},  // the lightest grey that passes on white
      {QColor(255, 0, 0), Qt::white, 4.00},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(ContrastRatio(c.a, c.b), c.ratio, 0.01) << c.a.name().toStdString() << " " << c.b.name().toStdString();
}

TEST(ReadableOn, KeepsAReadableColourAndMovesOthersJustFarEnough) {
  struct Case {
    const char* what;
    QColor text;
    std::vector<QColor> backgrounds;
    bool reachable;
  };
  const Case cases[] = {
      {"light text on a light face", QColor(240, 240, 240), {Qt::white, QColor(192, 192, 192)}, true},
      {"dark text on a dark face", QColor(30, 30, 30), {QColor(53, 53, 53)}, true},
      {"a link blue on a dark face", QColor(42, 130, 218), {QColor(40, 40, 40), QColor(66, 66, 66)}, true},
      {"a mid grey face", QColor(119, 119, 119), {QColor(119, 119, 119)}, true},
      // Only a mid grey reads on both black and white.
      {"a face from black to white", QColor(128, 0, 0), {Qt::black, Qt::white}, true},
      // No colour reads on all of a face from black over grey to white: the
      // better of black and white is taken.
      {"black, grey and white", QColor(128, 0, 0), {Qt::black, QColor(118, 118, 118), Qt::white}, false},
  };
  for (const Case& c : cases) {
    const QColor got = ReadableOn(c.text, c.backgrounds);
    double worst = 21;
    for (const QColor& b : c.backgrounds) worst = std::min(worst, ContrastRatio(got, b));
    if (c.reachable) {
      EXPECT_GE(worst, widgets::kReadableContrast) << c.what;
    } else {
      EXPECT_TRUE(got == QColor(Qt::black) || got == QColor(Qt::white)) << c.what;
    }
  }
  // A colour that reads already stays exactly as it is.
  EXPECT_EQ(ReadableOn(QColor(0, 0, 255), {QColor(214, 214, 214)}), QColor(0, 0, 255));
  // One that does not moves only a little: its hue stays recognisable.
  const QColor link = ReadableOn(QColor(42, 130, 218), {QColor(53, 53, 53)});
  EXPECT_GT(link.blue(), link.red());
  EXPECT_LT(ContrastRatio(link, QColor(53, 53, 53)), 6.0);
}

TEST(IsDark, TellsLightTextOnDarkWindows) {
  QPalette light(Qt::black, QColor(239, 239, 239));
  light.setColor(QPalette::WindowText, Qt::black);
  QPalette dark = light;
  dark.setColor(QPalette::Window, QColor(53, 53, 53));
  dark.setColor(QPalette::WindowText, Qt::white);
  EXPECT_FALSE(widgets::IsDark(light));
  EXPECT_TRUE(widgets::IsDark(dark));
}

}  // namespace
