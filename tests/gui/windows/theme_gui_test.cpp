// Every text the main window draws on its own faces reads under a light and
// under dark palettes: each is rendered with and without its text, and every
// pixel of the text must differ from the face it covers by the readable
// contrast ratio.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "gui_support/mp3_fixtures.h"
#include "gui_support/program_windows.h"
#include "widgets/colours.h"
#include "widgets/image_list_box.h"
#include "widgets/link_label.h"
#include "widgets/panel.h"
#include "widgets/progress_bar.h"
#include "widgets/radio_group.h"
#include "widgets/status_bar.h"
#include "widgets/string_grid.h"
#include "windows/UF_Main.h"

namespace {

using test_support::ProgramWindows;

// A dark palette as desktop themes give it: light text, dark faces, a
// saturated highlight and link colour.
QPalette DarkPalette(QColor window, QColor base, QColor link) {
  QPalette p;
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(g, QPalette::Window, window);
    p.setColor(g, QPalette::WindowText, Qt::white);
    p.setColor(g, QPalette::Base, base);
    p.setColor(g, QPalette::AlternateBase, window.lighter(120));
    p.setColor(g, QPalette::Text, Qt::white);
    p.setColor(g, QPalette::Button, window);
    p.setColor(g, QPalette::ButtonText, Qt::white);
    p.setColor(g, QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(g, QPalette::HighlightedText, Qt::white);
    p.setColor(g, QPalette::Link, link);
    p.setColor(g, QPalette::ToolTipBase, window);
    p.setColor(g, QPalette::ToolTipText, Qt::white);
    p.setColor(g, QPalette::Light, window.lighter(150));
    p.setColor(g, QPalette::Midlight, window.lighter(125));
    p.setColor(g, QPalette::Mid, window.darker(130));
    p.setColor(g, QPalette::Dark, window.darker(160));
    p.setColor(g, QPalette::Shadow, Qt::black);
  }
  p.setColor(QPalette::Disabled, QPalette::Window, window);
  p.setColor(QPalette::Disabled, QPalette::Base, base);
  p.setColor(QPalette::Disabled, QPalette::Button, window);
  for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, r, QColor(128, 128, 128));
  return p;
}

// Sets the application's palette for the object's lifetime. Qt tells the
// widgets only once its event loop has been entered, which a test never
// does; so they are told here, as Qt tells them.
class AppPalette {
 public:
  explicit AppPalette(const QPalette& palette) : old_(QApplication::palette()) { Set(palette); }
  ~AppPalette() { Set(old_); }

 private:
  static void Set(const QPalette& palette) {
    QApplication::setPalette(palette);
    for (QWidget* w : QApplication::allWidgets()) {
      QEvent changed(QEvent::ApplicationPaletteChange);
      QCoreApplication::sendEvent(w, &changed);
    }
  }
  QPalette old_;
};

// One text of the window: where it is drawn, and how to take it away and
// put it back.
struct Part {
  std::string name;
  QWidget* widget;
  QRect area;  // in `widget`'s coordinates; the whole widget when empty
  std::function<void(bool shown)> show;
};

QRect InWindow(const Part& part, QWidget* window) {
  const QRect area = part.area.isEmpty() ? part.widget->rect() : part.area;
  return QRect(part.widget->mapTo(window, area.topLeft()), area.size());
}

// Text drawn without antialiasing: every pixel of a glyph is then the text
// colour itself, not a blend of it with the face.
void WithoutAntialiasing(QWidget* root) {
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.push_back(root);
  for (QWidget* w : widgets) {
    QFont f = w->font();
    f.setStyleStrategy(QFont::NoAntialias);
    w->setFont(f);
  }
}

// The lowest contrast between the text and the face under it: the colour of
// the text (the changed pixel farthest from the face it covers, in case a
// part draws more than its glyphs) against the face under every changed
// pixel. -1 when the text draws nothing.
double TextContrast(const Part& part, QWidget* window = F_Main) {
  const QRect area = InWindow(part, window);
  const QImage with = window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
  part.show(false);
  const QImage without = window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
  part.show(true);
  std::vector<QPoint> changed;
  for (int y = 0; y < with.height(); ++y)
    for (int x = 0; x < with.width(); ++x)
      if (with.pixel(x, y) != without.pixel(x, y)) changed.emplace_back(x, y);
  if (changed.empty()) return -1;
  QColor text;
  double farthest = 0;
  for (const QPoint& p : changed) {
    const double c = widgets::ContrastRatio(with.pixelColor(p), without.pixelColor(p));
    if (c > farthest) farthest = c, text = with.pixelColor(p);
  }
  double lowest = 21;
  for (const QPoint& p : changed) lowest = std::min(lowest, widgets::ContrastRatio(text, without.pixelColor(p)));
  return lowest;
}

std::vector<Part> TextsOfTheWindow() {
  TF_Main* w = F_Main;
  std::vector<Part> parts;
  const auto hide = [](QWidget* widget) { return [widget](bool shown) { widget->setVisible(shown); }; };
  const auto caption = [](Panel* panel) {
    return [panel, text = panel->Caption()](bool shown) { panel->SetCaption(shown ? text : std::string()); };
  };
  for (QLabel* label : {w->LBL_Folder, w->LBL_Nb_File, static_cast<QLabel*>(w->LBL_Liens_Web),
                        static_cast<QLabel*>(w->LBL_Site_Zq), static_cast<QLabel*>(w->LBL_Review)})
    parts.push_back({label->text().toStdString(), label, {}, hide(label)});
  for (QLabel* label : {w->LBL_Titre, w->LBL_Artist, w->LBL_Album, w->LBL_Comment, w->LBL_Date, w->LBL_Track,
                        w->LBL_Genre, w->LBL_Category, w->LBL_Titre_New, w->LBL_Artist_New, w->LBL_Album_New,
                        w->LBL_Comment_New, w->LBL_Date_New, w->LBL_Track_New, w->LBL_Genre_New,
                        w->LBL_Category_New})
    parts.push_back({"tag label " + label->text().toStdString(), label, {}, hide(label)});
  for (Panel* panel : {w->PNL_Nb_File, static_cast<Panel*>(w->PNL_Titre_Before),
                       static_cast<Panel*>(w->PNL_Titre_After), w->PNL_Process})
    parts.push_back({panel->Caption(), panel, {}, caption(panel)});
  for (RadioGroup* group : {w->RGP_Nom_Titre, w->RGP_Nom_Artiste, w->RGP_Nom_Album, w->RGP_Nom_Comment,
                            w->RGP_Nom_Date, w->RGP_Nom_Track, w->RGP_Nom_Genre, w->RGP_Nom_Category, w->RGP_Tag}) {
    const std::string name = group->Caption();
    // Taken away by drawing it in the colour of its own face: the caption
    // stands on a patch that breaks the group's frame line.
    parts.push_back({"caption of group " + name, group, QRect(0, 0, group->width(), group->Button(0)->y()),
                     [group](bool shown) {
                       QPalette pal = group->palette();
                       pal.setColor(QPalette::WindowText, shown ? F_Main->palette().color(QPalette::WindowText)
                                                                : pal.color(QPalette::Window));
                       group->setPalette(pal);
                     }});
    for (int i = 0; i < group->Count(); ++i) {
      QRadioButton* b = group->Button(i);
      parts.push_back({name + " option " + b->text().toStdString(), b, {},
                       [b, text = b->text()](bool shown) { b->setText(shown ? text : QString()); }});
    }
  }
  parts.push_back({"status bar", w->STB_Main, {}, [bar = w->STB_Main, text = w->STB_Main->Text()](bool shown) {
                     bar->SetText(shown ? text : QString());
                   }});
  // The items' text, behind the faces: the selected first item and the
  // second.
  ImageListBox* list = w->LBX_File;
  for (int row : {0, 1}) {
    const QRect r = list->visualRect(list->model()->index(row, 0)).adjusted(20, 0, 0, 0);
    parts.push_back({"list item " + std::to_string(row), list->viewport(), r.intersected(list->viewport()->rect()),
                     [list, saved = test_support::ListItems()](bool shown) {
                       std::vector<std::string> bare;
                       for (const std::string& item : saved) bare.push_back(shown ? item : "|0");
                       list->SetItems(bare);
                       list->SetItemIndex(0);
                     }});
  }
  // The percentage, over the empty bar and over the filled one.
  PercentProgressBar* bar = w->PGB_Progression;
  for (int position : {0, 4}) {
    parts.push_back({"progress at " + std::to_string(position * 25) + " %", bar, {}, [bar, position](bool shown) {
                       bar->SetMax(4);
                       bar->SetPosition(position);
                       bar->SetTextVisible(shown);
                     }});
  }
  return parts;
}

void ExpectReadable(const char* palette) {
  // The list with items and the tag panels filled.
  std::vector<Part> parts = TextsOfTheWindow();
  for (const Part& part : parts) {
    part.show(true);
    const double contrast = TextContrast(part);
    EXPECT_GT(contrast, 0) << palette << ": " << part.name << " draws nothing";
    EXPECT_GE(contrast, widgets::kReadableContrast) << palette << ": " << part.name;
  }
  // The drop hint, shown while the list is empty.
  F_Main->PNL_Liste->show();
  const Part hint{"drop hint", F_Main->LBL_Info_DDP, {}, [](bool shown) { F_Main->LBL_Info_DDP->setVisible(shown); }};
  EXPECT_GE(TextContrast(hint), widgets::kReadableContrast) << palette << ": drop hint";
  F_Main->PNL_Liste->hide();
}

class ThemeWindow : public ::testing::Test {
 protected:
  void Open() {
    p_.Create();
    p_.ShowAndActivate();
    const std::string a = p_.Dir().WriteFile("Album/01 Song.mp3", test_support::Audio());
    const std::string b = p_.Dir().WriteFile("Album/02 Another song.mp3", test_support::Audio());
    test_support::DropPaths(F_Main->LBX_File->viewport(), {a, b});
    ASSERT_EQ(F_Main->LBX_File->Count(), 2);
    WithoutAntialiasing(F_Main);
  }
  ProgramWindows p_;
};

TEST_F(ThemeWindow, TextsReadUnderTheLightPaletteAndAfterASwitchToADarkOne) {
  Open();
  ExpectReadable("light");
  AppPalette dark(DarkPalette(QColor(53, 53, 53), QColor(42, 42, 42), QColor(42, 130, 218)));
  ExpectReadable("switched to dark");
}

TEST_F(ThemeWindow, TextsReadWhenTheWindowStartsUnderADarkPalette) {
  struct Case {
    const char* name;
    QPalette palette;
  };
  const Case cases[] = {
      {"grey dark", DarkPalette(QColor(53, 53, 53), QColor(42, 42, 42), QColor(42, 130, 218))},
      {"near black with a deep link colour", DarkPalette(QColor(34, 32, 32), QColor(61, 61, 61), QColor(9, 96, 160))},
  };
  for (const Case& c : cases) {
    AppPalette dark(c.palette);
    Open();
    ExpectReadable(c.name);
    DestroyProgramWindows();
  }
}

TEST(ThemeFrameList, HeaderRowsReadUnderADarkPalette) {
  AppPalette dark(DarkPalette(QColor(53, 53, 53), QColor(42, 42, 42), QColor(42, 130, 218)));
  QWidget window;
  window.resize(300, 120);
  auto* grid = new StringGrid(&window);
  grid->setGeometry(0, 0, 300, 120);
  grid->SetColCount(2);
  grid->SetRowCount(3);
  grid->SetFixedRows(1);
  grid->SetCell(0, 0, "Frame");
  grid->SetCell(0, 1, "TIT2");
  WithoutAntialiasing(&window);
  window.show();
  for (int row : {0, 1}) {
    const QRect cell = grid->visualRect(grid->model()->index(row, 0));
    const std::string text = grid->Cell(0, row);
    const Part part{"grid row " + std::to_string(row), grid->viewport(), cell,
                    [grid, row, text](bool shown) { grid->SetCell(0, row, shown ? text : std::string()); }};
    EXPECT_GE(TextContrast(part, &window), widgets::kReadableContrast) << part.name;
  }
}

}  // namespace
