// Texts longer than their place, the tag panels' values and the folder
// field's path: cut with "…" where they would be cut anyway, and shown
// whole in the tooltip.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QTest>
#include <QToolTip>

#include "gui_support/mp3_fixtures.h"
#include "gui_support/program_windows.h"
#include "support/tag_fixtures.h"
#include "widgets/browse_edit.h"
#include "widgets/elided_label.h"
#include "widgets/image_list_box.h"
#include "windows/UF_Main.h"

namespace {

using namespace std::string_literals;
using test_support::ProgramWindows;

const QChar kEllipsis(0x2026);

// What a tooltip request over `w` brings up; empty when none comes.
QString ToolTipOf(QWidget* w) {
  QToolTip::hideText();
  (void)QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000);
  const QPoint at = w->rect().center();
  QHelpEvent help(QEvent::ToolTip, at, w->mapToGlobal(at));
  QCoreApplication::sendEvent(w, &help);
  return QToolTip::isVisible() ? QToolTip::text() : QString();
}

class ElisionWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    p_.Create();
    p_.ShowAndActivate();
  }
  ProgramWindows p_;
};

TEST_F(ElisionWindow, TagValuesTooLongForTheirPanelEndInAnEllipsisAndShowWholeInTheTooltip) {
  const std::string longTitle = "A title that goes on and on " + std::string(80, 'x') + " and ends here";
  const std::string song = p_.Dir().WriteFile(
      "Album/song.mp3", test_support::Tag(test_support::Frame("TIT2", "\0"s + longTitle) +
                                          test_support::Frame("TPE1", "\0Short\nTwo lines"s)) +
                            test_support::Audio());
  test_support::DropPaths(F_Main->LBX_File->viewport(), {song});
  ElidedLabel* title = F_Main->LBL_Titre;
  const QString whole = QString::fromStdString("Title : " + longTitle);
  EXPECT_EQ(title->text(), whole);  // the text itself is whole
  ASSERT_TRUE(title->IsElided());
  const QString shown = title->ShownText();
  EXPECT_TRUE(shown.endsWith(kEllipsis)) << shown.toStdString();
  EXPECT_TRUE(whole.startsWith(shown.chopped(1)));
  EXPECT_LE(title->fontMetrics().horizontalAdvance(shown), title->contentsRect().width());
  EXPECT_EQ(ToolTipOf(title), whole);

  // A value that fits: drawn as it is, no tooltip. A line break is drawn
  // as a blank on the one line.
  ElidedLabel* artist = F_Main->LBL_Artist;
  EXPECT_FALSE(artist->IsElided());
  EXPECT_EQ(artist->ShownText(), "Artist : Short Two lines");
  EXPECT_EQ(ToolTipOf(artist), QString());
}

TEST_F(ElisionWindow, ALongFolderPathKeepsItsStartAndEndWhileTheFieldHasNoFocus) {
  BrowseEdit* folder = F_Main->DED_Folder;
  const std::string path = "/music/" + std::string(60, 'p') + "/Artist/The album";
  F_Main->LBX_File->setFocus();
  folder->SetPath(path);
  const QString shown = folder->ShownText();
  ASSERT_TRUE(shown.contains(kEllipsis)) << shown.toStdString();
  EXPECT_TRUE(shown.startsWith("/music/p"));
  EXPECT_TRUE(shown.endsWith("album"));
  EXPECT_EQ(ToolTipOf(folder->Field()), QString::fromStdString(path));
  // The field draws what it shows: its picture differs from the whole
  // path's, which would run past its end.
  const QImage cut = folder->Field()->grab().toImage();

  // With the focus it is the field to edit, the whole path in it.
  folder->Field()->setFocus();
  EXPECT_EQ(folder->ShownText(), QString::fromStdString(path));
  EXPECT_NE(folder->Field()->grab().toImage(), cut);
  EXPECT_EQ(folder->Path(), path);

  // A short path: as it is, no tooltip.
  F_Main->LBX_File->setFocus();
  folder->SetPath("/music/");
  EXPECT_EQ(folder->ShownText(), "/music/");
  EXPECT_EQ(ToolTipOf(folder->Field()), QString());
}

}  // namespace
