// The widget set on the offscreen platform: index and text semantics, the
// UTF-8 boundary, clicks and keys, and the pixels of the drawn pictures.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QToolTip>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <random>

#include "platform/ini_file.h"
#include "support/temp_dir.h"
#include "widgets/browse_edit.h"
#include "widgets/choice_list.h"
#include "widgets/colours.h"
#include "widgets/image_list_box.h"
#include "widgets/link_label.h"
#include "widgets/panel.h"
#include "widgets/pictures.h"
#include "widgets/progress_bar.h"
#include "widgets/radio_group.h"
#include "widgets/string_grid.h"
#include "widgets/text.h"
#include "widgets/text_edit.h"
#include "widgets/window_placement.h"

namespace {

using Strings = std::vector<std::string>;

// Builds a three-option group on `parent`, which takes ownership, at a fixed 228 × 81 size so that
// the layout test below has a known height to divide among the options.
RadioGroup* ThreeOptions(QWidget* parent) {
  auto* g = new RadioGroup(parent);
  g->setGeometry(0, 0, 228, 81);
  g->SetCaption("Title");
  g->SetItems({"no change", "file name", "custom text ..."});
  return g;
}

// Each pair is (index set, index expected). Anything below -1 clamps to -1, meaning no option is
// chosen, and anything past the last option clamps to 2: -5 gives -1, while 3 and 99 give 2.
TEST(RadioGroupTest, IndexIsClampedToNothingOrTheLastOption) {
  const std::pair<int, int> cases[] = {{-5, -1}, {-1, -1}, {0, 0}, {1, 1}, {2, 2}, {3, 2}, {99, 2}};
  for (const auto& [set, expected] : cases) {
    QWidget w;
    RadioGroup* g = ThreeOptions(&w);
    g->SetItemIndex(set);
    EXPECT_EQ(g->ItemIndex(), expected) << "set " << set;
    // Exactly one button is checked, the expected one; for -1 every button is unchecked.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g->Button(i)->isChecked(), i == expected) << "set " << set;
  }
}

// The spy must record three emissions. SetItemIndex(1) gives 1, the repeated 1 gives nothing, -3
// clamps and gives -1, the first click on option 2 gives 2, and the second click gives nothing.
TEST(RadioGroupTest, ChangeFiresForProgramAndUserChangesOnly) {
  QWidget w;
  RadioGroup* g = ThreeOptions(&w);
  // The window must be shown before QTest mouse clicks are delivered to the buttons.
  w.show();
  QSignalSpy spy(g, &RadioGroup::changed);
  g->SetItemIndex(1);
  g->SetItemIndex(1);  // no change
  g->SetItemIndex(-3);
  QTest::mouseClick(g->Button(2), Qt::LeftButton);
  QTest::mouseClick(g->Button(2), Qt::LeftButton);  // the checked option stays checked
  // ASSERT rather than EXPECT, because the indexed reads of spy below would go out of range if
  // fewer signals arrived.
  ASSERT_EQ(spy.count(), 3);
  EXPECT_EQ(spy[0][0].toInt(), 1);
  EXPECT_EQ(spy[1][0].toInt(), -1);
  EXPECT_EQ(spy[2][0].toInt(), 2);
  EXPECT_EQ(g->ItemIndex(), 2);
  EXPECT_TRUE(g->Button(2)->isChecked());
  EXPECT_FALSE(g->Button(1)->isChecked());
}

// The first option starts below the caption (top above 0), the gaps between tops are equal, and
// the last option's bottom still fits inside the 81-pixel group.
TEST(RadioGroupTest, OptionsShareTheHeightBelowTheCaption) {
  QWidget w;
  RadioGroup* g = ThreeOptions(&w);
  const int top0 = g->Button(0)->y(), top1 = g->Button(1)->y(), top2 = g->Button(2)->y();
  EXPECT_GT(top0, 0);
  EXPECT_EQ(top1 - top0, top2 - top1);
  EXPECT_LE(g->Button(2)->geometry().bottom(), g->height());
}

// Read pairwise, the expected order compares without case (Alternative before AlternRock) and
// ranks hyphenated names as if the hyphen were absent: Eurodance comes before Euro-House and
// Folklore before Folk-Rock, though '-' is below any letter in byte order.
TEST(ChoiceListTest, SortsLikeTheShownGenreOrder) {
  const Strings shown = {"A capella", "Acid",        "Acid Jazz", "AlternRock", "Alternative", "Eurodance",
                         "Euro-House", "Euro-Techno", "Folk",      "Folklore",   "Folk-Rock",   "Pop",
                         "Pop/Funk",  "Pop-Folk",    "R&B",       "Rap",        "Rock",        "Rock & Roll",
                         "Top 40",    "Trailer",     "Tribal",    "Trip-Hop"};
  // Alternative sorts before AlternRock ('a' < 'r').
  Strings expected = shown;
  // The expected order differs from the shown one only at positions 3 and 4.
  std::swap(expected[3], expected[4]);
  Strings shuffled = shown;
  // The fixed seed makes the shuffle the same on every run, so a failure can be reproduced;
  // SetItems has to restore the order itself.
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  ChoiceList list;
  list.SetItems(shuffled);
  EXPECT_EQ(list.Items(), expected);
  // After SetItems nothing is selected, the drop-down shows 20 rows, and the text cannot be typed
  // over.
  EXPECT_EQ(list.ItemIndex(), -1);
  EXPECT_EQ(list.maxVisibleItems(), 20);
  EXPECT_FALSE(list.isEditable());
}

TEST(ChoiceListTest, SelectionByTextIgnoresCase) {
  struct Case {
    const char* text;
    int index;
    const char* selected;
  };
  // SelectText matches a whole item without regard to case. A prefix ("Bed"), an empty text and a
  // trailing space all fail, and the case expects the selection then to be cleared to -1 from the
  // preset index 0, with empty selected text.
  const Case cases[] = {{"BEDS", 1, "Beds"}, {"beds", 1, "Beds"}, {"Station ID", 3, "Station ID"},
                        {"station id", 3, "Station ID"}, {"Bed", -1, ""}, {"", -1, ""}, {"Beds ", -1, ""}};
  for (const Case& c : cases) {
    ChoiceList list;
    list.SetItems({"All", "Beds", "Jingles", "Station ID"});
    list.SetItemIndex(0);
    EXPECT_EQ(list.SelectText(c.text), c.index >= 0) << c.text;
    EXPECT_EQ(list.ItemIndex(), c.index) << c.text;
    EXPECT_EQ(list.SelectedText(), c.selected) << c.text;
  }
}

// Selecting from code, by index or by text, leaves changed silent; only a key press from the user
// emits it.
TEST(ChoiceListTest, ChangedFiresForTheUserOnly) {
  QWidget w;
  auto* list = new ChoiceList(&w);
  list->SetItems({"Blues", "Jazz", "Rock"});
  w.show();
  QSignalSpy spy(list, &ChoiceList::changed);
  list->SetItemIndex(0);
  // The case-insensitive match selects "Rock", index 2, so the Up key below lands on "Jazz".
  list->SelectText("rock");
  EXPECT_EQ(spy.count(), 0);
  // keyClick goes to the focused widget, so the list needs focus for the Up key to reach it.
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Up);
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(list->SelectedText(), "Jazz");
}

// An item's text is everything before the last '|'. The image index is the one-digit suffix when
// there is one and -1 otherwise: "x|12", "x|" and "x|a" all give -1 but still give the text "x".
// An item with no bar is all text.
TEST(ImageListBoxTest, SplitsItemsAtTheLastBar) {
  struct Case {
    const char* item;
    const char* text;
    int image;
  };
  const Case cases[] = {{"/a/b.mp3|0", "/a/b.mp3", 0}, {"/a|b.mp3|2", "/a|b.mp3", 2}, {"no bar", "no bar", -1},
                        {"x|12", "x", -1},             {"x|", "x", -1},             {"x|a", "x", -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(ImageListBox::ItemText(c.item), c.text) << c.item;
    EXPECT_EQ(ImageListBox::ItemImage(c.item), c.image) << c.item;
  }
}

TEST(ImageListBoxTest, ItemsKeepTheirBytesAndSearchIgnoresCase) {
  ImageListBox box;
  // The length is given explicitly so that the embedded NUL does not end the string.
  const std::string odd("/m\0\xFF\xE9/a.mp3|0", 14);
  box.SetItems({"/m/A.mp3|0", odd, "/m/a.mp3|0", "/m/a.mp3|1"});
  EXPECT_EQ(box.Count(), 4);
  EXPECT_EQ(box.Item(1), odd);
  // An index past the end reads as an empty item rather than failing.
  EXPECT_EQ(box.Item(4), "");
  // FindExact compares the whole item, state digit included, without regard to case, and returns
  // the first match: index 0 wins over the equal item at 2.
  EXPECT_EQ(box.FindExact("/M/a.MP3|0"), 0);
  EXPECT_EQ(box.FindExact("/m/a.mp3|1"), 3);
  EXPECT_EQ(box.FindExact("/m/a.mp3|2"), -1);
  EXPECT_EQ(box.FindExact(odd), 1);
  box.SetItemIndex(0);
  box.SetItem(0, "/m/A.mp3|1");  // the search follows the change
  // Replacing the selected item keeps it selected.
  EXPECT_EQ(box.ItemIndex(), 0);
  // Row 0 now ends in |1, so the |0 search moves on to row 2, and row 0 is found first for |1,
  // ahead of row 3.
  EXPECT_EQ(box.FindExact("/m/a.mp3|0"), 2);
  EXPECT_EQ(box.FindExact("/m/a.mp3|1"), 0);
  box.AddItem("/m/z.mp3|0");
  // The appended item gets index 4 and is reachable by the search at once.
  EXPECT_EQ(box.FindExact("/M/Z.mp3|0"), 4);
  box.Clear();
  EXPECT_EQ(box.Count(), 0);
  EXPECT_EQ(box.FindExact("/m/a.mp3|0"), -1);
}

// itemClicked is raised for a mouse click or a key move by the user; SetItemIndex never raises it,
// even when it changes the selection.
TEST(ImageListBoxTest, UserClicksRaiseTheEventProgramSelectionDoesNot) {
  QWidget w;
  auto* box = new ImageListBox(&w);
  box->setGeometry(0, 0, 280, 306);
  box->SetItems({"/a.mp3|0", "/b.mp3|0", "/c.mp3|0"});
  w.show();
  QSignalSpy spy(box, &ImageListBox::itemClicked);
  box->SetItemIndex(0);
  // An index past the last row clears the selection to -1 instead of keeping the old one.
  box->SetItemIndex(5);
  EXPECT_EQ(box->ItemIndex(), -1);
  box->SetItemIndex(0);
  EXPECT_EQ(spy.count(), 0);
  const QRect row1 = box->visualRect(box->model()->index(1, 0));
  // Rows have the fixed height kItemHeight, which the pixel tests below depend on.
  EXPECT_EQ(row1.height(), ImageListBox::kItemHeight);
  QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, row1.center());
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(box->ItemIndex(), 1);
  // A keyboard move to the next row counts as a click as well.
  QTest::keyClick(box, Qt::Key_Down);
  EXPECT_EQ(spy.count(), 2);
  EXPECT_EQ(box->ItemIndex(), 2);
}

// Each row's face is drawn from x = 1, so (1 + 8, 8) is the centre of a 16-pixel face; the
// comparisons below rely on that offset.
TEST(ImageListBoxTest, DrawsTheFaceOfTheDigitOnTheListBackground) {
  QWidget w;
  auto* box = new ImageListBox(&w);
  box->setGeometry(0, 0, 280, 100);
  box->SetImages(pictures::StateFaces());
  box->SetItems({"/a.mp3|0", "/b.mp3|1", "/c.mp3|2", "/d.mp3|3"});
  w.show();
  const QImage shot = box->viewport()->grab().toImage();
  // Reads a pixel at coordinates relative to the top of `row`'s visual rect, so that the checks do
  // not depend on where the rows start.
  const auto at = [&](int row, int x, int y) {
    return shot.pixelColor(x, box->visualRect(box->model()->index(row, 0)).top() + y);
  };
  const QColor base = box->palette().color(QPalette::Base);
  EXPECT_EQ(at(0, 1 + 8, 8), pictures::kPendingFace);
  EXPECT_EQ(at(1, 1 + 8, 8), pictures::kWrittenFace);
  EXPECT_EQ(at(2, 1 + 8, 8), pictures::kSkippedFace);
  // The failed face is a triangle, so it is sampled low, at (5, 12), where the triangle is wide,
  // rather than at the centre used for the round faces.
  EXPECT_EQ(at(3, 1 + 4, 12), pictures::kFailedFace);
  EXPECT_EQ(at(3, 1 + 3, 8), base);  // beside the triangle, where a round face is filled
  EXPECT_EQ(at(0, 1, 0), base);      // transparent corner of the face
  // A point far right and low in the viewport, away from the faces, shows the list's Base colour.
  EXPECT_EQ(shot.pixelColor(200, 90), base);
  // Only the state digit changes; the regrab checks that the row is repainted with the new face.
  box->SetItem(0, "/a.mp3|1");
  const QImage after = box->viewport()->grab().toImage();
  EXPECT_EQ(after.pixelColor(9, box->visualRect(box->model()->index(0, 0)).top() + 8), pictures::kWrittenFace);
}

// The list as a theme sets it: the application's palette, set before the
// list is made.
class ThemedPalette {
 public:
  // Saves the application palette and installs the theme's palette. The destructor puts the saved
  // one back, so each theme stays inside its scope and later tests see the original palette;
  // copying is deleted so that the restore happens exactly once.
  explicit ThemedPalette(const QPalette& palette) : saved_(QApplication::palette()) {
    QApplication::setPalette(palette);
  }
  ~ThemedPalette() { QApplication::setPalette(saved_); }
  ThemedPalette(const ThemedPalette&) = delete;
  ThemedPalette& operator=(const ThemedPalette&) = delete;

 private:
  QPalette saved_;
};

// A light theme: light grey window, white base with black text, and a blue highlight under white
// text.
QPalette LightPalette() {
  QPalette p(QColor(239, 239, 239));
  p.setColor(QPalette::Base, Qt::white);
  p.setColor(QPalette::Text, Qt::black);
  p.setColor(QPalette::Highlight, QColor(48, 140, 198));
  p.setColor(QPalette::HighlightedText, Qt::white);
  return p;
}

// A dark theme: near-black base with light text, and a blue highlight under black text.
QPalette DarkPalette() {
  QPalette p(QColor(53, 53, 53));
  p.setColor(QPalette::Window, QColor(53, 53, 53));
  p.setColor(QPalette::WindowText, Qt::white);
  p.setColor(QPalette::Base, QColor(42, 42, 42));
  p.setColor(QPalette::Text, QColor(230, 230, 230));
  p.setColor(QPalette::Highlight, QColor(42, 130, 218));
  p.setColor(QPalette::HighlightedText, Qt::black);
  return p;
}

// The contrast of the text drawn in `row` against the row's own background:
// the background is read at the row's right end, the text colour is the
// text pixel that stands out most from it.
double DrawnContrast(const QImage& shot, const QRect& row) {
  // The sample two pixels in from the right edge, at mid-height, is taken as text-free. The scan
  // covers x from left + 20 to left + 119, past the face, and starts at 1, the lowest possible
  // ratio, so a row with no text pixels yields 1.
  const QColor background = shot.pixelColor(row.right() - 2, row.center().y());
  double best = 1;
  for (int y = row.top(); y <= row.bottom(); ++y)
    for (int x = row.left() + 20; x < row.left() + 120; ++x) best = std::max(best, widgets::ContrastRatio(shot.pixelColor(x, y), background));
  return best;
}

// For each theme, the plain row's background must be the palette's Base, and both the plain row
// and the selected row must contain some text pixel with a contrast of at least 4.5 against the
// row's own background.
TEST(ImageListBoxTest, TextReadsOnTheThemesBackgroundLightOrDark) {
  const std::pair<const char*, QPalette> themes[] = {{"light", LightPalette()}, {"dark", DarkPalette()}};
  for (const auto& [name, palette] : themes) {
    // The palette has to be in place before the widgets are created; the guard restores the
    // original at the end of every iteration.
    ThemedPalette themed(palette);
    QWidget w;
    auto* box = new ImageListBox(&w);
    box->setGeometry(0, 0, 280, 100);
    box->SetImages(pictures::StateFaces());
    box->SetItems({"/Music/MMMM/WWWW.mp3|0", "/Music/MMMM/HHHH.mp3|1"});
    box->SetItemIndex(1);
    w.show();
    const QImage shot = box->viewport()->grab().toImage();
    const QRect plain = box->visualRect(box->model()->index(0, 0));
    const QRect selected = box->visualRect(box->model()->index(1, 0));
    EXPECT_EQ(shot.pixelColor(plain.right() - 2, plain.center().y()), palette.color(QPalette::Base)) << name;
    EXPECT_GE(DrawnContrast(shot, plain), 4.5) << name;
    EXPECT_GE(DrawnContrast(shot, selected), 4.5) << name << " (selected)";
  }
}

// Items 1, 2 and 4 carry a 120-character folder name that cannot fit in 280 pixels, while items 0
// and 3 are short. Items 1 and 3 also carry a note set as a tooltip.
TEST(ImageListBoxTest, LongTextsAreElidedInTheMiddleAndShownWholeOnHover) {
  QWidget w;
  auto* box = new ImageListBox(&w);
  box->setGeometry(0, 0, 280, 100);
  const std::string folder = "/" + std::string(120, 'w') + "/";
  box->SetItems({"/short.mp3|0", folder + "end.mp3|3", folder + "fin.mp3|0", "/failed.mp3|3",
                 folder + "<i>x</i>.mp3|0"});
  box->SetItemToolTip(1, "the disk is full");
  box->SetItemToolTip(3, "no longer there");
  w.show();
  // Lets the pending layout and scroll-bar updates run before their ranges are read.
  QApplication::processEvents();
  // No sideways scrolling: the rows are as wide as the list.
  EXPECT_EQ(box->horizontalScrollBar()->maximum(), 0);
  // The shown tooltip is the full text when the text is cut, then a newline and the note when
  // there is one. An item that fits and has no note shows nothing.
  EXPECT_EQ(box->ShownToolTip(0), "");
  EXPECT_EQ(box->ShownToolTip(1), QString::fromStdString(folder + "end.mp3") + "\nthe disk is full");
  EXPECT_EQ(box->ShownToolTip(2), QString::fromStdString(folder + "fin.mp3"));
  EXPECT_EQ(box->ShownToolTip(3), "no longer there");  // the name is there to read
  // Elided in the middle: the two long rows start alike and end differently.
  const QImage shot = box->viewport()->grab().toImage();
  // Reports whether rows 1 and 2 differ anywhere in columns [from, to). The two texts share the
  // long folder prefix and differ only in their last name, "end" against "fin", so their shown
  // starts agree and their shown ends do not.
  const auto differ = [&](int from, int to) {
    const int a = box->visualRect(box->model()->index(1, 0)).top();
    const int b = box->visualRect(box->model()->index(2, 0)).top();
    for (int y = 0; y < ImageListBox::kItemHeight; ++y)
      for (int x = from; x < to; ++x)
        if (shot.pixel(x, a + y) != shot.pixel(x, b + y)) return true;
    return false;
  };
  const int width = box->viewport()->width();
  // The left third is identical and the right half differs, so the cut text keeps both its start
  // and its end, which means the cut falls in the middle.
  EXPECT_FALSE(differ(20, width / 3));
  EXPECT_TRUE(differ(width / 2, width));
  // The pointer resting on an item shows it; a name that looks like markup
  // reads as it is written.
  const auto hover = [&](int row) {
    const QPoint at = box->visualRect(box->model()->index(row, 0)).center();
    QHelpEvent help(QEvent::ToolTip, at, box->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(box->viewport(), &help);
    const QString text = QToolTip::text();
    QToolTip::hideText();
    return text;
  };
  EXPECT_EQ(hover(1), box->ShownToolTip(1));
  // The name reaches the tooltip with '<' and '>' written as entities, so a name that looks like
  // markup is not taken for markup.
  EXPECT_TRUE(hover(4).contains("&lt;i&gt;x&lt;/i&gt;.mp3")) << hover(4).toStdString();
}

// Each row's accessible name is its text, ", ", and the state word for its digit (0 pending, 1
// written, 2 skipped, 3 failed). When the row has a note, ": note" follows. The description is the
// same without the text.
TEST(ImageListBoxTest, ItemsTellTheirStateToAssistiveTechnology) {
  QWidget w;
  auto* box = new ImageListBox(&w);
  box->setGeometry(0, 0, 280, 100);
  box->SetImages(pictures::StateFaces());
  box->SetItems({"/a.mp3|0", "/b.mp3|1", "/c.mp3|2", "/d.mp3|3", "/e.mp3|0"});
  box->SetItemToolTip(3, "the disk is full");
  box->SetItemToolTip(4, "changed since the last run: left as it is");
  w.show();
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(box);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->role(), QAccessible::List);
  ASSERT_EQ(list->childCount(), 5);
  const std::pair<const char*, const char*> expected[] = {
      {"/a.mp3, pending", "pending"},
      {"/b.mp3, written", "written"},
      {"/c.mp3, skipped", "skipped"},
      {"/d.mp3, failed: the disk is full", "failed: the disk is full"},
      {"/e.mp3, pending: changed since the last run: left as it is",
       "pending: changed since the last run: left as it is"},
  };
  for (int i = 0; i < 5; ++i) {
    QAccessibleInterface* item = list->child(i);
    ASSERT_NE(item, nullptr) << i;
    EXPECT_EQ(item->role(), QAccessible::ListItem) << i;
    EXPECT_EQ(item->text(QAccessible::Name).toStdString(), expected[i].first);
    EXPECT_EQ(item->text(QAccessible::Description).toStdString(), expected[i].second);
  }
  // A change of state reaches the same interfaces.
  box->SetItem(0, "/a.mp3|1");
  // The interface fetched before the change reports the new state, so a screen reader does not
  // need to requery the list.
  EXPECT_EQ(list->child(0)->text(QAccessible::Name).toStdString(), "/a.mp3, written");
}

// Counts the view's layouts of all its rows.
class CountingListBox : public ImageListBox {
 public:
  using ImageListBox::ImageListBox;
  // Counts each full layout of all rows before handing it on to the base view.
  void doItemsLayout() override {
    ++layouts;
    ImageListBox::doItemsLayout();
  }
  int layouts = 0;
};

// Changes to single rows, including the selection, the state digit and the tooltip, must never
// trigger a full layout of 5000 rows, while each selected row still has to be scrolled into view.
TEST(ImageListBoxTest, ChangingOneItemDoesNotLayTheWholeListOutAgain) {
  QWidget w;
  auto* box = new CountingListBox(&w);
  box->setGeometry(0, 0, 280, 306);
  box->SetImages(pictures::StateFaces());
  constexpr int kItems = 5000;
  // The generator gives each item's text from its index, and the third argument, "|0", is appended
  // to every item.
  box->SetItems(kItems, [](std::size_t i) { return i % 2 ? std::string_view("/m/odd.mp3") : "/m/even.mp3"; }, "|0");
  w.show();
  QApplication::processEvents();
  // What a run does to each file, the way it pumps events in between.
  box->layouts = 0;
  for (int i = 0; i < kItems; i += 97) {
    box->SetItemIndex(i);
    QApplication::processEvents();
    // Drops the trailing state digit and appends a new one: "1" when i is not a multiple of 3 and
    // "3" when it is. Row 0 becomes failed with a note, for example, and row 97 becomes written
    // with its note cleared by the null QString.
    box->SetItem(i, box->Item(i).substr(0, box->Item(i).size() - 1) + (i % 3 ? "1" : "3"));
    box->SetItemToolTip(i, i % 3 ? QString() : QString("the disk is full"));
    QApplication::processEvents();
    EXPECT_TRUE(box->viewport()->rect().contains(box->visualRect(box->model()->index(i, 0)))) << i;
    EXPECT_EQ(box->ItemIndex(), i);
  }
  EXPECT_EQ(box->layouts, 0);
  // Replacing every item at once is one layout.
  box->SetItems(kItems, [](std::size_t) { return std::string_view("/m/x.mp3"); }, "|0");
  QApplication::processEvents();
  EXPECT_EQ(box->layouts, 1);
}

TEST(ImageListBoxTest, PackedItemsSurviveReplacementsOfAnyLength) {
  // The list against a plain vector of strings, through replacements that
  // keep, grow and shrink items (so that the packed bytes are reclaimed
  // several times), with the search used along the way.
  ImageListBox box;
  // The plain vector of strings is the reference that every list operation is compared against.
  std::vector<std::string> mirror;
  for (int i = 0; i < 200; ++i) mirror.push_back("/m/" + std::to_string(i) + ".mp3|0");
  box.SetItems(mirror);
  EXPECT_EQ(box.FindExact("/M/7.MP3|0"), 7);
  std::mt19937 random(11);
  for (int step = 0; step < 3000; ++step) {
    // The seed of 11 makes the 3000 steps repeat exactly from run to run.
    const int row = static_cast<int>(random() % mirror.size());
    std::string item;
    switch (random() % 4) {
      case 0:  // the state digit only
        item = mirror[static_cast<std::size_t>(row)];
        // Swaps the state digit for a random one from '0' to '3' and keeps the length; the other
        // branches grow or shrink the item.
        item.back() = static_cast<char>('0' + random() % 4);
        break;
      case 1:
        // Between 0 and 299 'x's, so the item's length jumps around from step to step.
        item = "/m/" + std::string(random() % 300, 'x') + "|1";
        break;
      case 2:
        item = "/m/" + std::to_string(random() % 50) + ".mp3|2";
        break;
      default:
        // The explicit length 5 keeps the NUL and 0xFF bytes inside the prefix; the row number
        // makes the item unique.
        item = std::string("/M/\0\xFF", 5) + std::to_string(row) + "|0";
        break;
    }
    box.SetItem(row, item);
    mirror[static_cast<std::size_t>(row)] = item;
    // Every 100 steps, FindExact must agree with the first case-insensitive match in the mirror,
    // found here with find_if.
    if (step % 100 == 0) {
      const std::string& probe = mirror[random() % mirror.size()];
      const auto first = std::find_if(mirror.begin(), mirror.end(),
                                      [&](const std::string& m) { return widgets::EqualsIgnoringCase(m, probe); });
      EXPECT_EQ(box.FindExact(probe), first - mirror.begin()) << step;
    }
  }
  ASSERT_EQ(box.Count(), 200);
  // After every replacement, the list holds the mirror's items byte for byte.
  for (int i = 0; i < 200; ++i) EXPECT_EQ(box.Item(i), mirror[static_cast<std::size_t>(i)]) << i;
  box.AddItem("/m/last.mp3|0");
  // An item appended after all the replacements is still found, case aside, at index 200.
  EXPECT_EQ(box.FindExact("/M/LAST.mp3|0"), 200);
}

TEST(TextEditTest, TextCrossesAsUtf8) {
  TextEdit edit;
  // Every character from U+0020 to U+00FF, then other scripts and an emoji
  // outside the 16-bit range: program text out, the same text back.
  std::string all;
  // Characters below 0x80 become one byte each. The rest become two: 0xC0 | (c >> 6), then 0x80 |
  // (c & 0x3F). For 0xE9 that gives 0xC3, 0xA9.
  for (int c = 0x20; c <= 0xFF; ++c) {
    if (c < 0x80) {
      all.push_back(static_cast<char>(c));
    } else {
      all.push_back(static_cast<char>(0xC0 | (c >> 6)));
      all.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  all += "\xE2\x82\xAC \xD0\x9C\xD1\x83\xD0\xBC\xD0\xB8\xD0\xB9 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xF0\x9F\x8E\xB5";
  edit.SetText(all);
  EXPECT_EQ(edit.Text(), all);
  // The literal is split so that the 'a' is not read as a further hex digit of \x87.
  edit.SetText("\xC3\x87" "a");
  EXPECT_EQ(edit.text(), QString::fromUtf16(u"\u00C7a"));
  // Qt's own setText supplies a QString, and Text() has to return the matching UTF-8 bytes.
  edit.setText(QString::fromUtf16(u"\u20AC \u041C \u65E5 \U0001F3B5"));  // all outside Latin-1
  EXPECT_EQ(edit.Text(), "\xE2\x82\xAC \xD0\x9C \xE6\x97\xA5 \xF0\x9F\x8E\xB5");
}

// Captions, list entries and panel captions are program text in UTF-8 too.
TEST(TextEditTest, CaptionsAndListEntriesCrossAsUtf8) {
  const std::string cyrillic = "\xD0\x9C\xD1\x83\xD0\xBC\xD0\xB8\xD0\xB9";
  const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";
  const QString cyrillic_shown = QString::fromUtf16(u"\u041C\u0443\u043C\u0438\u0439");
  const QString japanese_shown = QString::fromUtf16(u"\u65E5\u672C\u8A9E");
  Panel panel;
  panel.SetCaption(cyrillic);
  EXPECT_EQ(panel.Caption(), cyrillic);
  ChoiceList list;
  list.SetItems({"Rock", japanese, cyrillic});
  // SetItems sorts these too: the expected order is "Rock", then the Cyrillic entry, then the
  // Japanese one.
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"Rock", cyrillic, japanese}));
  list.SelectText(japanese);
  EXPECT_EQ(list.SelectedText(), japanese);
  EXPECT_EQ(list.currentText(), japanese_shown);
  RadioGroup group;
  group.SetItems({cyrillic, japanese});
  const QList<QRadioButton*> buttons = group.findChildren<QRadioButton*>();
  ASSERT_EQ(buttons.size(), 2);
  // findChildren gives no fixed order, so either button may carry the first entry.
  EXPECT_TRUE(buttons[0]->text() == cyrillic_shown || buttons[1]->text() == cyrillic_shown);
}

// Value is 0 whenever the text is not a plain optionally negative decimal that fits in int32. That
// covers an empty text, letters, a lone '-', a leading space, and 2147483648, one past the
// maximum. Leading zeros are allowed, and Text always returns the text exactly as set.
TEST(IntegerEditTest, ValueIsZeroWhenEmptyOrInvalid) {
  const std::pair<const char*, int32_t> cases[] = {
      {"", 0},           {"2009", 2009}, {"-12", -12},        {"0999", 999}, {"abc", 0},
      {"12a", 0},        {"-", 0},       {"2147483647", 2147483647}, {"2147483648", 0}, {" 5", 0}};
  for (const auto& [text, value] : cases) {
    IntegerEdit edit;
    edit.SetText(text);
    EXPECT_EQ(edit.Value(), value) << text;
    EXPECT_EQ(edit.Text(), text);
  }
}

TEST(IntegerEditTest, TypingTakesDigitsAndOneLeadingMinusOnly) {
  QWidget w;
  auto* edit = new IntegerEdit(&w);
  w.show();
  // Typed characters are filtered. The letter, the second '-' and the '.' are dropped, so
  // "-1a9-8.4" ends up as "-1984".
  QTest::keyClicks(edit, "-1a9-8.4");
  EXPECT_EQ(edit->Text(), "-1984");
  EXPECT_EQ(edit->Value(), -1984);
}

TEST(BrowseEditTest, PickerStartsAtThePathAndBrowseFiresForAConfirmedFolderOnly) {
  QWidget w;
  auto* edit = new BrowseEdit(&w);
  edit->setGeometry(0, 0, 224, 21);
  std::vector<std::string> starts;
  // The picker's answers in call order: first a cancel (nullopt), then a confirmed folder whose
  // bytes are not valid UTF-8.
  std::vector<std::optional<std::string>> answers = {std::nullopt, std::string("/chosen/\xFF")};
  // The injected picker stands in for a folder dialog. It records the start path it is given and
  // hands back the next queued answer.
  edit->SetPicker([&](const std::string& start) {
    starts.push_back(start);
    auto a = answers.front();
    answers.erase(answers.begin());
    return a;
  });
  w.show();
  EXPECT_EQ(edit->Button()->width(), BrowseEdit::kButtonWidth);
  QSignalSpy spy(edit, &BrowseEdit::browsed);
  const std::string start("/m\xE9/x");  // not valid UTF-8: kept as bytes
  edit->SetPath(start);
  QTest::mouseClick(edit->Button(), Qt::LeftButton);  // cancelled
  EXPECT_EQ(spy.count(), 0);
  // A cancelled pick leaves the path as it was, so the second pick starts from the same place.
  EXPECT_EQ(edit->Path(), start);
  QTest::mouseClick(edit->Button(), Qt::LeftButton);
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(edit->Path(), "/chosen/\xFF");
  // Both calls to the picker were given the path set before them.
  EXPECT_EQ(starts, (std::vector<std::string>{start, start}));
  // Typing replaces the path and starts nothing; Enter takes it.
  edit->Field()->clear();
  QTest::keyClicks(edit->Field(), "/typed");
  EXPECT_EQ(edit->Path(), "/typed");
  EXPECT_EQ(spy.count(), 1);
  // Return takes the typed path and raises browsed.
  QTest::keyClick(edit->Field(), Qt::Key_Return);
  EXPECT_EQ(spy.count(), 2);
  edit->Field()->clear();
  QTest::keyClicks(edit->Field(), "x");
  QTest::keyClick(edit->Field(), Qt::Key_Backspace);
  QTest::keyClick(edit->Field(), Qt::Key_Enter);  // an empty field names no folder
  EXPECT_EQ(spy.count(), 2);
}

// Percent is position × 100 / max, truncated and clamped to 0..100. max 0 gives 0, 1/3 gives 33,
// 1/200 gives 0, and 20/10 gives 100. The last case expects 99, which requires the arithmetic not
// to wrap, since 100 × 1999999999 exceeds the int range.
TEST(ProgressBarTest, PercentOfTheMaximum) {
  struct Case {
    int max, position, percent;
  };
  for (const Case& c : {Case{0, 0, 0}, Case{0, 5, 0}, Case{3, 1, 33}, Case{3, 3, 100}, Case{200, 1, 0},
                        Case{10, 20, 100}, Case{10, -1, 0}, Case{2000000000, 1999999999, 99}}) {
    PercentProgressBar bar;
    bar.SetMax(c.max);
    bar.SetPosition(c.position);
    EXPECT_EQ(bar.Percent(), c.percent) << c.max << " " << c.position;
  }
}

// Counts the bar's paints.
class CountingProgressBar : public PercentProgressBar {
 public:
  using PercentProgressBar::PercentProgressBar;
  int paints = 0;

 protected:
  // Counts each paint before passing it on to the bar.
  void paintEvent(QPaintEvent* event) override {
    ++paints;
    PercentProgressBar::paintEvent(event);
  }
};

// Sets 100000 positions one by one. Redrawing each time would mean 100000 paints; the expected
// count is bounded by the number of percent steps plus the bar's width in pixels.
TEST(ProgressBarTest, ARunOfManyFilesRepaintsOnlyWhenTheBarChanges) {
  QWidget w;
  auto* bar = new CountingProgressBar(&w);
  bar->setGeometry(0, 0, 200, 20);
  w.show();
  QApplication::processEvents();
  constexpr int kFiles = 100000;
  bar->SetMax(kFiles);
  bar->SetPosition(0);
  // The reset leaves out the paints caused by showing the window and by setting up the bar.
  bar->paints = 0;
  for (int k = 1; k <= kFiles; ++k) {
    const int before = bar->paints;
    bar->SetPosition(k);
    // The step to 50 % is drawn before SetPosition returns.
    if (k == kFiles / 2) {
      // The paint for this step is counted before SetPosition returns, so it is drawn at once
      // rather than queued for later.
      EXPECT_EQ(bar->paints, before + 1);
    }
  }
  // At most once per percent and once per pixel of the bar, not per file.
  EXPECT_GE(bar->paints, 100);
  // The bar is 200 pixels wide, so at most 300 paints.
  EXPECT_LE(bar->paints, 100 + bar->width());
  EXPECT_EQ(bar->Percent(), 100);
}

TEST(LinkLabelTest, ClickHandsTheAddressToTheOpener) {
  QWidget w;
  auto* link = new LinkLabel("site", "https://quillon.invalid", &w);
  std::vector<QString> opened;
  // The opener is injected in place of a browser and receives the address.
  link->SetOpener([&](const QString& url) { opened.push_back(url); });
  w.show();
  QTest::mouseClick(link, Qt::LeftButton);
  // Only the left button opens the address; the right click must add nothing.
  QTest::mouseClick(link, Qt::RightButton);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "https://quillon.invalid");
  EXPECT_TRUE(link->font().underline());
}

// SetCell takes the column first (SetCell(2, 1) lands at model row 1, column 2). A column outside
// the grid is ignored and reads back empty.
TEST(StringGridTest, CellsHoldBytesAndRegrownRowsAreEmpty) {
  StringGrid grid;
  grid.SetColCount(4);
  grid.SetRowCount(5);
  grid.SetFixedRows(1);
  grid.SetColWidth(3, 589);
  const std::string flags("\0\0", 2);
  grid.SetCell(2, 1, flags);
  grid.SetCell(3, 4, "x");
  grid.SetCell(9, 1, "ignored");
  EXPECT_EQ(grid.Cell(2, 1), flags);
  EXPECT_EQ(grid.Cell(9, 1), "");
  // Each NUL byte is shown as U+2400, so a cell of two NULs reads as two such characters.
  EXPECT_EQ(grid.model()->data(grid.model()->index(1, 2)).toString(), QString(2, QChar(0x2400)));
  grid.SetRowCount(2);
  // Shrinking to 2 rows and growing back to 5 clears row 4, while row 1, which was kept, still
  // holds its bytes.
  grid.SetRowCount(5);
  EXPECT_EQ(grid.Cell(3, 4), "");
  EXPECT_EQ(grid.Cell(2, 1), flags);
  EXPECT_EQ(grid.columnWidth(3), 589);  // row changes keep the widths
  // Row 0 is the fixed header row and cannot be selected.
  EXPECT_FALSE(grid.model()->flags(grid.model()->index(0, 0)) & Qt::ItemIsSelectable);
}

TEST(StringGridTest, ControlBytesAreDrawnVisiblyAndLongCellsAreCut) {
  StringGrid grid;
  grid.SetColCount(1);
  grid.SetRowCount(1);
  const struct {
    std::string bytes;
    QString shown;
  } cases[] = {
      {std::string("\0eng\0x", 6), QString::fromUtf16(u"\u2400eng\u2400x")},
      {"a\tb\rc", QString::fromUtf16(u"a\u2409b\u240Dc")},
      {"two\nlines", "two\nlines"},
      {"\x1F\x7F", QString::fromUtf16(u"\u241F\u2421")},
      {"\x80\x9F", "\\x80\\x9F"},
      // Bytes that are no UTF-8 are drawn as their Latin-1 characters.
      {"\xA0\xB7\xE9\xFF", QString::fromUtf16(u"\u00A0\u00B7\u00E9\u00FF")},
      {"Caf\xE9", QString::fromUtf16(u"Caf\u00E9")},
      // Well-formed UTF-8 is drawn as its characters: a UTF-8 text frame.
      {"\x03" "Caf\xC3\xA9 \xD0\x9C\xD1\x83 \xE6\x97\xA5 \xF0\x9F\x8E\xB5",
       QString::fromUtf16(u"\u2403Caf\u00E9 \u041C\u0443 \u65E5 \U0001F3B5")},
      // A UTF-16 text frame: encoding byte, byte-order mark, then units.
      {std::string("\x01\xFF\xFE" "A\0", 5), QString::fromUtf16(u"\u2401\u00FF\u00FEA\u2400")},
      // Broken sequences fall back to bytes; the UTF-8 form of a C1 control
      // stays visible as bytes.
      {"\xE6\x97" "x\xC3", QString::fromUtf16(u"\u00E6\\x97x\u00C3")},
      {"\xC2\x85", QString::fromUtf16(u"\u00C2\\x85")},
      {"\xED\xA0\x80", QString::fromUtf16(u"\u00ED\u00A0\\x80")},
  };
  // Control bytes below 0x20 are shown as U+2400 plus the byte, with 0x7F as U+2421 and newline
  // kept as it is. Bytes 0x80–0x9F become \xNN escapes, and other bytes outside valid UTF-8 are
  // shown as Latin-1. Where a literal is split, the split keeps a following hex letter such as 'C'
  // or 'A' out of the escape.
  for (const auto& c : cases) {
    grid.SetCell(0, 0, c.bytes);
    EXPECT_EQ(grid.model()->data(grid.model()->index(0, 0)).toString(), c.shown) << c.bytes;
  }
  // A 5 MB picture: the cell keeps every byte, the grid draws its start.
  std::string picture(5 * 1024 * 1024, 'p');
  picture[0] = '\0';
  grid.SetCell(0, 0, picture);
  EXPECT_EQ(grid.Cell(0, 0), picture);
  const QString shown = grid.model()->data(grid.model()->index(0, 0)).toString();
  ASSERT_EQ(shown.size(), static_cast<qsizetype>(StringGrid::kShownBytes) + 1);
  EXPECT_EQ(shown.front(), QChar(0x2400));
  EXPECT_EQ(shown.back(), QChar(0x2026));
  EXPECT_EQ(shown.at(1), QChar('p'));
  // Any bytes at all draw as visible characters, never as a lone surrogate.
  std::mt19937 random(9);
  for (int round = 0; round < 200; ++round) {
    std::string bytes(random() % 300, '\0');
    for (char& b : bytes) b = static_cast<char>(random() % 256);
    grid.SetCell(0, 0, bytes);
    const QString drawn = grid.model()->data(grid.model()->index(0, 0)).toString();
    for (qsizetype i = 0; i < drawn.size(); ++i) {
      const QChar ch = drawn.at(i);
      ASSERT_TRUE(ch == QChar('\n') || (ch.unicode() >= 0x20 && (ch.unicode() < 0x7F || ch.unicode() > 0x9F)))
          << round << " " << static_cast<int>(ch.unicode());
      if (ch.isHighSurrogate()) ASSERT_TRUE(i + 1 < drawn.size() && drawn.at(++i).isLowSurrogate()) << round;
      else ASSERT_FALSE(ch.isLowSurrogate()) << round;
    }
  }
  // A character standing across the limit is left out, never half drawn.
  std::string text(StringGrid::kShownBytes - 1, 'a');
  text += "\xE6\x97\xA5";
  grid.SetCell(0, 0, text);
  const QString cut = grid.model()->data(grid.model()->index(0, 0)).toString();
  EXPECT_EQ(cut, QString(static_cast<qsizetype>(StringGrid::kShownBytes) - 1, QChar('a')) + QChar(0x2026));
}

// The first three faces are 16 × 16 filled circles with transparent corners, a black eye at (5, 5)
// and a black outline top at (8, 1). Image(4) is past the four faces and gives a null pixmap.
TEST(PicturesTest, FacesAreFilledCirclesOnTransparency) {
  const ImageList faces = pictures::StateFaces();
  ASSERT_EQ(faces.Count(), 4);
  const QColor fills[] = {pictures::kPendingFace, pictures::kWrittenFace, pictures::kSkippedFace};
  for (int i = 0; i < 3; ++i) {
    const QImage face = faces.Image(i).toImage();
    ASSERT_EQ(face.size(), QSize(16, 16));
    EXPECT_EQ(face.pixelColor(8, 8), fills[i]) << i;
    EXPECT_EQ(face.pixelColor(3, 8), fills[i]) << i;
    for (const QPoint corner : {QPoint(0, 0), QPoint(15, 0), QPoint(0, 15), QPoint(15, 15)})
      EXPECT_EQ(face.pixelColor(corner).alpha(), 0) << i;
    EXPECT_EQ(face.pixelColor(5, 5), QColor(Qt::black)) << "eye " << i;
    EXPECT_EQ(face.pixelColor(8, 1), QColor(Qt::black)) << "outline " << i;
  }
  // Frowning: the mouth's corners hang lower than its middle; smiling: higher.
  const QImage frown = faces.Image(0).toImage(), smile = faces.Image(1).toImage();
  // Frown: black at (4, 12), a corner, and at (7, 10), the middle, so the corners sit lower. The
  // smile reverses this at rows 9 and 11.
  EXPECT_EQ(frown.pixelColor(4, 12), QColor(Qt::black));
  EXPECT_EQ(frown.pixelColor(7, 10), QColor(Qt::black));
  EXPECT_EQ(smile.pixelColor(4, 9), QColor(Qt::black));
  EXPECT_EQ(smile.pixelColor(7, 11), QColor(Qt::black));
  // Failed: a triangle, not a circle. Narrow at the top, wide at the base,
  // empty where the round faces are filled, with a black "!".
  const QImage failed = faces.Image(3).toImage();
  ASSERT_EQ(failed.size(), QSize(16, 16));
  // The triangle is empty at (3, 8) and (5, 2), where a circle would be filled; its fill shows
  // near the base.
  EXPECT_EQ(failed.pixelColor(3, 8).alpha(), 0);
  EXPECT_EQ(failed.pixelColor(5, 2).alpha(), 0);
  EXPECT_EQ(failed.pixelColor(8, 1), QColor(Qt::black));
  EXPECT_EQ(failed.pixelColor(4, 12), pictures::kFailedFace);
  EXPECT_EQ(failed.pixelColor(11, 12), pictures::kFailedFace);
  EXPECT_EQ(failed.pixelColor(1, 14), QColor(Qt::black));
  EXPECT_EQ(failed.pixelColor(8, 7), QColor(Qt::black));   // the bar
  EXPECT_EQ(failed.pixelColor(8, 10), pictures::kFailedFace);
  EXPECT_EQ(failed.pixelColor(7, 12), QColor(Qt::black));  // the dot
  EXPECT_TRUE(faces.Image(4).isNull());
}

TEST(PicturesTest, FacesAreDrawnAtTheResolutionOfTheScreen) {
  const ImageList faces = pictures::StateFaces();
  const QColor fills[] = {pictures::kPendingFace, pictures::kWrittenFace, pictures::kSkippedFace,
                          pictures::kFailedFace};
  // Image(i, ratio) is qRound(16 × ratio) pixels square, 24 at 1.5 and 32 at 2.0, and carries the
  // ratio as its device pixel ratio.
  for (const qreal ratio : {1.5, 2.0}) {
    for (int i = 0; i < 4; ++i) {
      const QPixmap face = faces.Image(i, ratio);
      const int side = qRound(16 * ratio);
      ASSERT_EQ(face.size(), QSize(side, side)) << i << " at " << ratio;
      EXPECT_EQ(face.devicePixelRatio(), ratio);
      const QImage image = face.toImage();
      // Inside the face, clear of its outline, eyes and mouth: its colour.
      const QPointF inside = i < 3 ? QPointF(3.2, 8.2) : QPointF(4.6, 12.6);
      EXPECT_EQ(image.pixelColor(static_cast<int>(inside.x() * ratio), static_cast<int>(inside.y() * ratio)).rgb(),
                fills[i].rgb())
          << i << " at " << ratio;
      EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
      if (ratio != 2.0) continue;
      // Not the small face blown up: blown up, every aligned 2x2 block would
      // be one colour.
      int mixed = 0;
      // Counts 2 × 2 blocks whose four pixels are not all one colour; more than 20 of the 256
      // blocks must be mixed.
      for (int y = 0; y < side; y += 2)
        for (int x = 0; x < side; x += 2) {
          const QRgb c = image.pixel(x, y);
          if (image.pixel(x + 1, y) != c || image.pixel(x, y + 1) != c || image.pixel(x + 1, y + 1) != c) ++mixed;
        }
      EXPECT_GT(mixed, 20) << i;
    }
  }
  // The list paints the face drawn for the ratio of the device it paints on.
  ImageListBox box;
  box.resize(280, 100);
  box.SetImages(faces);
  box.SetItems({"/a.mp3|3"});
  QStyleOptionViewItem option;
  option.initFrom(box.viewport());
  option.rect = QRect(0, 0, 280, ImageListBox::kItemHeight);
  option.state |= QStyle::State_Enabled;
  // A 560-pixel-wide image at ratio 2 is 280 logical pixels wide, as wide as the row. The delegate
  // is painted straight into it, so the face has to come from the 2.0 drawing.
  QImage row(560, 2 * ImageListBox::kItemHeight, QImage::Format_ARGB32);
  row.setDevicePixelRatio(2);
  row.fill(Qt::white);
  {
    QPainter p(&row);
    box.itemDelegate()->paint(&p, option, box.model()->index(0, 0));
  }
  QImage expected(row.size(), QImage::Format_ARGB32);
  expected.setDevicePixelRatio(2);
  expected.fill(Qt::white);
  {
    QPainter p(&expected);
    // The reference face is drawn at logical (1, 0), the left margin used by the list.
    p.drawPixmap(QPoint(1, 0), faces.Image(3, 2.0));
  }
  // 34 × 32 device pixels cover the face at 32 pixels plus its 2-pixel offset.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 34; ++x) ASSERT_EQ(row.pixel(x, y), expected.pixel(x, y)) << x << "," << y;
}

TEST(PicturesTest, ButtonAndHintPicturesHaveTheirSizesAndColours) {
  EXPECT_EQ(pictures::WasteBin().size(), QSize(24, 24));
  EXPECT_EQ(pictures::Tick().size(), QSize(32, 32));
  EXPECT_EQ(pictures::Cross().size(), QSize(32, 32));
  const QImage hint = pictures::DropHint().toImage();
  ASSERT_EQ(hint.size(), QSize(170, 106));
  // The hint's arrow at (85, 20) is red and low in green, its corner is transparent, and the band
  // at (85, 98) has equal red and green.
  const QColor arrow = hint.pixelColor(85, 20);
  EXPECT_GT(arrow.red(), 100);
  EXPECT_LT(arrow.green(), 40);
  EXPECT_EQ(hint.pixelColor(0, 0).alpha(), 0);
  const QColor band = hint.pixelColor(85, 98);
  EXPECT_EQ(band.red(), band.green());
  const QImage tick = pictures::Tick().toImage();
  EXPECT_GT(tick.pixelColor(13, 25).green(), tick.pixelColor(13, 25).red());
  const QImage cross = pictures::Cross().toImage();
  EXPECT_GT(cross.pixelColor(16, 16).red(), cross.pixelColor(16, 16).green());
}

TEST(WindowPlacementTest, ParsesFourIntegers) {
  // Exactly four comma-separated integers. Spaces around them and negative values are accepted;
  // three or five fields, a non-number, an empty text and an empty field are rejected.
  const std::pair<const char*, bool> cases[] = {{"1,2,3,4", true},   {" -1 , 2,3 ,4 ", true}, {"1,2,3", false},
                                                {"1,2,3,4,5", false}, {"1,2,x,4", false},     {"", false},
                                                {"1,,3,4", false}};
  for (const auto& [text, ok] : cases) EXPECT_EQ(WindowPlacement::ParseRect(text).has_value(), ok) << text;
  const auto r = WindowPlacement::ParseRect(" -1 , 2,3 ,4 ");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->left, -1);
  // The fields read in order from left to bottom, so the fourth value is bottom.
  EXPECT_EQ(r->bottom, 4);
}

TEST(WindowPlacementTest, SaveThenRestoreMovesTheWindowBack) {
  test_support::TempDir dir;
  WindowPlacement store;
  store.SetIniFileName(dir.Path("datas.ini"));
  store.SetSection("F_Main");
  std::vector<QString> errors;
  store.SetErrorReporter([&](const QString& m) { errors.push_back(m); });
  QWidget window;
  window.resize(100, 80);
  window.move(30, 40);
  // Save writes into section F_Main, including the 96 pixels per inch and the MinMaxPos value
  // "-1,-1,-1,-1" checked below.
  ASSERT_TRUE(store.Save(window, 96));
  const platform::IniFile ini(dir.Path("datas.ini"));
  EXPECT_EQ(ini.ReadValue("F_Main", "PixelsPerInch").value_or(""), "96");
  EXPECT_EQ(ini.ReadValue("F_Main", "MinMaxPos").value_or(""), "-1,-1,-1,-1");
  QWidget other;
  // At the same 96 pixels per inch, Restore puts the other window where the saved window's frame
  // began.
  EXPECT_TRUE(store.Restore(other, 96));
  EXPECT_EQ(other.pos(), window.frameGeometry().topLeft());
  QWidget third;
  third.move(5, 5);
  // A different pixels-per-inch value, 120, makes Restore fail. The expected position afterwards
  // is (0, 0), not the (5, 5) the window was moved to.
  EXPECT_FALSE(store.Restore(third, 120));
  EXPECT_EQ(third.pos(), QPoint(0, 0));
  EXPECT_TRUE(errors.empty());

  // The folder does not exist, so Save fails and reports exactly one error through the reporter:
  // the fixed message followed by the path.
  store.SetIniFileName(dir.Path("no/such/folder/datas.ini"));
  EXPECT_FALSE(store.Save(window, 96));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], QString::fromUtf8("Impossible d'écrire dans ") + QString::fromStdString(dir.Path("no/such/folder/datas.ini")));
}

}  // namespace
