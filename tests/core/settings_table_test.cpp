#include "core/settings_table.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "support/settings_fixtures.h"
#include "support/tag_fixtures.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using platform::FileStep;
using test_support::ScriptedFaults;
using test_support::StepName;
using test_support::TempDir;

namespace {

const std::string kDataFolder = "/home/u/.local/share/_data_Quillon/";
const std::string kFirstStartFile = test_support::FirstStartSettingsFile(kDataFolder);

std::size_t Count(const ScriptedFaults& faults, FileStep step) {
  return static_cast<std::size_t>(std::count_if(faults.seen().begin(), faults.seen().end(),
                                                [step](const ScriptedFaults::Seen& s) { return s.step == step; }));
}

ino_t Inode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The names in the folder, sorted.
std::vector<std::string> NamesIn(const TempDir& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool IsTemporaryOf(const std::string& path, const std::string& file) {
  return path.size() == file.size() + 16 && path.rfind(file + ".tmp", 0) == 0;
}

// Refuses every step of the given kinds while it lives.
class RefuseSteps : public platform::FaultHook {
 public:
  explicit RefuseSteps(std::set<FileStep> steps) : steps_(std::move(steps)), previous_(platform::SetFaultHook(this)) {}
  ~RefuseSteps() override { platform::SetFaultHook(previous_); }
  RefuseSteps(const RefuseSteps&) = delete;
  RefuseSteps& operator=(const RefuseSteps&) = delete;
  int Check(FileStep step, std::string_view /*path*/) override { return steps_.count(step) ? EIO : 0; }

 private:
  std::set<FileStep> steps_;
  platform::FaultHook* previous_;
};

SettingValue& Row(SettingValues& values, const char* key) { return values[static_cast<std::size_t>(FindSettingRow(key))]; }

TEST(SettingsTable, FirstStartStoresEveryDefaultInTableOrderInOneWrite) {
  TempDir dir;
  const std::string file = dir.Path("datas.ini");
  SettingValues values;
  {
    ScriptedFaults faults;
    values = LoadSettings(file, kDataFolder);
    EXPECT_EQ(Count(faults, FileStep::Rename), 1u);
  }
  EXPECT_EQ(dir.ReadFile("datas.ini"), kFirstStartFile);

  EXPECT_EQ(Row(values, "RGP_Nom_Titre").Integer, 1);
  EXPECT_EQ(Row(values, "RGP_Nom_Comment").Integer, 0);
  EXPECT_EQ(Row(values, "EDT_Nom_Titre_Text").Text, "contact@quillon.invalid");
  EXPECT_EQ(Row(values, "EDT_Nom_Date").Text, "2009");
  EXPECT_EQ(Row(values, "CBX_Nom_Category_List").Text, "BEDS");
  EXPECT_EQ(Row(values, "DED_Folder").Text, kDataFolder);

  // Loading a complete file and saving what was loaded writes nothing.
  const ino_t inode = Inode(file);
  ScriptedFaults faults;
  EXPECT_EQ(LoadSettings(file, "/elsewhere/"), values);
  EXPECT_TRUE(SaveSettings(file, values));
  EXPECT_EQ(Count(faults, FileStep::Create), 0u);
  EXPECT_EQ(Count(faults, FileStep::Rename), 0u);
  EXPECT_EQ(dir.ReadFile("datas.ini"), kFirstStartFile);
  EXPECT_EQ(Inode(file), inode);
}

TEST(SettingsTable, OnlyMissingKeysAreAddedAtTheEndOfTheirSectionInOneWrite) {
  TempDir dir;
  const std::string file = dir.WriteFile("datas.ini",
                                         "[integer]\n"
                                         "rgp_tag=1\n"
                                         "RGP_Nom_Titre=2\n"
                                         "\n"
                                         "[string]\n"
                                         "DED_Folder=/music/\n");
  ScriptedFaults faults;
  const SettingValues values = LoadSettings(file, "/data/");
  EXPECT_EQ(Count(faults, FileStep::Rename), 1u);
  EXPECT_EQ(values[FindSettingRow("RGP_Tag")].Integer, 1);
  EXPECT_EQ(values[FindSettingRow("RGP_Nom_Titre")].Integer, 2);
  EXPECT_EQ(values[FindSettingRow("RGP_Nom_Artiste")].Integer, 1);
  EXPECT_EQ(values[FindSettingRow("DED_Folder")].Text, "/music/");
  const std::string contact = "contact@quillon.invalid\n";
  EXPECT_EQ(dir.ReadFile("datas.ini"),
            "[integer]\nrgp_tag=1\nRGP_Nom_Titre=2\n"
            "RGP_Nom_Artiste=1\nRGP_Nom_Album=1\nRGP_Nom_Comment=0\nRGP_Nom_Date=0\n"
            "RGP_Nom_Track=0\nRGP_Nom_Genre=0\nRGP_Nom_Category=0\n"
            "\n"
            "[string]\nDED_Folder=/music/\n"
            "EDT_Nom_Titre_Text=" + contact + "EDT_Nom_Artist_Text=" + contact +
                "EDT_Nom_Album_Text=" + contact + "EDT_Nom_Comment_Text=" + contact +
                "EDT_Nom_Date=2009\nEDT_Nom_Genre_Text=" + contact +
                "CBX_Nom_Genre_List=Rock\nEDT_Nom_Category_Text=" + contact +
                "CBX_Nom_Category_List=BEDS\n");
}

// A reader that must leave the file alone (a dry run) sees what a load
// would give, and nothing is written.
TEST(SettingsTable, PeekGivesWhatALoadGivesAndWritesNothing) {
  TempDir dir;
  const std::string before = "[integer]\nRGP_Tag=1\n[string]\nEDT_Nom_Date=1977\n";
  const std::string file = dir.WriteFile("datas.ini", before);
  SettingValues peeked;
  {
    ScriptedFaults faults;
    peeked = PeekSettings(file, kDataFolder);
    for (const ScriptedFaults::Seen& s : faults.seen())
      EXPECT_TRUE(s.step == FileStep::OpenRead || s.step == FileStep::Size || s.step == FileStep::Read)
          << StepName(s.step);
  }
  EXPECT_EQ(dir.ReadFile("datas.ini"), before);
  EXPECT_EQ(Row(peeked, "RGP_Tag").Integer, 1);
  EXPECT_EQ(Row(peeked, "RGP_Nom_Titre").Integer, 1);
  EXPECT_EQ(Row(peeked, "DED_Folder").Text, kDataFolder);
  EXPECT_EQ(PeekSettings(dir.Path("missing/datas.ini"), kDataFolder), PeekSettings(dir.Path("none.ini"), kDataFolder));
  EXPECT_EQ(LoadSettings(file, kDataFolder), peeked);
}

TEST(SettingsTable, StoredValuesAreCleanedAndParsed) {
  TempDir dir;
  std::string file_text = kFirstStartFile;
  auto put = [&file_text](const std::string& line, const std::string& replacement) {
    file_text.replace(file_text.find(line), line.size(), replacement);
  };
  put("[integer]\n", "[INTEGER]\n");  // names are found in any letter case
  put("RGP_Tag=0", "rgp_tag = 0x10 ");
  put("RGP_Nom_Date=0", "RGP_Nom_Date=two");
  put("RGP_Nom_Genre=0", "RGP_Nom_Genre=");
  put("RGP_Nom_Track=0", "RGP_Nom_Track=-3");
  put("DED_Folder=" + kDataFolder, "DED_Folder=\"  /music/  \"");
  put("CBX_Nom_Genre_List=Rock", "CBX_Nom_Genre_List= 'Jazz' ");
  put("EDT_Nom_Titre_Text=contact@quillon.invalid", "EDT_Nom_Titre_Text=Caf\xE9");  // an earlier version's Latin-1
  const std::string file = dir.WriteFile("datas.ini", file_text);
  SettingValues values = LoadSettings(file, kDataFolder);
  EXPECT_EQ(Row(values, "RGP_Tag").Integer, 16);
  EXPECT_EQ(Row(values, "RGP_Nom_Date").Integer, 0);   // not an integer
  EXPECT_EQ(Row(values, "RGP_Nom_Genre").Integer, 0);  // present but empty
  EXPECT_EQ(Row(values, "RGP_Nom_Track").Integer, -3);
  EXPECT_EQ(Row(values, "DED_Folder").Text, "  /music/  ");
  EXPECT_EQ(Row(values, "CBX_Nom_Genre_List").Text, "Jazz");
  EXPECT_EQ(Row(values, "EDT_Nom_Titre_Text").Text, "Caf\xC3\xA9");
  EXPECT_EQ(dir.ReadFile("datas.ini"), file_text);  // every key was there: nothing added
}

TEST(SettingsTable, SaveWritesEachRowIntoItsSection) {
  TempDir dir;
  const std::string file = dir.Path("datas.ini");
  SettingValues values = LoadSettings(file, "/d/");
  Row(values, "RGP_Nom_Titre").Integer = -1;
  Row(values, "CBX_Nom_Genre_List").Text = "";
  Row(values, "DED_Folder").Text = "/m\xE9/";  // path bytes, no UTF-8: kept as they are
  Row(values, "EDT_Nom_Titre_Text").Text = "\xD0\x9C\xD1\x83\xD0\xBC\xD0\xB8\xD0\xB9 \xE6\x97\xA5";
  ScriptedFaults faults;
  EXPECT_TRUE(SaveSettings(file, values));
  EXPECT_EQ(Count(faults, FileStep::Rename), 1u);  // one replacement for all 19
  EXPECT_EQ(LoadSettings(file, "/other/"), values);
  EXPECT_EQ(FindSettingRow("rgp_tag"), -1);  // exact names only
}

// Whatever else the file holds (a user's notes, another program's section,
// keys of later versions, Windows line ends) comes back byte for byte.
TEST(SettingsTable, SaveKeepsEveryOtherLineByteForByte) {
  TempDir dir;
  const std::string before =
      "; kept by hand\r\n"
      "[integer]\r\n"
      "RGP_Nom_Titre=1\r\n"
      "RGP_Nom_Artiste = 1\r\n"
      "RGP_Future=7\r\n"
      "\r\n"
      "[F_Main]\n"
      "NormPos=1,2,3,4\n"
      "RGP_Tag=9\n"
      "[string]\n"
      "EDT_Nom_Date=2009\n"
      "odd line without equals\n"
      "\n";
  const std::string file = dir.WriteFile("datas.ini", before);
  SettingValues values = LoadSettings(file, "/d/");
  const std::string loaded = dir.ReadFile("datas.ini");
  Row(values, "RGP_Nom_Artiste").Integer = 2;
  Row(values, "EDT_Nom_Date").Text = "1984";
  Row(values, "RGP_Tag").Integer = 1;
  ASSERT_TRUE(SaveSettings(file, values));
  std::string expected = loaded;
  expected.replace(expected.find("RGP_Nom_Artiste = 1"), 19, "RGP_Nom_Artiste =2");
  expected.replace(expected.find("EDT_Nom_Date=2009"), 17, "EDT_Nom_Date=1984");
  // RGP_Tag of the "integer" section, not the one of "F_Main".
  expected.replace(expected.find("RGP_Tag=0"), 9, "RGP_Tag=1");
  EXPECT_EQ(dir.ReadFile("datas.ini"), expected);
  EXPECT_NE(expected.find("[F_Main]\nNormPos=1,2,3,4\nRGP_Tag=9\n"), std::string::npos);
  EXPECT_EQ(expected.rfind("; kept by hand\r\n[integer]\r\nRGP_Nom_Titre=1\r\n", 0), 0u);
}

// An earlier version wrote one key at a time, in the order its start-up and
// its close reached them, and left whatever its own interrupted writes left
// beside the file. Such a file loads without a write, and a save changes
// only the values that changed.
TEST(SettingsTable, FileOfAnEarlierVersionLoadsAsItStandsAndSavesInPlace) {
  TempDir dir;
  const std::string before =
      "[string]\n"
      "DED_Folder=/music/\n"
      "EDT_Nom_Titre_Text=contact@quillon.invalid\n"
      "EDT_Nom_Artist_Text=contact@quillon.invalid\n"
      "EDT_Nom_Album_Text=Best of\n"
      "EDT_Nom_Comment_Text=contact@quillon.invalid\n"
      "EDT_Nom_Date=1999\n"
      "EDT_Nom_Genre_Text=contact@quillon.invalid\n"
      "CBX_Nom_Genre_List=Rock\n"
      "EDT_Nom_Category_Text=contact@quillon.invalid\n"
      "CBX_Nom_Category_List=Beds\n"
      "[integer]\n"
      "RGP_Nom_Titre=2\n"
      "RGP_Nom_Artiste=1\n"
      "RGP_Nom_Album=2\n"
      "RGP_Nom_Comment=0\n"
      "RGP_Nom_Date=1\n"
      "RGP_Nom_Track=1\n"
      "RGP_Nom_Genre=0\n"
      "RGP_Nom_Category=0\n"
      "RGP_Tag=1\n";
  const std::string file = dir.WriteFile("datas.ini", before);
  // What its interrupted writes left, and a file that only looks alike.
  dir.WriteFile("datas.ini.tmp0123456789ab", "[string]\nDED_Fol");
  dir.WriteFile("datas.ini.tmp-notes", "mine");
  const ino_t inode = Inode(file);
  SettingValues values;
  {
    ScriptedFaults faults;
    values = LoadSettings(file, "/d/");
    EXPECT_EQ(Count(faults, FileStep::Create), 0u);
    EXPECT_EQ(Count(faults, FileStep::Rename), 0u);
  }
  EXPECT_EQ(Inode(file), inode);
  EXPECT_EQ(Row(values, "RGP_Nom_Album").Integer, 2);
  EXPECT_EQ(Row(values, "RGP_Tag").Integer, 1);
  EXPECT_EQ(Row(values, "EDT_Nom_Album_Text").Text, "Best of");
  EXPECT_EQ(Row(values, "EDT_Nom_Date").Text, "1999");
  EXPECT_EQ(Row(values, "DED_Folder").Text, "/music/");

  Row(values, "RGP_Nom_Date").Integer = 0;
  Row(values, "DED_Folder").Text = "/music/new/";
  ASSERT_TRUE(SaveSettings(file, values));
  std::string expected = before;
  expected.replace(expected.find("RGP_Nom_Date=1"), 14, "RGP_Nom_Date=0");
  expected.replace(expected.find("DED_Folder=/music/"), 18, "DED_Folder=/music/new/");
  EXPECT_EQ(dir.ReadFile("datas.ini"), expected);
  EXPECT_EQ(NamesIn(dir), (std::vector<std::string>{"datas.ini", "datas.ini.tmp-notes"}));
}

// The new file is built beside the old one and synced before it is renamed
// over it, and the folder is synced after the rename: a power loss at any
// moment leaves the old text or the new one. Nothing ever writes into the
// settings file itself.
TEST(SettingsTable, TheNewFileIsSyncedBeforeItsRenameAndTheFolderAfter) {
  TempDir dir;
  const std::string file = dir.WriteFile("datas.ini", kFirstStartFile);
  SettingValues values = LoadSettings(file, kDataFolder);
  Row(values, "RGP_Tag").Integer = 1;
  ScriptedFaults faults;
  ASSERT_TRUE(SaveSettings(file, values));

  std::vector<std::string> steps;
  for (const ScriptedFaults::Seen& s : faults.seen()) {
    if (s.path == file && s.step != FileStep::OpenRead && s.step != FileStep::OpenWrite && s.step != FileStep::Read &&
        s.step != FileStep::Size && s.step != FileStep::Rename)
      ADD_FAILURE() << StepName(s.step) << " on the settings file itself";
    const bool temporary = IsTemporaryOf(s.path, file);
    if (temporary || s.path == file || s.step == FileStep::SyncFolder)
      steps.push_back(std::string(StepName(s.step)) + (temporary ? " tmp" : ""));
  }
  const std::vector<std::string> expected = {"OpenRead",   "Size",  "Read",       "OpenWrite",  "Create tmp",
                                             "Write tmp",  "SetMode tmp", "Sync tmp", "Close tmp", "Rename",
                                             "SyncFolder"};
  EXPECT_EQ(steps, expected);
  EXPECT_EQ(faults.seen().back().path, dir.path() + "/");
  EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"datas.ini"});
}

// Every step of a save is made to fail in turn (the file system refuses
// it). The save reports the failure, and the file is whole: its old text,
// or, when only the folder's sync after the rename failed, the new one.
TEST(SettingsTable, AFailureAtAnyStepOfASaveKeepsTheOldFileAndIsReported) {
  const std::string before = kFirstStartFile + "[F_Main]\nNormPos=1,2,3,4\n";
  SettingValues values;
  std::string after;
  std::size_t stepCount = 0;
  {
    TempDir dir;
    const std::string file = dir.WriteFile("datas.ini", before);
    values = LoadSettings(file, kDataFolder);
    Row(values, "RGP_Nom_Titre").Integer = 2;
    Row(values, "EDT_Nom_Comment_Text").Text = "new comment";
    ScriptedFaults faults;
    ASSERT_TRUE(SaveSettings(file, values));
    stepCount = faults.seen().size();
    after = dir.ReadFile("datas.ini");
  }
  ASSERT_NE(after, before);

  std::set<std::string> failedKinds;
  for (std::size_t n = 1; n <= stepCount; ++n) {
    TempDir dir;
    const std::string file = dir.WriteFile("datas.ini", before);
    ScriptedFaults faults;
    faults.FailNth(n);
    EXPECT_FALSE(SaveSettings(file, values)) << "step " << n;
    ASSERT_TRUE(faults.failed().has_value()) << "step " << n;
    const FileStep failed = faults.failed()->step;
    failedKinds.insert(StepName(failed));
    EXPECT_EQ(dir.ReadFile("datas.ini"), failed == FileStep::SyncFolder ? after : before)
        << "step " << n << " " << StepName(failed);
    EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"datas.ini"}) << "step " << n << " " << StepName(failed);
  }
  for (const char* kind : {"OpenRead", "Read", "OpenWrite", "Create", "Write", "SetMode", "Sync", "Close", "Rename",
                           "SyncFolder"})
    EXPECT_TRUE(failedKinds.count(kind)) << kind;
}

// A crash (or a clean-up that failed) can leave a temporary file beside
// the settings file, cut anywhere; the next save removes it, also when it
// has nothing to write. Links and other names are left alone.
TEST(SettingsTable, TemporaryFilesLeftByACrashAreRemovedByTheNextSave) {
  TempDir dir;
  const std::string file = dir.WriteFile("datas.ini", kFirstStartFile);
  dir.WriteFile("datas.ini.tmp5f3a09c2e1b7", "[integer]\nRGP_Nom_Ti");
  dir.WriteFile("datas.ini.tmp", "a name of another kind");
  const std::string mine = dir.WriteFile("mine.txt", "a file of the user's");
  fs::create_symlink(mine, dir.Path("datas.ini.tmp00000000beef"));
  const std::vector<std::string> others = {"datas.ini", "datas.ini.tmp", "datas.ini.tmp00000000beef", "mine.txt"};

  SettingValues values = LoadSettings(file, kDataFolder);
  EXPECT_EQ(NamesIn(dir).size(), 5u);  // loading removes nothing
  Row(values, "RGP_Tag").Integer = 1;
  ASSERT_TRUE(SaveSettings(file, values));
  EXPECT_EQ(NamesIn(dir), others);
  EXPECT_EQ(dir.ReadFile("mine.txt"), "a file of the user's");
  EXPECT_EQ(LoadSettings(file, kDataFolder), values);

  // A failed clean-up leaves one; the next save, which has nothing to
  // write, removes it.
  {
    RefuseSteps refuse({FileStep::Rename, FileStep::Remove});
    Row(values, "RGP_Tag").Integer = 0;
    EXPECT_FALSE(SaveSettings(file, values));
  }
  ASSERT_EQ(NamesIn(dir).size(), 5u);
  Row(values, "RGP_Tag").Integer = 1;
  const ino_t inode = Inode(file);
  ASSERT_TRUE(SaveSettings(file, values));
  EXPECT_EQ(Inode(file), inode);
  EXPECT_EQ(NamesIn(dir), others);
}

// Two programs saving one file at the same moment each build their own
// temporary file: whichever rename comes last wins, and the file is never a
// mix of the two.
TEST(SettingsTable, EverySaveBuildsItsOwnTemporaryFile) {
  TempDir dir;
  const std::string file = dir.WriteFile("datas.ini", kFirstStartFile);
  SettingValues values = LoadSettings(file, kDataFolder);
  std::set<std::string> temporaries;
  for (int i = 0; i < 4; ++i) {
    Row(values, "RGP_Nom_Track").Integer = i + 1;
    ScriptedFaults faults;
    ASSERT_TRUE(SaveSettings(file, values));
    for (const ScriptedFaults::Seen& s : faults.seen())
      if (s.step == FileStep::Create) temporaries.insert(s.path);
  }
  EXPECT_EQ(temporaries.size(), 4u);
  for (const std::string& t : temporaries) EXPECT_TRUE(IsTemporaryOf(t, file)) << t;
}

TEST(SettingsTable, WhatCannotBeStoredLoadsAsZeroOrEmptyAndSavesReportIt) {
  TempDir dir;
  // The data folder could not be created: no default can be stored, so every
  // setting loads as 0 or empty, and nothing creates the folder.
  const std::string missing = dir.Path("missing/datas.ini");
  EXPECT_EQ(LoadSettings(missing, kDataFolder), SettingValues{});
  EXPECT_FALSE(SaveSettings(missing, LoadSettings(dir.Path("datas.ini"), kDataFolder)));
  EXPECT_FALSE(fs::exists(dir.Path("missing")));

  // The defaults of the missing keys cannot be stored: those keys load as 0
  // or empty, the stored ones as stored, and the file stays as it was.
  const std::string partial = dir.WriteFile("partial.ini", "[integer]\nRGP_Tag=1\n[string]\nEDT_Nom_Date=1977\n");
  {
    ScriptedFaults faults;
    faults.FailStep(FileStep::Rename);
    const SettingValues values = LoadSettings(partial, kDataFolder);
    EXPECT_EQ(values[FindSettingRow("RGP_Tag")].Integer, 1);
    EXPECT_EQ(values[FindSettingRow("EDT_Nom_Date")].Text, "1977");
    EXPECT_EQ(values[FindSettingRow("RGP_Nom_Titre")].Integer, 0);
    EXPECT_EQ(values[FindSettingRow("DED_Folder")].Text, "");
  }
  EXPECT_EQ(dir.ReadFile("partial.ini"), "[integer]\nRGP_Tag=1\n[string]\nEDT_Nom_Date=1977\n");

  // A file that cannot be read (here a folder) is neither read nor replaced.
  fs::create_directory(dir.Path("folder.ini"));
  EXPECT_EQ(LoadSettings(dir.Path("folder.ini"), kDataFolder), SettingValues{});
  EXPECT_FALSE(SaveSettings(dir.Path("folder.ini"), LoadSettings(dir.Path("datas.ini"), kDataFolder)));
  EXPECT_TRUE(fs::is_directory(dir.Path("folder.ini")));

  // A value that cannot stand on one line is left out, the others are saved.
  const std::string file = dir.Path("datas.ini");
  SettingValues values = LoadSettings(file, kDataFolder);
  Row(values, "DED_Folder").Text = "/a\nb/";
  Row(values, "EDT_Nom_Titre_Text").Text = "t";
  EXPECT_FALSE(SaveSettings(file, values));
  const SettingValues saved = LoadSettings(file, kDataFolder);
  EXPECT_EQ(saved[FindSettingRow("EDT_Nom_Titre_Text")].Text, "t");
  EXPECT_EQ(saved[FindSettingRow("DED_Folder")].Text, kDataFolder);
}

}  // namespace
