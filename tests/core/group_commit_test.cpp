// Group commit in the batch run: the files written together are staged
// complete, made durable with their journal entries by one sync, and only
// then renamed; the front end hears of each as it is renamed. The bytes are
// those of writing the files one by one, the undo gives every file its old
// bytes back, and what a crash leaves staged is removed by the next run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/batch_run.h"
#include "core/file_list.h"
#include "core/mp3_tag_engine.h"
#include "core/rules.h"
#include "core/staged_file.h"
#include "core/undo_journal.h"
#include "support/tag_fixtures.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using platform::FileStep;
using test_support::Frame;
using test_support::Noise;
using test_support::FrameV4;
using test_support::Tag;
using test_support::V1Block;

// Files of four kinds around audio of their own: no tag; v2.3 with a
// picture and padding; v2.4; an ID3v1 block.
std::string Song(unsigned i) {
  const std::string audio = "\xFF\xFB\x90\x64"s + Noise(1500 + 37 * i, i);
  switch (i % 4) {
    case 0:
      return audio;
    case 1:
      return Tag(Frame("TIT2", "\0old"s) + Frame("APIC", "\0image/png\0\3\0"s + Noise(300, 100 + i)), 64) + audio;
    case 2:
      return Tag(FrameV4("TIT2", "\x03old"s) + FrameV4("TPE1", "\x03who"s), 0, 4) + audio;
    default:
      return audio + V1Block('o', 17);
  }
}

RuleSet JobRules() {
  RuleSet rules;
  rules.RGP_Nom_Titre = 1;
  rules.RGP_Nom_Artiste = 1;
  rules.RGP_Nom_Album = 1;
  rules.RGP_Nom_Comment = 1;
  rules.EDT_Nom_Comment_Text = "grouped";
  rules.RGP_Nom_Track = 1;
  return rules;
}

TListe_File Entry(const std::string& path) {
  TListe_File entry;
  entry.FullPath = path;
  DeriveEntryFields(entry);
  return entry;
}

// What the front end hears, and what the disk shows when it hears it.
class Recorder : public batch::RunObserver {
 public:
  Recorder(RuleSet rules, std::vector<TListe_File> files, std::vector<std::string> originals,
           std::size_t stopAfter = SIZE_MAX)
      : rules_(std::move(rules)), files_(std::move(files)), originals_(std::move(originals)), stopAfter_(stopAfter) {}

  RuleSet Rules() override { return rules_; }
  void FileBegins(std::size_t index, const TListe_File&) override { begun.push_back(index); }
  void FileWriting(std::size_t index, std::size_t) override {
    // How many files before it have their new bytes on disk already.
    std::size_t replaced = 0;
    for (std::size_t i = 0; i < index; ++i) replaced += OnDisk(i) != originals_[i] ? 1 : 0;
    replacedAtWriting.push_back(replaced);
  }
  void FileEnded(std::size_t index, batch::FileOutcome outcome, const NewValues&,
                 Mp3TagEngine::WriteFailure cause) override {
    ended.push_back(index);
    outcomes.push_back(outcome);
    causes.push_back(cause);
    // A written file's face moves once its new bytes are in place.
    const bool isNew = OnDisk(index) != originals_[index];
    if (outcome != batch::FileOutcome::Skipped) {
      EXPECT_EQ(isNew, outcome == batch::FileOutcome::Written) << index;
    }
  }
  void Progress(std::size_t done, std::size_t) override { progress.push_back(done); }
  void Pump() override { ++pumps; }
  bool StopRequested() override { return ++asked > stopAfter_; }

  std::vector<std::size_t> begun, ended, progress, replacedAtWriting;
  std::vector<batch::FileOutcome> outcomes;
  std::vector<Mp3TagEngine::WriteFailure> causes;
  int pumps = 0;

 private:
  std::string OnDisk(std::size_t i) const {
    std::FILE* f = std::fopen(files_[i].FullPath.c_str(), "rb");
    if (!f) return {};
    std::string bytes;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
  }

  RuleSet rules_;
  std::vector<TListe_File> files_;
  std::vector<std::string> originals_;
  std::size_t stopAfter_;
  std::size_t asked = 0;
};

class GroupCommitTest : public ::testing::Test {
 protected:
  std::string Data() const { return dir_.Path("data") + "/"; }
  std::string JournalPath() const { return Data() + undo::kJournalName; }
  void SetUp() override { fs::create_directories(Data()); }

  // `count` files in three folders under `root`.
  std::vector<TListe_File> Tree(const std::string& root, unsigned count) {
    std::vector<TListe_File> files;
    originals_.clear();
    for (unsigned i = 0; i < count; ++i) {
      const std::string folder = i < count / 3 ? "A" : i < 2 * count / 3 ? "B" : "C";
      const std::string song = Song(i);
      files.push_back(Entry(dir_.WriteFile(root + "/" + folder + "/song " + std::to_string(i) + ".mp3", song)));
      originals_.push_back(song);
    }
    return files;
  }

  batch::Summary RunGrouped(Recorder& recorder, const std::vector<TListe_File>& files) {
    Mp3TagEngine engine;
    engine.DataFolder = Data();
    return batch::Run(engine, files, JournalPath(), recorder);
  }

  // The same job with one WriteTagV2 per file, as before groups.
  void RunFileByFile(const std::vector<TListe_File>& files, const RuleSet& rules) {
    Mp3TagEngine engine;
    engine.DataFolder = dir_.Path("other-data") + "/";
    fs::create_directories(engine.DataFolder);
    TrackCounter counter;
    for (const TListe_File& f : files) {
      const int n = counter.Next(f);
      engine.ReadTag(f.FullPath);
      const CurrentTags current = CurrentTagsOf(engine);
      const NewValues v = DeriveNewValues(rules, f, n, current);
      if (!ShouldWrite(rules, current, v)) continue;
      ASSERT_TRUE(engine.WriteTagV2(f.FullPath, v.NewTitle, v.NewArtist, v.NewAlbum, v.NewComment, v.NewYear,
                                    v.NewTrack, v.NewGenre, v.NewCategory, v.NewOwner));
      engine.WriteTagV1(f.FullPath, v.NewTitle, v.NewArtist, v.NewAlbum, v.NewComment, v.NewYear);
    }
    engine.SyncPendingFolders();
  }

  std::vector<undo::Outcome> UndoAll() {
    std::optional<undo::Session> s = undo::Session::Open(JournalPath(), Data());
    if (!s) return {};
    std::vector<undo::Outcome> out;
    for (std::size_t i = 0; i < s->Count(); ++i) out.push_back(s->Restore(i));
    s->Finish();
    return out;
  }

  // Names in the data folder other than the journal.
  std::vector<std::string> LeftInData() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Data()))
      if (e.path().filename() != undo::kJournalName) names.push_back(e.path().filename().string());
    return names;
  }

  test_support::TempDir dir_;
  std::vector<std::string> originals_;
};

TEST_F(GroupCommitTest, GroupsWriteWhatFileByFileWritesWithFewSyncsAndNoRenameBeforeItsSync) {
  const unsigned kFiles = 40;  // more than one group
  const std::vector<TListe_File> files = Tree("one", kFiles);
  const std::vector<std::string> originals = originals_;
  const std::vector<TListe_File> reference = Tree("two", kFiles);

  Recorder recorder(JobRules(), files, originals);
  test_support::ScriptedFaults steps;
  const batch::Summary summary = RunGrouped(recorder, files);
  platform::SetFaultHook(nullptr);  // the reference run is not looked at
  RunFileByFile(reference, JobRules());

  EXPECT_EQ(summary.written, kFiles);
  EXPECT_FALSE(summary.stopped);
  for (unsigned i = 0; i < kFiles; ++i)
    EXPECT_EQ(dir_.ReadFile(files[i].FullPath), dir_.ReadFile(reference[i].FullPath)) << i;

  // Every file begins and ends once, in file order; the progress follows
  // the ends; two pumps per written file.
  std::vector<std::size_t> all(kFiles);
  for (std::size_t i = 0; i < kFiles; ++i) all[i] = i;
  EXPECT_EQ(recorder.begun, all);
  EXPECT_EQ(recorder.ended, all);
  std::vector<std::size_t> done = {0};
  for (std::size_t i = 1; i <= kFiles; ++i) done.push_back(i);
  EXPECT_EQ(recorder.progress, done);
  EXPECT_EQ(recorder.pumps, static_cast<int>(2 * kFiles));
  // The second file is staged while the first still has its old bytes.
  ASSERT_GE(recorder.replacedAtWriting.size(), 2u);
  EXPECT_EQ(recorder.replacedAtWriting[1], 0u);

  // No file is renamed over its target while a staged file is not yet
  // durable; the flushes are far fewer than the files.
  std::set<std::string> unsynced;
  int flushes = 0, renames = 0;
  const std::string data = Data();
  for (const auto& s : steps.seen()) {
    const bool staged = s.path.rfind(data + "tmp", 0) == 0;
    if (staged && (s.step == FileStep::Create || s.step == FileStep::Write || s.step == FileStep::Copy))
      unsynced.insert(s.path);
    if (s.step == FileStep::Sync && staged) ++flushes, unsynced.erase(s.path);
    if (s.step == FileStep::SyncFileSystem) ++flushes, unsynced.clear();
    if (s.step == FileStep::Rename && s.path.find(".mp3") != std::string::npos) {
      ++renames;
      EXPECT_TRUE(unsynced.empty()) << "renamed before its sync: " << s.path;
    }
  }
  EXPECT_EQ(renames, static_cast<int>(kFiles));
  EXPECT_LE(flushes, static_cast<int>(kFiles / 2));
  EXPECT_TRUE(LeftInData().empty());

  EXPECT_EQ(UndoAll(), std::vector<undo::Outcome>(kFiles, undo::Outcome::Restored));
  for (unsigned i = 0; i < kFiles; ++i) EXPECT_EQ(dir_.ReadFile(files[i].FullPath), originals[i]) << i;
}

TEST_F(GroupCommitTest, StopEndsTheRunAfterTheGroupInHand) {
  const std::vector<TListe_File> files = Tree("m", 12);
  const std::vector<std::string> originals = originals_;
  Recorder recorder(JobRules(), files, originals, 5);
  const batch::Summary summary = RunGrouped(recorder, files);

  EXPECT_TRUE(summary.stopped);
  EXPECT_EQ(summary.processed, 6u);
  EXPECT_EQ(recorder.ended, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
  for (std::size_t i = 0; i < files.size(); ++i) {
    const bool written = dir_.ReadFile(files[i].FullPath) != originals[i];
    EXPECT_EQ(written, i <= 5) << i;
  }
  EXPECT_TRUE(LeftInData().empty());
  EXPECT_EQ(UndoAll(), std::vector<undo::Outcome>(6, undo::Outcome::Restored));
  for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(dir_.ReadFile(files[i].FullPath), originals[i]) << i;
}

// A file listed twice is read the second time from what its first write
// left: with "skip files already tagged" and the same values, the second
// time is a skip, as when every file went to disk on its own.
TEST_F(GroupCommitTest, AFileListedAgainIsReadFromItsFirstWrite) {
  RuleSet rules = JobRules();
  rules.RGP_Nom_Track = 0;
  rules.RGP_Tag = 1;
  const std::string a = dir_.WriteFile("m/a.mp3", Song(1));
  const std::string b = dir_.WriteFile("m/b.mp3", Song(2));
  const std::vector<TListe_File> files = {Entry(a), Entry(b), Entry(a)};
  Recorder recorder(rules, files, {Song(1), Song(2), Song(1)});
  const batch::Summary summary = RunGrouped(recorder, files);
  EXPECT_EQ(recorder.outcomes, (std::vector<batch::FileOutcome>{batch::FileOutcome::Written, batch::FileOutcome::Written,
                                                               batch::FileOutcome::Skipped}));
  EXPECT_EQ(summary.written, 2u);
  EXPECT_EQ(summary.skipped, 1u);
}

// The sync of a group fails: not one of its files is renamed, each tells
// why, the run goes on with the next group, and the undo restores exactly
// the files that were written.
TEST_F(GroupCommitTest, AFailedSyncLeavesEveryFileOfItsGroupAsItWas) {
  const std::vector<TListe_File> files = Tree("m", 40);
  const std::vector<std::string> originals = originals_;
  struct FirstFlushFails : test_support::ScriptedFaults {
    int Check(FileStep step, std::string_view path) override {
      if ((step == FileStep::Sync || step == FileStep::SyncFileSystem) && !failed_) {
        failed_ = true;
        return EIO;
      }
      return ScriptedFaults::Check(step, path);
    }
    bool failed_ = false;
  } faults;
  Recorder recorder(JobRules(), files, originals);
  const batch::Summary summary = RunGrouped(recorder, files);
  ASSERT_TRUE(faults.failed_);
  EXPECT_GE(summary.failed, 1u);
  EXPECT_GE(summary.written, 8u);  // at least the last group's files
  EXPECT_EQ(summary.failed + summary.written, files.size());
  std::size_t restoredExpected = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const bool isNew = dir_.ReadFile(files[i].FullPath) != originals[i];
    EXPECT_EQ(isNew, recorder.outcomes[i] == batch::FileOutcome::Written) << i;
    if (recorder.outcomes[i] == batch::FileOutcome::Failed) {
      EXPECT_EQ(recorder.causes[i], Mp3TagEngine::WriteFailure::Other) << i;
    }
    restoredExpected += isNew ? 1 : 0;
  }
  // The failed group was the first: the files written come after it.
  EXPECT_EQ(recorder.outcomes.front(), batch::FileOutcome::Failed);
  EXPECT_TRUE(LeftInData().empty());
  const std::vector<undo::Outcome> undone = UndoAll();
  EXPECT_EQ(std::count(undone.begin(), undone.end(), undo::Outcome::Restored),
            static_cast<std::ptrdiff_t>(restoredExpected));
  for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(dir_.ReadFile(files[i].FullPath), originals[i]) << i;
}

// What a killed run or a power loss left staged goes with the next run:
// the program's own names, and nothing else.
TEST_F(GroupCommitTest, TheNextRunRemovesStagedFilesACrashLeftAndNothingElse) {
  const std::vector<TListe_File> files = Tree("m", 3);
  const std::vector<std::string> ours = {"tmp.mp3", "tmp-1.mp3", "tmp-31.mp3"};
  const std::vector<std::string> theirs = {"tmp-32.mp3", "tmp-01.mp3", "tmpx.mp3", "tmp.mp3.bak", "notes.txt"};
  for (const std::string& name : ours) dir_.WriteFile("data/" + name, "left by a crash");
  for (const std::string& name : theirs) dir_.WriteFile("data/" + name, "the user's");

  Recorder recorder(JobRules(), files, originals_);
  EXPECT_EQ(RunGrouped(recorder, files).written, 3u);
  std::vector<std::string> left = LeftInData();
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected = theirs;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
}

TEST_F(GroupCommitTest, StagedFilesBesideTargetsOnAnotherFileSystemGoToo) {
  struct stat shm {}, here {};
  if (::stat("/dev/shm", &shm) != 0 || ::stat(dir_.path().c_str(), &here) != 0 || shm.st_dev == here.st_dev)
    GTEST_SKIP() << "no second file system for the data folder";
  const std::string data = "/dev/shm/quillon_group_" + std::to_string(::getpid()) + "/";
  fs::create_directories(data);
  const std::vector<TListe_File> files = Tree("m", 6);
  const std::vector<std::string> originals = originals_;
  dir_.WriteFile("m/A/.quillon-tmp.mp3", "left by a crash");
  dir_.WriteFile("m/A/.quillon-tmp-7.mp3", "left by a crash");
  dir_.WriteFile("m/B/.quillon-tmp-40.mp3", "not a name of ours");

  Recorder recorder(JobRules(), files, originals);
  test_support::ScriptedFaults steps;
  Mp3TagEngine engine;
  engine.DataFolder = data;
  const batch::Summary summary = batch::Run(engine, files, data + undo::kJournalName, recorder);
  EXPECT_EQ(summary.written, files.size());
  for (const std::string folder : {"A", "B", "C"}) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.Path("m/" + folder))) names.push_back(e.path().filename());
    for (const std::string& name : names)
      EXPECT_TRUE(name.rfind("song ", 0) == 0 || name == ".quillon-tmp-40.mp3") << folder << "/" << name;
  }
  EXPECT_TRUE(fs::exists(dir_.Path("m/B/.quillon-tmp-40.mp3")));
  // Each file was staged beside its target, never in the data folder.
  for (const auto& s : steps.seen()) {
    if (s.step == FileStep::Create) {
      EXPECT_EQ(s.path.find(data + "tmp"), std::string::npos) << s.path;
    }
  }
  std::optional<undo::Session> session = undo::Session::Open(data + undo::kJournalName, data);
  ASSERT_TRUE(session);
  for (std::size_t i = 0; i < session->Count(); ++i) EXPECT_EQ(session->Restore(i), undo::Outcome::Restored);
  session->Finish();
  for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(dir_.ReadFile(files[i].FullPath), originals[i]) << i;
  fs::remove_all(data);
}

}  // namespace
