// The main window's start-up, settings file and window placement, driven on
// the offscreen platform with real files in a temporary home.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QTimer>
#include <filesystem>

#include "windows/UF_Main.h"
#include "core/settings_table.h"
#include "gui_support/mp3_fixtures.h"
#include "gui_support/program_windows.h"
#include "support/settings_fixtures.h"
#include "platform/file_io.h"
#include "platform/ini_file.h"
#include "support/tag_fixtures.h"
#include "windows/UF_Util_MP3.h"
#include "widgets/browse_edit.h"
#include "widgets/choice_list.h"
#include "widgets/image_list_box.h"
#include "widgets/link_label.h"
#include "widgets/panel.h"
#include "widgets/progress_bar.h"
#include "widgets/status_bar.h"
#include "widgets/radio_group.h"
#include "widgets/text_edit.h"

namespace {

using test_support::ProgramWindows;

// Reads one key straight from the settings file on disk at each call, so a check sees what was
// last written, not what the window holds. An absent key yields "<missing>", which fails against
// any expected value, the empty one included, instead of passing silently.
std::string Setting(const ProgramWindows& p, const char* section, const char* key) {
  return platform::IniFile(p.SettingsPath()).ReadValue(section, key).value_or("<missing>");
}

// How many files beside `file` are named as its temporary files.
int LeftBeside(const std::string& file) {
  // Counts directory entries whose name starts with the file's name plus ".tmp"; rfind with
  // position 0 is a prefix test. For a file named s.ini, "s.ini.tmp1" counts and "s.ini" itself
  // does not. A zero after a failed write means its temporary file was removed.
  const std::filesystem::path path(file);
  int left = 0;
  for (const auto& e : std::filesystem::directory_iterator(path.parent_path()))
    if (e.path().filename().string().rfind(path.filename().string() + ".tmp", 0) == 0) ++left;
  return left;
}

// Makes every step of one kind on one path fail while it lives, and counts
// the renames onto each path.
class FailOn : public platform::FaultHook {
 public:
  // The hook installs itself in the constructor and keeps the hook it displaced. Members are
  // initialised in declaration order, so step_ and path_ are set before SetFaultHook publishes
  // this object.
  FailOn(platform::FileStep step, std::string path)
      : step_(step), path_(std::move(path)), previous_(platform::SetFaultHook(this)) {}
  // Restoring the displaced hook on destruction lets hooks nest by scope. Copies are deleted
  // because two of them would both restore the same previous hook.
  ~FailOn() override { platform::SetFaultHook(previous_); }
  FailOn(const FailOn&) = delete;
  FailOn& operator=(const FailOn&) = delete;
  // Returning 0 lets the step go ahead, and EIO makes it fail. Every rename is recorded before the
  // kind filter, so renamesOnto counts renames even while the failing kind is another step, such
  // as Sync.
  int Check(platform::FileStep step, std::string_view path) override {
    if (step == platform::FileStep::Rename) renamesOnto.push_back(std::string(path));
    if (step != step_) return 0;
    // With failPrefix empty, only the exact path fails. Otherwise every path beginning with the
    // prefix fails, which covers temporary names the test cannot know in advance.
    const bool matches = failPrefix.empty() ? path == path_ : path.substr(0, failPrefix.size()) == failPrefix;
    return matches ? EIO : 0;
  }
  // Destination of each rename seen while the hook lived, in call order, duplicates kept.
  std::vector<std::string> renamesOnto;
  // When set, the step fails on every path that begins with it instead.
  std::string failPrefix;

 private:
  platform::FileStep step_;
  std::string path_;
  // The hook that was in place before this one; the destructor puts it back.
  platform::FaultHook* previous_;
};

// Create alone builds both windows and the data folder but loads nothing. Settings wait for the
// first activation, so the radio group still shows -1 and no settings file exists yet.
TEST(MainWindowStartUp, CreatesBothWindowsAndTheDataFolderBeforeAnyActivation) {
  ProgramWindows p;
  p.Create();
  ASSERT_NE(F_Main, nullptr);
  ASSERT_NE(F_Util_MP3, nullptr);
  EXPECT_EQ(F_Main->DataFolder, p.DataFolder());
  EXPECT_EQ(F_Util_MP3->DataFolder, p.DataFolder());
  EXPECT_TRUE(std::filesystem::is_directory(p.DataFolder()));
  EXPECT_FALSE(F_Util_MP3->isVisible());
  EXPECT_FALSE(F_Main->SettingsLoaded());
  EXPECT_TRUE(F_Main->Files.empty());
  EXPECT_EQ(F_Main->PNL_Nb_File->Caption(), "0");
  EXPECT_FALSE(F_Main->PNL_Liste->isHidden());
  EXPECT_EQ(F_Main->RGP_Nom_Titre->ItemIndex(), -1);
  EXPECT_FALSE(std::filesystem::exists(p.SettingsPath()));
}

TEST(MainWindowStartUp, WindowIsFixedSizeWithoutMaximizeButton) {
  ProgramWindows p;
  p.Create();
  EXPECT_EQ(F_Main->windowTitle(), "Quillon");
  EXPECT_EQ(F_Main->size(), QSize(763, 635));
  // Equal minimum and maximum sizes fix the size; the minimize hint stays while the maximize hint
  // is removed.
  EXPECT_EQ(F_Main->minimumSize(), F_Main->maximumSize());
  EXPECT_FALSE(F_Main->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(F_Main->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(F_Main->BTN_Detail_Frame->isHidden());
  EXPECT_FALSE(F_Main->BTN_Stop->isEnabled());
}

TEST(MainWindowStartUp, ControlsStandWhereTheLayoutPutsThem) {
  ProgramWindows p;
  p.Create();
  struct Case {
    QWidget* control;
    QRect geometry;
  };
  // Each rectangle is the control's geometry relative to its own parent, so DED_Folder's 53,4 lies
  // inside PNL_Folder, not the window. LBX_File and PNL_Liste occupy the same rectangle.
  const Case cases[] = {
      {F_Main->PNL_Global, {0, 0, 763, 635}},        {F_Main->PNL_Folder, {6, 8, 281, 28}},
      {F_Main->DED_Folder, {53, 4, 224, 21}},        {F_Main->PNL_Nb_File, {103, 50, 76, 17}},
      {F_Main->BTN_Clear_Liste, {189, 42, 98, 32}},  {F_Main->LBX_File, {7, 81, 280, 306}},
      {F_Main->PNL_Liste, {7, 81, 280, 306}},        {F_Main->LBL_Info_DDP, {67, 46, 126, 62}},
      {F_Main->RGP_Nom_Titre, {293, 3, 228, 81}},    {F_Main->EDT_Nom_Titre_Text, {399, 58, 114, 21}},
      {F_Main->RGP_Nom_Comment, {293, 264, 228, 59}}, {F_Main->EDT_Nom_Date, {400, 363, 49, 21}},
      {F_Main->CBX_Nom_Genre_List, {634, 125, 113, 21}}, {F_Main->CBX_Nom_Category_List, {634, 212, 113, 21}},
      {F_Main->RGP_Tag, {527, 242, 228, 59}},        {F_Main->BTN_Start, {563, 308, 77, 39}},
      {F_Main->BTN_Stop, {646, 308, 77, 39}},        {F_Main->BTN_Detail_Frame, {737, 308, 23, 22}},
      {F_Main->PNL_Before, {8, 395, 371, 180}},      {F_Main->PNL_After, {385, 395, 371, 180}},
      {F_Main->PNL_Titre_Before, {1, 1, 369, 17}},   {F_Main->PNL_Process, {0, 582, 763, 17}},
      {F_Main->PGB_Progression, {0, 599, 763, 17}},  {F_Main->STB_Main, {0, 616, 763, 19}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.control->geometry(), c.geometry) << c.control->metaObject()->className();
  EXPECT_EQ(F_Main->LBL_Category_New->pos(), QPoint(6, 159));
  // These counts come from the lists filled at construction, before any settings are loaded.
  EXPECT_EQ(F_Main->CBX_Nom_Genre_List->count(), 126);
  EXPECT_EQ(F_Main->CBX_Nom_Category_List->count(), 29);
  EXPECT_EQ(F_Main->CBX_Nom_Genre_List->Items().front(), "A capella");
  EXPECT_EQ(F_Main->CBX_Nom_Genre_List->Items()[40], "Euro-House");
  EXPECT_EQ(F_Main->RGP_Nom_Genre->Count(), 3);
  EXPECT_EQ(F_Main->EDT_Nom_Genre_Text->Text(), std::string(ContactText));
  EXPECT_EQ(F_Main->EDT_Nom_Date->Text(), "0");
}

// The first activation finds no settings file, writes every key with its default in a fixed order,
// and puts those defaults on the controls. The whole file is compared byte for byte with the
// fixture text for this data folder.
TEST(MainWindowSettings, FirstStartWritesAllKeysInOrderAndShowsTheDefaults) {
  ProgramWindows p;
  p.Create();
  p.ShowAndActivate();
  ASSERT_TRUE(F_Main->SettingsLoaded());
  EXPECT_EQ(p.Dir().ReadFile(p.SettingsPath()), test_support::FirstStartSettingsFile(p.DataFolder()));
  EXPECT_EQ(F_Main->RGP_Nom_Titre->ItemIndex(), 1);
  EXPECT_EQ(F_Main->RGP_Nom_Artiste->ItemIndex(), 1);
  EXPECT_EQ(F_Main->RGP_Nom_Album->ItemIndex(), 1);
  EXPECT_EQ(F_Main->RGP_Nom_Comment->ItemIndex(), 0);
  EXPECT_EQ(F_Main->RGP_Tag->ItemIndex(), 0);
  EXPECT_EQ(F_Main->EDT_Nom_Comment_Text->Text(), std::string(ContactText));
  EXPECT_EQ(F_Main->EDT_Nom_Date->Text(), "2009");
  EXPECT_EQ(F_Main->CBX_Nom_Genre_List->SelectedText(), "Rock");
  EXPECT_EQ(F_Main->CBX_Nom_Category_List->SelectedText(), "Beds");
  EXPECT_EQ(F_Main->DED_Folder->Path(), p.DataFolder());
  EXPECT_TRUE(F_Main->Files.empty());
}

TEST(MainWindowSettings, PartialFileGetsExactlyItsMissingKeys) {
  ProgramWindows p;
  p.Dir().WriteFile(p.SettingsPath(),
                    "[integer]\n"
                    "RGP_Nom_Track=1\n"
                    "\n"
                    "[string]\n"
                    "EDT_Nom_Date=1977\n"
                    "DED_Folder=/nowhere/\n");
  p.Create();
  p.ShowAndActivate();
  // Present keys keep their values and their places; each missing key is appended at the end of
  // its own section. The category default is written in upper case as BEDS here, while a close
  // writes the list's selected entry, Beds.
  EXPECT_EQ(p.Dir().ReadFile(p.SettingsPath()),
            "[integer]\n"
            "RGP_Nom_Track=1\n"
            "RGP_Nom_Titre=1\n"
            "RGP_Nom_Artiste=1\n"
            "RGP_Nom_Album=1\n"
            "RGP_Nom_Comment=0\n"
            "RGP_Nom_Date=0\n"
            "RGP_Nom_Genre=0\n"
            "RGP_Nom_Category=0\n"
            "RGP_Tag=0\n"
            "\n"
            "[string]\n"
            "EDT_Nom_Date=1977\n"
            "DED_Folder=/nowhere/\n"
            "EDT_Nom_Titre_Text=contact@quillon.invalid\n"
            "EDT_Nom_Artist_Text=contact@quillon.invalid\n"
            "EDT_Nom_Album_Text=contact@quillon.invalid\n"
            "EDT_Nom_Comment_Text=contact@quillon.invalid\n"
            "EDT_Nom_Genre_Text=contact@quillon.invalid\n"
            "CBX_Nom_Genre_List=Rock\n"
            "EDT_Nom_Category_Text=contact@quillon.invalid\n"
            "CBX_Nom_Category_List=BEDS\n");
  // Stored values win over defaults, and a folder that does not exist is still shown as stored.
  EXPECT_EQ(F_Main->RGP_Nom_Track->ItemIndex(), 1);
  EXPECT_EQ(F_Main->EDT_Nom_Date->Text(), "1977");
  EXPECT_EQ(F_Main->DED_Folder->Path(), "/nowhere/");
}

TEST(MainWindowSettings, StoredValuesAreClampedOrMatchedAndSavedBackThatWay) {
  struct Case {
    const char* section;
    const char* key;
    const char* stored;
    const char* savedBack;
  };
  // Each case writes one raw value before the window exists, then compares what the close saves
  // back. Radio indexes are clamped into -1 up to the last option: 5 on RGP_Nom_Titre becomes 2,
  // and -7 becomes -1. Integers accept a base prefix, so 0x1 is 1, and text with no number gives
  // 0. List texts match the list's own entry regardless of case; an unknown text selects nothing
  // and saves back as empty.
  const Case cases[] = {
      {"integer", "RGP_Nom_Titre", "5", "2"},         // past the last option: the last
      {"integer", "RGP_Nom_Artiste", "-7", "-1"},     // below -1: nothing selected
      {"integer", "RGP_Nom_Album", "-1", "-1"},
      {"integer", "RGP_Nom_Comment", "0x1", "1"},     // hexadecimal
      {"integer", "RGP_Nom_Date", "abc", "0"},        // no integer: 0
      {"string", "CBX_Nom_Genre_List", "rock", "Rock"},
      {"string", "CBX_Nom_Category_List", "no such entry", ""},
      {"string", "EDT_Nom_Date", "12ab", "12ab"},     // the edit keeps what the program sets
  };
  ProgramWindows p;
  // The settings file lives in the data folder, which otherwise only Create makes, and WriteValue
  // needs it to exist.
  std::filesystem::create_directories(p.DataFolder());
  for (const Case& c : cases) ASSERT_TRUE(platform::IniFile(p.SettingsPath()).WriteValue(c.section, c.key, c.stored));
  p.Create();
  p.ShowAndActivate();
  EXPECT_EQ(F_Main->RGP_Nom_Titre->ItemIndex(), 2);
  EXPECT_EQ(F_Main->RGP_Nom_Artiste->ItemIndex(), -1);
  EXPECT_EQ(F_Main->CBX_Nom_Genre_List->SelectedText(), "Rock");
  EXPECT_EQ(F_Main->CBX_Nom_Category_List->ItemIndex(), -1);
  // The close saves every control back, so the file then holds the clamped and matched forms, not
  // the raw ones.
  p.Close();
  for (const Case& c : cases) EXPECT_EQ(Setting(p, c.section, c.key), c.savedBack) << c.key;
}

TEST(MainWindowSettings, ChangesAreSavedOnlyWhenTheWindowCloses) {
  ProgramWindows p;
  p.Create();
  p.ShowAndActivate();
  QTest::mouseClick(F_Main->RGP_Tag->Button(1), Qt::LeftButton);
  // The custom title takes keys only while its option is chosen.
  test_support::ClickOption(F_Main->RGP_Nom_Titre, 2);
  // The edit is cleared first so the typed text is its whole value.
  F_Main->EDT_Nom_Titre_Text->clear();
  QTest::keyClicks(F_Main->EDT_Nom_Titre_Text, QString::fromUtf16(u"\u00C7a va"));  // keyClicks types Latin-1 only
  // The path is set directly with a byte that is not valid UTF-8, to check that the path is stored
  // as bytes and not recoded.
  F_Main->DED_Folder->SetPath("/music/\xFF/");
  // Before the close the file still holds the loaded 0: a click changes only the control.
  EXPECT_EQ(Setting(p, "integer", "RGP_Tag"), "0");
  p.Close();
  EXPECT_EQ(Setting(p, "integer", "RGP_Tag"), "1");
  EXPECT_EQ(Setting(p, "string", "EDT_Nom_Titre_Text"), "\xC3\x87" "a va");  // UTF-8 C3 87
  EXPECT_EQ(Setting(p, "string", "DED_Folder"), "/music/\xFF/");          // path bytes as they were
}

// Custom texts typed in any script are stored as UTF-8 and come back as typed
// when the program starts again.
TEST(MainWindowSettings, UnicodeCustomTextsSurviveCloseAndReopen) {
  // Both texts are UTF-8 byte strings. Text() returns UTF-8, so the later checks compare the same
  // bytes after a save and after a restart.
  const std::string title = "\xD0\x9C\xD1\x83\xD0\xBC\xD0\xB8\xD0\xB9 \xD0\xA2\xD1\x80\xD0\xBE\xD0\xBB\xD0\xBB\xD1\x8C";
  const std::string comment = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xF0\x9F\x8E\xB5";
  ProgramWindows p;
  p.Create();
  p.ShowAndActivate();
  test_support::ClickOption(F_Main->RGP_Nom_Titre, 2);
  test_support::TypeInto(F_Main->EDT_Nom_Titre_Text, title);
  test_support::ClickOption(F_Main->RGP_Nom_Comment, 1);
  test_support::TypeInto(F_Main->EDT_Nom_Comment_Text, comment);
  // The QString check shows the edit holds the decoded characters, not the raw bytes read as
  // Latin-1.
  ASSERT_EQ(F_Main->EDT_Nom_Titre_Text->text(),
            QString::fromUtf16(u"\u041C\u0443\u043C\u0438\u0439 \u0422\u0440\u043E\u043B\u043B\u044C"));
  p.Close();
  EXPECT_EQ(Setting(p, "string", "EDT_Nom_Titre_Text"), title);
  EXPECT_EQ(Setting(p, "string", "EDT_Nom_Comment_Text"), comment);

  // Destroying and creating again with the same ProgramWindows keeps its home. The second Create
  // therefore reads the file the first close wrote, as a restart would.
  DestroyProgramWindows();
  p.Create();
  p.ShowAndActivate();
  EXPECT_EQ(F_Main->EDT_Nom_Titre_Text->Text(), title);
  EXPECT_EQ(F_Main->EDT_Nom_Comment_Text->Text(), comment);
  // The comment's last character lies outside the 16-bit range, so this checks that a surrogate
  // pair survives the round trip.
  EXPECT_EQ(F_Main->EDT_Nom_Comment_Text->text(), QString::fromUtf16(u"\u65E5\u672C\u8A9E \U0001F3B5"));
  // A second close with no edits must write the same bytes, so loading and saving again does not
  // encode twice.
  p.Close();
  EXPECT_EQ(Setting(p, "string", "EDT_Nom_Titre_Text"), title);
}

// An earlier version stored its texts in ISO-8859-1: they load as the same
// characters and are saved back as UTF-8. The folder path is the file
// system's bytes and stays as it was stored.
TEST(MainWindowSettings, Latin1FileOfAnEarlierVersionLoadsItsCharacters) {
  ProgramWindows p;
  const std::string file = test_support::FirstStartSettingsFile("/music/Caf\xE9/");
  std::string earlier = file;
  const std::string contact = "EDT_Nom_Titre_Text=contact@quillon.invalid";
  // The folder path holds a Latin-1 byte, and the title line is swapped for Latin-1 bytes that are
  // not valid UTF-8.
  earlier.replace(earlier.find(contact), contact.size(), "EDT_Nom_Titre_Text=Caf\xE9 cr\xE8me \xB0");
  p.Dir().WriteFile(p.SettingsPath(), earlier);
  p.Create();
  p.ShowAndActivate();
  // The title loads as the characters those bytes stand for in Latin-1, and Text() gives their
  // UTF-8 form, two bytes for each accented character.
  EXPECT_EQ(F_Main->EDT_Nom_Titre_Text->text(), QString::fromUtf16(u"Caf\u00E9 cr\u00E8me \u00B0"));
  EXPECT_EQ(F_Main->EDT_Nom_Titre_Text->Text(), "Caf\xC3\xA9 cr\xC3\xA8me \xC2\xB0");
  EXPECT_EQ(F_Main->DED_Folder->Path(), "/music/Caf\xE9/");
  p.Close();
  EXPECT_EQ(Setting(p, "string", "EDT_Nom_Titre_Text"), "Caf\xC3\xA9 cr\xC3\xA8me \xC2\xB0");
  EXPECT_EQ(Setting(p, "string", "DED_Folder"), "/music/Caf\xE9/");
  // Keys and their order are those of the earlier file; the category list
  // saves the entry it selected, as always.
  std::string saved = earlier;
  // 12 is the byte length of the Latin-1 value, one byte per character. Only that value and the
  // category entry differ from the earlier file.
  saved.replace(saved.find("Caf\xE9 cr\xE8me \xB0"), 12, "Caf\xC3\xA9 cr\xC3\xA8me \xC2\xB0");
  saved.replace(saved.find("=BEDS"), 5, "=Beds");
  EXPECT_EQ(p.Dir().ReadFile(p.SettingsPath()), saved);
}

// The close stores the 19 settings in one replacement of the file. When the
// file system refuses it, the file keeps the settings it had, whole, and
// the program still closes without a message.
TEST(MainWindowSettings, CloseStoresAllSettingsInOneReplacementOrKeepsTheOldFile) {
  ProgramWindows p;
  p.Create();
  p.ShowAndActivate();
  // Changing one option gives the close something new to write, so an unchanged file after the
  // failed rename shows the old file kept.
  test_support::ClickOption(F_Main->RGP_Nom_Titre, 0);
  const std::string loaded = p.Dir().ReadFile(p.SettingsPath());
  {
    FailOn fail(platform::FileStep::Rename, p.SettingsPath());
    p.Close();
    // Exactly one rename onto the settings path shows that the close writes a temporary file and
    // renames it once, not once per key.
    EXPECT_EQ(std::count(fail.renamesOnto.begin(), fail.renamesOnto.end(), p.SettingsPath()), 1);
  }
  EXPECT_FALSE(F_Main->isVisible());
  // Unlike the placement file, a failed settings save records no message box.
  EXPECT_TRUE(p.messages.empty());
  EXPECT_EQ(p.Dir().ReadFile(p.SettingsPath()), loaded);
  EXPECT_EQ(LeftBeside(p.SettingsPath()), 0);

  DestroyProgramWindows();
  p.Create();
  p.ShowAndActivate();
  test_support::ClickOption(F_Main->RGP_Nom_Titre, 0);
  {
    // The same hook on a path that never matches fails nothing and only counts renames, so this
    // close succeeds with the same single rename.
    FailOn none(platform::FileStep::Rename, "no such path");
    p.Close();
    EXPECT_EQ(std::count(none.renamesOnto.begin(), none.renamesOnto.end(), p.SettingsPath()), 1);
  }
  std::string saved = loaded;
  // 15 is the length of "RGP_Nom_Titre=1" and 5 that of "=BEDS"; the saved file is the loaded one
  // with just these two values changed.
  saved.replace(saved.find("RGP_Nom_Titre=1"), 15, "RGP_Nom_Titre=0");
  saved.replace(saved.find("=BEDS"), 5, "=Beds");  // the entry the list selected
  EXPECT_EQ(p.Dir().ReadFile(p.SettingsPath()), saved);
}

// Until the first activation has loaded them, the controls hold the
// layout's texts, not the user's settings; a close at that point (a
// session ending while the program starts) must not store them.
TEST(MainWindowSettings, ACloseBeforeTheSettingsLoadedLeavesTheFileAsItWas) {
  ProgramWindows p;
  std::string stored = test_support::FirstStartSettingsFile("/music/");
  // A non-default title option in the stored file makes any save of the controls' unloaded values
  // show as a difference.
  stored.replace(stored.find("RGP_Nom_Titre=1"), 15, "RGP_Nom_Titre=2");
  p.Dir().WriteFile(p.SettingsPath(), stored);
  p.Create();
  ASSERT_FALSE(F_Main->SettingsLoaded());
  // Close without ShowAndActivate, so the settings never loaded.
  p.Close();
  EXPECT_EQ(p.Dir().ReadFile(p.SettingsPath()), stored);
}

TEST(MainWindowSettings, LaterActivationsDoNotReload) {
  ProgramWindows p;
  p.Create();
  // The file is written after Create but before the first activation, which scans the folder. The
  // single entry it finds is the baseline for the check that no second scan happens.
  p.Dir().WriteFile(p.DataFolder() + "one.mp3", "x");
  p.ShowAndActivate();
  ASSERT_EQ(F_Main->Files.size(), 1u);
  F_Main->RGP_Nom_Titre->SetItemIndex(0);
  // The control and the file now disagree, 0 against 2; a reload at the next activation would
  // bring back 2.
  ASSERT_TRUE(platform::IniFile(p.SettingsPath()).WriteValue("integer", "RGP_Nom_Titre", "2"));

  // A modal box takes the activation away and gives it back when it closes.
  QTimer::singleShot(0, [] {
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
  });
  QMessageBox box(QMessageBox::Information, "Quillon", "text", QMessageBox::Ok, F_Main);
  box.exec();
  // Activation is requested and waited for, with the wait's result ignored. WindowActivate is then
  // sent directly, so the window's activation handling runs once more whatever the platform
  // delivered.
  F_Main->activateWindow();
  (void)QTest::qWaitForWindowActive(F_Main);
  QEvent activate(QEvent::WindowActivate);
  QCoreApplication::sendEvent(F_Main, &activate);

  EXPECT_EQ(F_Main->RGP_Nom_Titre->ItemIndex(), 0);
  EXPECT_EQ(F_Main->Files.size(), 1u);  // the stored folder was not scanned again
}

TEST(MainWindowPlacement, FirstStartStandsAtTheOriginAndCloseStoresThePosition) {
  ProgramWindows p;
  p.Create();
  p.ShowAndActivate();
  // Without a placement file the window stands at the origin.
  EXPECT_EQ(F_Main->pos(), QPoint(0, 0));
  p.Close();
  const platform::IniFile ini(p.PlacementPath());
  const QRect frame = F_Main->frameGeometry();
  // NormPos is left,top,right,bottom of the frame, with right equal to left plus width and no
  // minus one. A frame at 0,0 of 763 by 635 would give 0,0,763,635.
  const std::string normPos = std::to_string(frame.left()) + "," + std::to_string(frame.top()) + "," +
                              std::to_string(frame.left() + frame.width()) + "," +
                              std::to_string(frame.top() + frame.height());
  EXPECT_EQ(ini.ReadValue("F_Main", "NormPos").value_or(""), normPos);
  // The dpi is stored beside the position so a later start can tell whether the position still
  // applies.
  EXPECT_EQ(ini.ReadValue("F_Main", "PixelsPerInch").value_or(""), std::to_string(F_Main->logicalDpiY()));
  // These keys must exist; their values are not checked.
  for (const char* key : {"FormVersion", "Flags", "ShowCmd", "MinMaxPos", "Visible"})
    EXPECT_TRUE(ini.ReadValue("F_Main", key).has_value()) << key;
  EXPECT_TRUE(p.messages.empty());
}

TEST(MainWindowPlacement, StoredPositionIsUsedOnlyAtTheSameDpi) {
  struct Case {
    int dpiOffset;
    QPoint expected;
  };
  // Each case creates the window only to learn its dpi, destroys it, writes a placement with that
  // dpi plus the offset, and starts again. "40,50,803,685" is a 763 by 635 frame at 40,50. With
  // offset 0 that position is used. With offset 1 the dpi differs and the window falls back to the
  // origin. The size stays fixed in both.
  for (const Case& c : {Case{0, QPoint(40, 50)}, Case{1, QPoint(0, 0)}}) {
    ProgramWindows p;
    p.Create();
    const int dpi = F_Main->logicalDpiY() + c.dpiOffset;
    DestroyProgramWindows();
    const platform::IniFile ini(p.PlacementPath());
    ASSERT_TRUE(ini.WriteValue("F_Main", "PixelsPerInch", std::to_string(dpi)));
    ASSERT_TRUE(ini.WriteValue("F_Main", "NormPos", "40,50,803,685"));
    p.Create();
    p.ShowAndActivate();
    EXPECT_EQ(F_Main->pos(), c.expected) << "dpi offset " << c.dpiOffset;
    EXPECT_EQ(F_Main->size(), QSize(763, 635));
  }
}

TEST(MainWindowPlacement, UnwritablePlacementFileShowsTheBoxAndStillCloses) {
  ProgramWindows p;
  // The placement path points into a folder that does not exist, so its write fails. The close
  // shows exactly one message naming that path and still hides the window.
  p.placementFile = p.Dir().Path("missing-folder/datas.ini");
  p.Create();
  p.ShowAndActivate();
  p.Close();
  ASSERT_EQ(p.messages.size(), 1u);
  EXPECT_EQ(p.messages[0], QString::fromUtf8("Impossible d'écrire dans ") + QString::fromStdString(p.placementFile));
  EXPECT_FALSE(F_Main->isVisible());
  // The settings file is written separately, so the placement failure does not stop its save.
  EXPECT_EQ(Setting(p, "integer", "RGP_Nom_Titre"), "1");  // the settings were still saved
}

// The placement is stored in one replacement that keeps every other line of
// the file; when the file system refuses a step of it, the old file stays
// whole and the box tells so.
TEST(MainWindowPlacement, CloseReplacesThePlacementWholeOrKeepsTheOldOne) {
  ProgramWindows p;
  const std::string before =
      "[Other]\r\nkept=1\r\n[F_Main]\nFormVersion=0\nNormPos=40,50,803,685\nPixelsPerInch=1\n";
  p.Dir().WriteFile(p.PlacementPath(), before);
  p.Create();
  p.ShowAndActivate();
  {
    // The empty path is never compared once failPrefix is set on the next line. The sync then
    // fails for any file whose name begins with the placement path plus ".tmp".
    FailOn fail(platform::FileStep::Sync, "");  // the temporary file's sync, whatever its name
    fail.failPrefix = p.PlacementPath() + ".tmp";
    p.Close();
  }
  ASSERT_EQ(p.messages.size(), 1u);
  EXPECT_EQ(p.messages[0], QString::fromUtf8("Impossible d'écrire dans ") + QString::fromStdString(p.PlacementPath()));
  // The old file is unchanged and no temporary file remains.
  EXPECT_EQ(p.Dir().ReadFile(p.PlacementPath()), before);
  EXPECT_EQ(LeftBeside(p.PlacementPath()), 0);
  EXPECT_EQ(Setting(p, "integer", "RGP_Nom_Titre"), "1");  // the settings were still saved

  // A second start and close without the hook must succeed with no message.
  DestroyProgramWindows();
  p.messages.clear();
  p.Create();
  p.ShowAndActivate();
  p.Close();
  EXPECT_TRUE(p.messages.empty());
  const std::string after = p.Dir().ReadFile(p.PlacementPath());
  // The text up to NormPos= is kept verbatim, line ends included. The values after it are written
  // fresh, so PixelsPerInch=1 is replaced by the real dpi.
  EXPECT_EQ(after.rfind("[Other]\r\nkept=1\r\n[F_Main]\nFormVersion=0\nNormPos=", 0), 0u) << after;
  const platform::IniFile ini(p.PlacementPath());
  EXPECT_EQ(ini.ReadValue("F_Main", "PixelsPerInch").value_or(""), std::to_string(F_Main->logicalDpiY()));
  for (const char* key : {"Flags", "ShowCmd", "MinMaxPos", "Visible"})
    EXPECT_TRUE(ini.ReadValue("F_Main", key).has_value()) << key;
}

TEST(MainWindowLinks, ClicksOpenTheTwoAddresses) {
  ProgramWindows p;
  p.Create();
  p.ShowAndActivate();
  // Each click on a link label records one address in ProgramWindows, in click order. The size of
  // two shows that nothing else was opened.
  QTest::mouseClick(F_Main->LBL_Liens_Web, Qt::LeftButton);
  QTest::mouseClick(F_Main->LBL_Site_Zq, Qt::LeftButton);
  ASSERT_EQ(p.openedUrls.size(), 2u);
  EXPECT_EQ(p.openedUrls[0], "https://quillon.invalid/download");
  EXPECT_EQ(p.openedUrls[1], "https://quillon.invalid");
}

}  // namespace
