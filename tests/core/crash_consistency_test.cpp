// A power loss at every moment of a run (with the settings saved after it,
// as a window does when it closes) and of an undo, replayed by a model of
// the disk (support/crash_model.h) from the steps the file layer took, under
// strict rules and under rules that keep folder changes in order ahead of
// the data. At every crash point: each MP3 file holds its old or its new
// bytes with its permission bits, the settings file its old or its new
// text, no file is there that the program did not make, and no file was
// replaced before the run's journal was in place; then, as at the next
// start, the undo gives every file its bytes from before the run that the
// journal in place describes, and a new run and a settings save complete
// and leave no temporary file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/batch_run.h"
#include "core/file_list.h"
#include "core/mp3_tag_engine.h"
#include "core/rules.h"
#include "core/settings_table.h"
#include "core/staged_file.h"
#include "core/undo_journal.h"
#include "support/crash_model.h"
#include "support/tag_fixtures.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test_support::CrashModel;
using test_support::Disk;
using test_support::Frame;
using test_support::Noise;
using test_support::FrameV4;
using test_support::Tag;
using test_support::V1Block;

// A folder for one scenario: in /dev/shm when there is one (the many
// restores of the checks cost no device flush there), else under the
// system's temporary folder.
class ScratchFolder {
 public:
  explicit ScratchFolder(bool preferMemory) {
    static int count = 0;
    const std::string name = "quillon_crash_" + std::to_string(::getpid()) + "_" + std::to_string(count++);
    path_ = (preferMemory && fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) / name;
    fs::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string Path(const std::string& relative) const { return (path_ / relative).string(); }
  dev_t Device() const {
    struct stat st {};
    return ::stat(path_.c_str(), &st) == 0 ? st.st_dev : 0;
  }

 private:
  fs::path path_;
};

void Write(const std::string& path, const std::string& bytes, unsigned mode = 0644) {
  fs::create_directories(fs::path(path).parent_path());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  ::chmod(path.c_str(), mode);
}

// Title from the file name, artist and album from the folder, fixed texts,
// the track kept; files already tagged so are skipped.
RuleSet JobRules() {
  RuleSet r;
  r.RGP_Nom_Titre = 1;
  r.RGP_Nom_Artiste = 1;
  r.RGP_Nom_Album = 1;
  r.RGP_Nom_Comment = 1;
  r.EDT_Nom_Comment_Text = "after the storm";
  r.RGP_Nom_Date = 1;
  r.EDT_Nom_Date = 2009;
  r.RGP_Nom_Genre = 1;
  r.EDT_Nom_Genre_Text = "Jazz";
  r.RGP_Tag = 1;
  return r;
}

class Job : public batch::RunObserver {
 public:
  explicit Job(std::size_t stopAfter = SIZE_MAX) : stopAfter_(stopAfter) {}
  RuleSet Rules() override { return JobRules(); }
  void FileBegins(std::size_t index, const TListe_File&) override { begun_ = index; }
  void FileWriting(std::size_t, std::size_t) override {}
  void FileEnded(std::size_t, batch::FileOutcome, const NewValues&, Mp3TagEngine::WriteFailure) override {}
  void Progress(std::size_t, std::size_t) override {}
  void Pump() override {}
  bool StopRequested() override { return begun_ >= stopAfter_; }

 private:
  std::size_t stopAfter_;
  std::size_t begun_ = 0;
};

class GroupSyncMode {
 public:
  explicit GroupSyncMode(platform::SyncGroup::Mode mode) : previous_(platform::SyncGroup::SetMode(mode)) {}
  ~GroupSyncMode() { platform::SyncGroup::SetMode(previous_); }

 private:
  platform::SyncGroup::Mode previous_;
};

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }
std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

class CrashConsistencyTest : public ::testing::Test {
 protected:
  // The tree: three folders of four files of several kinds and permission
  // bits, one with a tag that claims more bytes than the file has (its
  // write fails); the settings file; a previous run over three of the files
  // with its journal. `music` and `data` may lie on two file systems.
  void Build(const ScratchFolder& music, const ScratchFolder& data) {
    data_ = data.Path("data") + "/";
    fs::create_directories(data_);
    Write(data_ + "datas.ini", "[integer]\nRGP_Tag=1\n[string]\nEDT_Nom_Genre_Text=Jazz\n");
    unsigned n = 0;
    for (const char* folder : {"A", "B", "C"}) {
      musicFolders_.push_back(music.Path(std::string("music/") + folder) + "/");
      for (int i = 1; i <= 4; ++i, ++n) {
        const std::string path = musicFolders_.back() + std::to_string(i) + ".mp3";
        const std::string audio = "\xFF\xFB\x90\x64"s + Noise(700 + 13 * n, n);
        std::string bytes;
        switch (n % 4) {
          case 0: bytes = audio; break;
          case 1: bytes = Tag(Frame("TIT2", "\0old"s) + Frame("APIC", "\0image/png\0\3\0"s + Noise(200, n)), 40) + audio; break;
          case 2: bytes = Tag(FrameV4("TIT2", "\x03old"s), 0, 4) + audio + V1Block('o', 8); break;
          default: bytes = audio + V1Block('p', 3); break;
        }
        if (n == 11) bytes = test_support::Header(5000) + Frame("TIT2", "\0cut"s);  // fails: tag past the end
        Write(path, bytes, n % 3 == 0 ? 0640 : 0644);
        mp3s_.push_back(path);
      }
    }
    // The list of the run: A/2 comes again after B, which closes the first
    // group; A/3, B/1 and C/2 are tagged by the previous run and skipped.
    const std::vector<std::size_t> order = {0, 1, 2, 3, 4, 5, 6, 7, 1, 8, 9, 10, 11};
    for (std::size_t i : order) list_.push_back(Entry(mp3s_[i]));
    originals_ = Snapshot();
    RunJob({Entry(mp3s_[2]), Entry(mp3s_[4]), Entry(mp3s_[9])});
  }

  static TListe_File Entry(const std::string& path) {
    TListe_File e;
    e.FullPath = path;
    DeriveEntryFields(e);
    return e;
  }

  batch::Summary RunJob(const std::vector<TListe_File>& list, std::size_t stopAfter = SIZE_MAX) {
    Mp3TagEngine engine;
    engine.DataFolder = data_;
    Job job(stopAfter);
    return batch::Run(engine, list, Journal(), job);
  }

  // The undo walk, in groups as the front ends have it.
  std::vector<undo::Outcome> UndoAll(std::vector<std::string>* paths = nullptr, std::size_t stopAfter = SIZE_MAX) {
    struct Seen : batch::UndoObserver {
      explicit Seen(std::size_t stopAfter) : stopAfter(stopAfter) {}
      void FileBegins(std::size_t index, const std::string&, std::size_t) override { begun = index + 1; }
      void FileEnded(std::size_t, const std::string& path, undo::Outcome outcome) override {
        paths.push_back(path);
        outcomes.push_back(outcome);
      }
      void Progress(std::size_t, std::size_t) override {}
      void Pump() override {}
      bool StopRequested() override { return begun >= stopAfter; }
      std::size_t stopAfter, begun = 0;
      std::vector<std::string> paths;
      std::vector<undo::Outcome> outcomes;
    } seen(stopAfter);
    std::optional<undo::Session> s = undo::Session::Open(Journal(), data_);
    if (!s) return {};
    (void)batch::Undo(*s, seen);
    if (paths) *paths = seen.paths;
    return seen.outcomes;
  }

  std::string Journal() const { return data_ + undo::kJournalName; }

  Disk Snapshot() const {
    Disk disk;
    for (const std::string& path : mp3s_) disk[path] = Read(path);
    return disk;
  }
  static test_support::DiskFile Read(const std::string& path) {
    test_support::DiskFile f;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return f;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) f.content.append(buffer, n);
    std::fclose(in);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) f.mode = st.st_mode & 07777;
    return f;
  }

  // A name the program itself makes in `folder`.
  bool OursIn(const std::string& folder, const std::string& name) const {
    for (std::size_t k = 0; k < staging::kMaxMembers; ++k) {
      if (folder == data_ && name == staging::DataFolderName(k)) return true;
      if (folder != data_ && name == staging::BesideName(k)) return true;
    }
    if (folder == data_ && name == std::string(undo::kJournalName) + ".new") return true;
    // An interrupted settings save: "datas.ini.tmp" and 12 hex digits.
    const std::string stem = "datas.ini.tmp";
    return folder == data_ && name.size() == stem.size() + 12 && name.compare(0, stem.size(), stem) == 0 &&
           name.find_first_not_of("0123456789abcdef", stem.size()) == std::string::npos;
  }

  std::string Settings() const { return data_ + "datas.ini"; }

  // What a window does when it closes: the settings saved, here with one
  // text changed.
  void SaveSettingsWith(const std::string& comment) {
    SettingValues values = PeekSettings(Settings(), data_);
    values[static_cast<std::size_t>(FindSettingRow("EDT_Nom_Comment_Text"))].Text = comment;
    EXPECT_TRUE(SaveSettings(Settings(), values));
  }

  // Replays the recorded steps: at every distinct crashed disk, `check`
  // (what must hold right after the power loss), then the next start.
  // `before` and `after` are the MP3 files before and after the recorded
  // work; `undoing` tells whether that work was an undo.
  void CheckEveryCrash(const CrashModel& model, const Disk& before, const Disk& after, const Disk& wholeBefore,
                       bool undoing) {
    const std::string settings[2] = {wholeBefore.at(Settings()).content, Read(Settings()).content};
    const std::string oldJournal = wholeBefore.at(Journal()).content;
    std::set<std::string> seen;
    int checked = 0;
    for (std::size_t point = 0; point <= model.Steps(); ++point) {
      for (const CrashModel::Rules rules : {CrashModel::Rules::Strict, CrashModel::Rules::EntriesInOrder}) {
        const Disk disk = model.At(point, rules);
        std::string key;
        for (const auto& [path, file] : disk) {
          key += path;
          key += std::to_string(std::hash<std::string>{}(file.content));
          key += std::to_string(file.mode);
        }
        if (!seen.insert(key).second) continue;
        ++checked;
        const std::string where = model.Describe(point) + (rules == CrashModel::Rules::Strict ? " (strict)" : " (entries in order)");
        CheckCrashed(disk, before, after, settings, oldJournal, undoing, where);
        if (HasFailure()) return;
        NextStart(model, disk, before, after, oldJournal, undoing, where);
        if (HasFailure()) return;
      }
    }
    RecordProperty("crash_states_checked", checked);
    EXPECT_GT(checked, 4);
  }

  void CheckCrashed(const Disk& disk, const Disk& before, const Disk& after, const std::string (&settings)[2],
                    const std::string& oldJournal, bool undoing, const std::string& where) {
    for (const std::string& path : mp3s_) {
      const auto it = disk.find(path);
      ASSERT_NE(it, disk.end()) << path << " is gone " << where;
      const bool old = it->second.content == before.at(path).content;
      EXPECT_TRUE(old || it->second.content == after.at(path).content) << path << " is cut or mixed " << where;
      EXPECT_EQ(it->second.mode, before.at(path).mode) << path << " " << where;
    }
    const auto ini = disk.find(Settings());
    ASSERT_NE(ini, disk.end()) << "the settings file is gone " << where;
    EXPECT_TRUE(ini->second.content == settings[0] || ini->second.content == settings[1])
        << "the settings file holds \"" << ini->second.content << "\" " << where;
    for (const auto& [path, file] : disk) {
      if (std::find(mp3s_.begin(), mp3s_.end(), path) != mp3s_.end()) continue;
      if (path == Settings() || path == Journal()) continue;
      EXPECT_TRUE(OursIn(FolderOf(path), NameOf(path))) << path << " is no file of ours " << where;
    }
    // Until the run's journal is in place, not one file is replaced.
    const auto journal = disk.find(Journal());
    if (!undoing && journal != disk.end() && journal->second.content == oldJournal) {
      for (const std::string& path : mp3s_) {
        EXPECT_EQ(disk.at(path).content, before.at(path).content) << path << " replaced before its entry " << where;
      }
    }
  }

  // As at the next start: the undo, then the job again.
  void NextStart(const CrashModel& model, const Disk& disk, const Disk& before, const Disk& after,
                 const std::string& oldJournal, bool undoing, const std::string& where) {
    model.PutInPlace(disk);
    const auto journal = disk.find(Journal());
    // The journal in place decides what the undo goes back to: the last
    // run's (this one's, once in place) or the one before.
    const bool previousRun = !undoing && (journal == disk.end() || journal->second.content == oldJournal);
    std::vector<std::string> paths;
    const std::vector<undo::Outcome> outcomes = UndoAll(&paths);
    std::set<std::string> restored;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
      EXPECT_TRUE(outcomes[i] == undo::Outcome::Restored || outcomes[i] == undo::Outcome::AlreadyOld)
          << paths[i] << " outcome " << static_cast<int>(outcomes[i]) << " " << where;
      if (outcomes[i] == undo::Outcome::Restored) restored.insert(paths[i]);
    }
    for (const std::string& path : mp3s_) {
      // An undo ends where the undo that was cut would have ended, or, cut
      // or stopped, where it would have ended had it gone through.
      const Disk& back = undoing ? undoneState_.value_or(after) : previousRun ? originals_ : before;
      EXPECT_EQ(Read(path).content, back.at(path).content) << path << " after the undo " << where;
      if (!undoing && !previousRun && disk.at(path).content != before.at(path).content) {
        EXPECT_TRUE(restored.count(path)) << path << " was new and the undo did not restore it " << where;
      }
    }
    const batch::Summary summary = RunJob(list_);
    EXPECT_EQ(summary.failed, 1u) << where;
    SaveSettingsWith("next start");
    for (const std::string& folder : musicFolders_) {
      for (const auto& e : fs::directory_iterator(folder))
        EXPECT_EQ(e.path().extension(), ".mp3") << e.path() << " left after the next run " << where;
      for (std::size_t k = 0; k < staging::kMaxMembers; ++k)
        EXPECT_FALSE(fs::exists(folder + staging::BesideName(k))) << folder << " " << where;
    }
    for (const auto& e : fs::directory_iterator(data_)) {
      const std::string name = e.path().filename().string();
      EXPECT_TRUE(name == "datas.ini" || name == undo::kJournalName) << name << " left after the next run " << where;
    }
  }

  // Runs `check` once with one syncfs per group and once with one fsync per
  // file, each over a tree built anew, until one fails.
  void UnderEachSyncMode(const std::function<void()>& check) {
    for (const platform::SyncGroup::Mode mode :
         {platform::SyncGroup::Mode::WholeFileSystem, platform::SyncGroup::Mode::EachFile}) {
      SCOPED_TRACE(mode == platform::SyncGroup::Mode::EachFile ? "one fsync per file" : "one syncfs per group");
      ScratchFolder scratch(true);
      musicFolders_.clear(), mp3s_.clear(), list_.clear();
      Build(scratch, scratch);
      const GroupSyncMode sync(mode);
      check();
      if (HasFailure()) return;
    }
  }

  // Records `work` and checks every crash of it.
  void RecordAndCheck(const std::function<void()>& work, bool undoing) {
    std::vector<std::string> roots = musicFolders_;
    roots.push_back(data_);
    const Disk before = Snapshot();
    Disk wholeBefore = before;
    wholeBefore[Journal()] = Read(Journal());
    wholeBefore[Settings()] = Read(Settings());
    Disk after;
    {
      CrashModel model(roots);
      work();
      model.Stop();
      after = Snapshot();
      CheckEveryCrash(model, before, after, wholeBefore, undoing);
    }
  }

  std::string data_;
  std::vector<std::string> musicFolders_;
  std::vector<std::string> mp3s_;
  std::vector<TListe_File> list_;
  Disk originals_;
  // Where an undo of the whole journal leaves the files, when the recorded
  // undo stops short of it.
  std::optional<Disk> undoneState_;
};

// Written, skipped and failed files in three folders, in two groups: with
// one syncfs per group, and with one fsync per file.
TEST_F(CrashConsistencyTest, ARunThatWritesSkipsAndFailsFiles) {
  UnderEachSyncMode([&] {
    RecordAndCheck(
        [&] {
          const batch::Summary s = RunJob(list_);
          EXPECT_EQ(s.written, 8u);
          EXPECT_EQ(s.skipped, 4u);
          EXPECT_EQ(s.failed, 1u);
          SaveSettingsWith("after the run");
        },
        false);
  });
}

TEST_F(CrashConsistencyTest, AStoppedRun) {
  ScratchFolder scratch(true);
  Build(scratch, scratch);
  const GroupSyncMode sync(platform::SyncGroup::Mode::WholeFileSystem);
  RecordAndCheck(
      [&] {
        const batch::Summary s = RunJob(list_, 5);
        EXPECT_TRUE(s.stopped);
        EXPECT_EQ(s.processed, 6u);
        SaveSettingsWith("after the run");
      },
      false);
}

TEST_F(CrashConsistencyTest, AnUndo) {
  ScratchFolder scratch(true);
  Build(scratch, scratch);
  ASSERT_EQ(RunJob(list_).written, 8u);
  RecordAndCheck([&] { EXPECT_EQ(UndoAll().size(), 8u); }, true);
}

// An undo stopped after three of its eight files, with one syncfs per
// group and with one fsync per file: the files it restored stay restored
// after any crash, whatever the journal recorded of them, and the next
// undo restores the rest.
TEST_F(CrashConsistencyTest, AStoppedUndo) {
  UnderEachSyncMode([&] {
    undoneState_ = Snapshot();
    ASSERT_EQ(RunJob(list_).written, 8u);
    RecordAndCheck([&] { EXPECT_EQ(UndoAll(nullptr, 3).size(), 3u); }, true);
  });
}

// The data folder on another file system: the new files are staged beside
// their targets, the journal alone in the data folder.
TEST_F(CrashConsistencyTest, ARunWhoseDataFolderIsOnAnotherFileSystem) {
  ScratchFolder music(true), data(false);
  if (music.Device() == data.Device()) GTEST_SKIP() << "no second file system for the data folder";
  Build(music, data);
  RecordAndCheck(
      [&] {
        EXPECT_EQ(RunJob(list_).written, 8u);
        SaveSettingsWith("after the run");
      },
      false);
}

// The model itself: a settings file replaced by a new file whose content
// was never synced, then the folder synced (the fault that once emptied the
// settings), shows empty at some crash point; with the sync before the
// rename, never.
TEST_F(CrashConsistencyTest, TheModelSeesAReplacementWhoseContentWasNotSynced) {
  ScratchFolder scratch(true);
  const std::string folder = scratch.Path("data") + "/";
  const std::string settings = folder + "datas.ini";
  Write(settings, "[integer]\nRGP_Tag=0\n");
  for (const bool syncFirst : {false, true}) {
    CrashModel model({folder});
    {
      std::optional<platform::File> out = platform::File::CreateTruncate(settings + ".tmp");
      ASSERT_TRUE(out);
      const std::string text = "[integer]\nRGP_Tag=1\n";
      ASSERT_TRUE(out->Append(text.data(), text.size()));
      if (syncFirst) {
        ASSERT_TRUE(out->Sync());
      }
    }
    ASSERT_TRUE(platform::RenameFile(settings + ".tmp", settings));
    ASSERT_TRUE(platform::SyncFolder(folder));
    model.Stop();
    bool emptied = false;
    for (std::size_t point = 0; point <= model.Steps(); ++point) {
      for (const CrashModel::Rules rules : {CrashModel::Rules::Strict, CrashModel::Rules::EntriesInOrder}) {
        const Disk disk = model.At(point, rules);
        const std::string& content = disk.at(settings).content;
        emptied = emptied || (content != "[integer]\nRGP_Tag=0\n" && content != "[integer]\nRGP_Tag=1\n");
      }
    }
    EXPECT_EQ(emptied, !syncFirst);
  }
}

}  // namespace
