// The file list through the main window: drops, the folder field and its
// picker, "clear list", and the list box it all ends in.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTimer>
#include <filesystem>

#include "windows/UF_Main.h"
#include "gui_support/mp3_fixtures.h"
#include "gui_support/program_windows.h"
#include "platform/ini_file.h"
#include "widgets/browse_edit.h"
#include "widgets/image_list_box.h"
#include "widgets/panel.h"
#include "widgets/text_edit.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test_support::DropPaths;
using test_support::FilePaths;
using test_support::ListItems;
using test_support::ProgramWindows;
using Paths = std::vector<std::string>;

// Fixture for the file-list tests: it creates and shows the program windows, and every test starts
// from an empty list, so each expected path list below is the whole list.
class FileListWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The stored folder is empty, so the start-up scan adds nothing.
    p_.Create();
    p_.ShowAndActivate();
    // If the start-up scan had found anything, every later comparison against FilePaths() would be
    // off, so the test stops here instead.
    ASSERT_TRUE(F_Main->Files.empty());
  }

  // Files are empty by default; folder scans list them by their name alone, as the end of the drop
  // test below shows.
  std::string Make(const std::string& relative, const std::string& bytes = "") {
    return p_.Dir().WriteFile(relative, bytes);
  }
  std::string Folder(const std::string& relative) {
    fs::create_directories(p_.Dir().Path(relative));
    return p_.Dir().Path(relative);
  }
  std::string P(const std::string& relative) const { return p_.Dir().Path(relative); }

  ProgramWindows p_;
};

// Files of a folder come before its subfolders, each group sorted without regard to case. So
// ".hidden.mp3" comes first ('.' sorts before letters), then "A.MP3" before "b.mp3", and then the
// folders "aa", "Sub" and "x.mp3". "c.wav" is left out, and nothing under ".secret" appears.
TEST_F(FileListWindow, FolderScanIsDepthFirstSortedIgnoringCaseWithHiddenFilesButNotHiddenFolders) {
  Make("tree/b.mp3");
  Make("tree/A.MP3");
  Make("tree/c.wav");
  Make("tree/.hidden.mp3");
  Make("tree/Sub/d.Mp3");
  Make("tree/Sub/Deeper/e.mp3");
  Make("tree/.secret/f.mp3");
  Make("tree/x.mp3/g.mp3");  // a folder named like an MP3 is searched, not listed
  Make("tree/aa/h.mp3");
  DropPaths(F_Main->LBX_File->viewport(), {P("tree")});
  const std::string t = P("tree/");
  const Paths expected = {t + ".hidden.mp3", t + "A.MP3",         t + "b.mp3",
                          t + "aa/h.mp3",    t + "Sub/d.Mp3",     t + "Sub/Deeper/e.mp3",
                          t + "x.mp3/g.mp3"};
  EXPECT_EQ(FilePaths(), expected);
  Paths items;
  // Each list item is its path, a '|' and its image state; a fresh rebuild gives every item state
  // 0.
  for (const std::string& e : expected) items.push_back(e + "|0");
  EXPECT_EQ(ListItems(), items);
  // The count panel shows the seven files, the hint panel hides once the list holds files, and the
  // first item is selected.
  EXPECT_EQ(F_Main->PNL_Nb_File->Caption(), "7");
  EXPECT_TRUE(F_Main->PNL_Liste->isHidden());
  EXPECT_EQ(F_Main->LBX_File->ItemIndex(), 0);
}

// For "Music/Album/01 Intro.mp3" the entry keeps the name with and without ".mp3", the folder path
// with its trailing slash, and the bare folder name.
TEST_F(FileListWindow, RebuildDerivesTheEntryFields) {
  Make("Music/Album/01 Intro.mp3");
  DropPaths(F_Main->LBX_File->viewport(), {P("Music/Album/01 Intro.mp3")});
  ASSERT_EQ(F_Main->Files.size(), 1u);
  const TListe_File& e = F_Main->Files[0];
  EXPECT_EQ(e.FileNameExt, "01 Intro.mp3");
  EXPECT_EQ(e.FileName, "01 Intro");
  EXPECT_EQ(e.FolderPath, P("Music/Album/"));
  EXPECT_EQ(e.FolderName, "Album");
}

TEST_F(FileListWindow, LinkLoopEndsAndEachFileIsListedOnce) {
  Make("loop/a.mp3");
  Make("loop/Sub/b.mp3");
  // "Sub/back" points back at "loop", so the walk has to stop instead of listing a.mp3 and b.mp3
  // again through the link.
  fs::create_directory_symlink(P("loop"), P("loop/Sub/back"));
  DropPaths(F_Main->LBX_File->viewport(), {P("loop")});
  EXPECT_EQ(FilePaths(), (Paths{P("loop/a.mp3"), P("loop/Sub/b.mp3")}));
}

TEST_F(FileListWindow, DropOfFilesAndFoldersKeepsTheDeliveredOrder) {
  const std::string bare = Make("bare", test_support::Audio());
  Make("dir/one.mp3");
  Make("dir/two.mp3");
  const std::string song = Make("song.mp3");
  // Dropped on the hint panel itself. The missing path is dropped silently, "dir" expands in
  // place, and "bare" is kept both times it appears, giving five entries.
  DropPaths(F_Main->PNL_Liste, {bare, P("dir"), P("nothing-here.mp3"), song, bare});
  EXPECT_EQ(FilePaths(), (Paths{bare, P("dir/one.mp3"), P("dir/two.mp3"), song, bare}));
  EXPECT_EQ(F_Main->PNL_Nb_File->Caption(), "5");
  // A second drop appends after what is there, also a file listed already.
  DropPaths(F_Main->LBX_File->viewport(), {song});
  EXPECT_EQ(F_Main->Files.size(), 6u);
  EXPECT_EQ(F_Main->Files.back().FullPath, song);
}

TEST_F(FileListWindow, DroppedFilesAreTakenOnlyWhenTheyAreMp3Files) {
  // An album folder's content selected whole in a file manager.
  const std::string cover = Make("album/cover.jpg", "\xFF\xD8\xFF\xE0\x00\x10JFIF"s + std::string(40, 'j'));
  const std::string playlist = Make("album/album.m3u", "#EXTM3U\n01 Intro.mp3\n");
  const std::string notes = Make("album/notes.txt", "recorded live");
  // Of the five dropped files, only this one and the extensionless file that begins with an ID3
  // header are kept. The JPEG, playlist and text file are counted in the caption.
  const std::string loud = Make("album/01 Intro.MP3", test_support::Audio());
  const std::string bare = Make("album/02 Outro", "ID3\x03\x00\x00\x00\x00\x00\x00"s + test_support::Audio());
  DropPaths(F_Main->LBX_File->viewport(), {cover, loud, playlist, bare, notes});
  EXPECT_EQ(FilePaths(), (Paths{loud, bare}));
  EXPECT_EQ(F_Main->PNL_Nb_File->Caption(), "2");
  EXPECT_EQ(F_Main->PNL_Process->Caption(), "3 files left out: not MP3");

  DropPaths(F_Main->LBX_File->viewport(), {notes});
  EXPECT_EQ(F_Main->Files.size(), 2u);
  // A single file left out gets the singular wording.
  EXPECT_EQ(F_Main->PNL_Process->Caption(), "1 file left out: not MP3");

  // A folder scan is unchanged: the "mp3" names, whatever the others hold.
  F_Main->BTN_Clear_ListeClick(F_Main);
  // A marker caption, so that the check below proves the folder scan leaves the caption alone.
  F_Main->PNL_Process->SetCaption("processing 0/0");
  DropPaths(F_Main->LBX_File->viewport(), {P("album")});
  // By name, "02 Outro" has no ".mp3", so the scan skips it without counting it as left out.
  EXPECT_EQ(FilePaths(), Paths{loud});
  EXPECT_EQ(F_Main->PNL_Process->Caption(), "processing 0/0");
}

TEST_F(FileListWindow, DropOnTheHintsPictureOrTextReachesTheHintPanel) {
  const std::string song = Make("song.mp3");
  // Clearing first brings the hint panel back, so each drop starts with the picture and the label
  // visible.
  for (QWidget* child : {static_cast<QWidget*>(F_Main->IMG_Liste), static_cast<QWidget*>(F_Main->LBL_Info_DDP)}) {
    F_Main->BTN_Clear_ListeClick(F_Main);
    ASSERT_FALSE(F_Main->PNL_Liste->isHidden());
    DropPaths(child, {song});
    EXPECT_EQ(FilePaths(), (Paths{song}));
    EXPECT_TRUE(F_Main->PNL_Liste->isHidden());
  }
}

TEST_F(FileListWindow, DropsOnOtherWidgetsAreIgnored) {
  const std::string song = Make("song.mp3");
  // Neither the panel nor the title field takes a drop, so the list stays empty.
  DropPaths(F_Main->PNL_Before, {song});
  DropPaths(F_Main->EDT_Nom_Titre_Text, {song});
  EXPECT_TRUE(F_Main->Files.empty());
}

TEST_F(FileListWindow, LongDroppedPathIsTakenWhole) {
  std::string relative = "long";
  while (relative.size() < 300) relative += "/" + std::string(40, 'd');
  const std::string song = Make(relative + "/deep.mp3");
  ASSERT_GT(song.size(), 300u);
  DropPaths(F_Main->LBX_File->viewport(), {song});
  EXPECT_EQ(FilePaths(), Paths{song});
  DropPaths(F_Main->LBX_File->viewport(), {P("long")});
  // Dropping the folder appends the same file again, so the deep file is listed twice.
  EXPECT_EQ(FilePaths(), (Paths{song, song}));
}

TEST_F(FileListWindow, DropOfNothingStillRebuildsTheList) {
  // A drop that yields no file still resets the count to "0" and shows the hint panel.
  DropPaths(F_Main->LBX_File->viewport(), {P("missing")});
  EXPECT_TRUE(F_Main->Files.empty());
  EXPECT_EQ(F_Main->PNL_Nb_File->Caption(), "0");
  EXPECT_FALSE(F_Main->PNL_Liste->isHidden());
}

TEST_F(FileListWindow, ClearListEmptiesEverythingAndShowsTheHint) {
  Make("dir/one.mp3");
  // The same folder dropped twice lists its one file twice.
  DropPaths(F_Main->LBX_File->viewport(), {P("dir"), P("dir")});
  ASSERT_EQ(F_Main->Files.size(), 2u);
  QTest::mouseClick(F_Main->BTN_Clear_Liste, Qt::LeftButton);
  EXPECT_TRUE(F_Main->Files.empty());
  EXPECT_EQ(F_Main->LBX_File->Count(), 0);
  // After a clear no item is selected, so the index is -1.
  EXPECT_EQ(F_Main->LBX_File->ItemIndex(), -1);
  EXPECT_EQ(F_Main->PNL_Nb_File->Caption(), "0");
  EXPECT_FALSE(F_Main->PNL_Liste->isHidden());
}

TEST_F(FileListWindow, PickerStartsAtTheFieldAndCancellingAddsNothing) {
  Make("first/a.mp3");
  Make("first/b.mp3");
  Make("second/c.mp3");
  F_Main->DED_Folder->SetPath(P("first"));
  // The harness records where each picker opens in pickerStarts and answers from pickerAnswers; an
  // empty queue acts as a cancel.
  QTest::mouseClick(F_Main->DED_Folder->Button(), Qt::LeftButton);  // cancelled: no answer queued
  EXPECT_EQ(p_.pickerStarts, Paths{P("first")});
  EXPECT_EQ(F_Main->DED_Folder->Path(), P("first"));
  EXPECT_TRUE(F_Main->Files.empty());

  p_.pickerAnswers.push_back(P("first"));
  QTest::mouseClick(F_Main->DED_Folder->Button(), Qt::LeftButton);
  EXPECT_EQ(FilePaths(), (Paths{P("first/a.mp3"), P("first/b.mp3")}));
  QTest::mouseClick(F_Main->DED_Folder->Button(), Qt::LeftButton);  // cancelled again
  EXPECT_EQ(F_Main->Files.size(), 2u);

  p_.pickerAnswers.push_back(P("second"));
  QTest::mouseClick(F_Main->DED_Folder->Button(), Qt::LeftButton);
  // An answered picker sets the field to the chosen folder and appends its files after the ones
  // already listed.
  EXPECT_EQ(F_Main->DED_Folder->Path(), P("second"));
  EXPECT_EQ(F_Main->Files.size(), 3u);
  EXPECT_EQ(F_Main->Files.back().FullPath, P("second/c.mp3"));
}

TEST_F(FileListWindow, EnterInTheFolderBoxAddsTheTypedFolder) {
  Make("typed/a.mp3");
  Make("typed/sub/b.mp3");
  QLineEdit* field = F_Main->DED_Folder->Field();
  field->setFocus();
  field->selectAll();
  QTest::keyClicks(field, QString::fromStdString(P("typed")));
  EXPECT_TRUE(F_Main->Files.empty());  // typing alone starts nothing
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(FilePaths(), (Paths{P("typed/a.mp3"), P("typed/sub/b.mp3")}));
  EXPECT_EQ(F_Main->DED_Folder->Path(), P("typed"));
  // Return scans the typed folder directly; the picker never opens.
  EXPECT_TRUE(p_.pickerStarts.empty());
}

TEST_F(FileListWindow, ListStaysAsItIsWhileARunIsActive) {
  const std::string song = Make("dir/song.mp3");
  DropPaths(F_Main->LBX_File->viewport(), {song});
  ASSERT_EQ(F_Main->Files.size(), 1u);
  F_Main->LBX_File->SetItem(0, song + "|1");
  // While RunActive is set, the drop, the clear and the picker below all leave the list alone,
  // including the state 1 set by hand.
  F_Main->RunActive = true;
  DropPaths(F_Main->LBX_File->viewport(), {song});
  QTest::mouseClick(F_Main->BTN_Clear_Liste, Qt::LeftButton);
  F_Main->DED_Folder->SetPath(P("dir"));
  QTest::mouseClick(F_Main->DED_Folder->Button(), Qt::LeftButton);
  EXPECT_EQ(FilePaths(), Paths{song});
  EXPECT_EQ(ListItems(), Paths{song + "|1"});
  F_Main->RunActive = false;
  DropPaths(F_Main->LBX_File->viewport(), {song});
  // The rebuild after the run gives both entries state 0, including the one that showed 1.
  EXPECT_EQ(ListItems(), (Paths{song + "|0", song + "|0"}));  // a rebuild resets every state
}

TEST_F(FileListWindow, StartUpScansTheStoredFolder) {
  Make("stored/a.mp3");
  Make("stored/sub/b.mp3");
  // The folder is stored in the settings file under "string"/"DED_Folder"; recreating the windows
  // then runs the start-up scan over it.
  ASSERT_TRUE(platform::IniFile(p_.SettingsPath()).WriteValue("string", "DED_Folder", P("stored")));
  DestroyProgramWindows();
  p_.Create();
  p_.ShowAndActivate();
  EXPECT_EQ(FilePaths(), (Paths{P("stored/a.mp3"), P("stored/sub/b.mp3")}));
  EXPECT_EQ(ListItems().front(), P("stored/a.mp3") + "|0");
}

TEST_F(FileListWindow, ClearDuringAScanKeepsOnlyWhatIsFoundAfterIt) {
  Make("big/a.mp3");
  Make("big/s1/b.mp3");
  Make("big/s2/c.mp3");
  // Runs at the first pump, after the subfolder s1.
  QTimer::singleShot(0, F_Main, [] { QTest::mouseClick(F_Main->BTN_Clear_Liste, Qt::LeftButton); });
  DropPaths(F_Main->LBX_File->viewport(), {P("big")});
  EXPECT_EQ(FilePaths(), Paths{P("big/s2/c.mp3")});
  EXPECT_EQ(F_Main->PNL_Nb_File->Caption(), "1");
}

TEST_F(FileListWindow, ClosingDuringAScanSavesTheSettingsAtOnce) {
  Make("big/a.mp3");
  Make("big/s1/b.mp3");
  Make("big/s2/c.mp3");
  // With the file removed first, finding "RGP_Tag" in it can only mean the close saved the
  // settings while the scan was still running.
  fs::remove(p_.SettingsPath());
  bool savedDuringScan = false;
  QTimer::singleShot(0, F_Main, [] { F_Main->close(); });
  // The second pump (after s2) still runs inside the scan.
  QTimer::singleShot(0, F_Main, [this, &savedDuringScan] {
    savedDuringScan = platform::IniFile(p_.SettingsPath()).ReadValue("integer", "RGP_Tag").has_value();
  });
  F_Main->DED_Folder->SetPath(P("big"));
  // Browsing the field's folder directly starts the scan. The two queued timers fire in order:
  // first the close, then the check.
  F_Main->DED_FolderBrowse(F_Main);
  EXPECT_TRUE(savedDuringScan);
  EXPECT_TRUE(F_Main->Closing());
  EXPECT_FALSE(F_Main->isVisible());
}

TEST_F(FileListWindow, ClosingDuringAScanEndsTheWalkAtItsNextPump) {
  Make("wide/a.mp3");
  for (const char* sub : {"s1", "s2", "s3", "s4"}) Make("wide/"s + sub + "/x.mp3");
  bool pumpedAfterClose = false;
  QTimer::singleShot(0, F_Main, [&pumpedAfterClose] {
    F_Main->close();
    // Runs at the next pump, if the walk goes on to another subfolder.
    QTimer::singleShot(0, F_Main, [&pumpedAfterClose] { pumpedAfterClose = true; });
  });
  F_Main->DED_Folder->SetPath(P("wide"));
  F_Main->DED_FolderBrowse(F_Main);
  EXPECT_FALSE(pumpedAfterClose);
  EXPECT_TRUE(F_Main->Closing());
  // The walk stopped after s1, so s2 to s4 were never listed.
  EXPECT_EQ(FilePaths(), (Paths{P("wide/a.mp3"), P("wide/s1/x.mp3")}));
  // Once the scan has returned, pumping events runs the timer that was queued during the close.
  QCoreApplication::processEvents();
  EXPECT_TRUE(pumpedAfterClose);
}

}  // namespace
