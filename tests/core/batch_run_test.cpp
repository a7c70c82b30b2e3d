// The batch job without a window: the per-file plan, the run's events and
// decisions, its end however it ends, and the undo walk.
#include "core/batch_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "core/job_settings.h"
#include "support/tag_fixtures.h"
#include "support/temp_dir.h"

namespace {

using namespace std::string_literals;

using test_support::Frame;
using test_support::Tag;
using test_support::TempDir;
using Texts = std::vector<std::string>;

std::string Audio(char fill) { return std::string(300, fill); }

TListe_File Entry(const std::string& path) {
  TListe_File e;
  e.FullPath = path;
  DeriveEntryFields(e);
  return e;
}

// Title from the file name; files whose tags already say so are skipped.
RuleSet TitleFromNameSkippingTagged() {
  RuleSet r;
  r.RGP_Nom_Titre = 1;
  r.RGP_Tag = 1;
  return r;
}

// Every event of a run, in order, as one short text each.
class Recorder : public batch::RunObserver {
 public:
  RuleSet rules = TitleFromNameSkippingTagged();
  std::function<bool(std::size_t done)> stopAfter = [](std::size_t) { return false; };
  std::function<void(std::size_t index)> onBegin = [](std::size_t) {};
  Texts events;
  std::size_t done = 0;

  RuleSet Rules() override { return rules; }
  void FileBegins(std::size_t index, const TListe_File&) override {
    onBegin(index);
    events.push_back("begin " + std::to_string(index));
  }
  void FileWriting(std::size_t index, std::size_t total) override {
    events.push_back("writing " + std::to_string(index) + "/" + std::to_string(total));
  }
  void FileEnded(std::size_t index, batch::FileOutcome outcome, const NewValues& v,
                 Mp3TagEngine::WriteFailure cause) override {
    static const char* const names[] = {"written", "skipped", "failed"};
    std::string e = std::string(names[static_cast<int>(outcome)]) + " " + std::to_string(index);
    if (outcome == batch::FileOutcome::Written) e += " " + v.NewTitle;
    if (outcome == batch::FileOutcome::Failed) e += " cause " + std::to_string(static_cast<int>(cause));
    events.push_back(e);
  }
  void Progress(std::size_t d, std::size_t total) override {
    done = d;
    events.push_back("progress " + std::to_string(d) + "/" + std::to_string(total));
  }
  void Pump() override { events.push_back("pump"); }
  bool StopRequested() override { return stopAfter(done); }
};

class BatchRunTest : public ::testing::Test {
 protected:
  std::string Journal() const { return dir_.Path("data/undo.journal"); }
  void SetUp() override {
    dir_.WriteFile("data/.keep", "");
    engine_.DataFolder = dir_.Path("data/");
  }
  std::vector<TListe_File> Entries(const Texts& paths) {
    std::vector<TListe_File> files;
    for (const std::string& p : paths) files.push_back(Entry(p));
    return files;
  }

  TempDir dir_;
  Mp3TagEngine engine_;
};

TEST_F(BatchRunTest, EachFileIsReadDecidedAndWrittenWithTwoPumpsPerWrite) {
  const Texts paths = {dir_.WriteFile("m/a.mp3", Audio('a')),
                       dir_.WriteFile("m/b.mp3", Tag(Frame("TIT2", std::string("\0b\0", 3))) + Audio('b')),
                       dir_.WriteFile("m/c.mp3", Audio('c'))};
  Recorder r;
  const batch::Summary s = batch::Run(engine_, Entries(paths), Journal(), r);
  // The written files go to disk together: each ends, in file order, once
  // the group is renamed into place, after the later files began.
  const Texts expected = {"progress 0/3", "begin 0",      "writing 0/3", "pump",        "begin 1",
                          "begin 2",      "writing 2/3",  "pump",        "written 0 a", "pump",
                          "progress 1/3", "skipped 1",    "progress 2/3", "written 2 c", "pump",
                          "progress 3/3"};
  EXPECT_EQ(r.events, expected);
  EXPECT_EQ(s.total, 3u);
  EXPECT_EQ(s.processed, 3u);
  EXPECT_EQ(s.written, 2u);
  EXPECT_EQ(s.skipped, 1u);
  EXPECT_EQ(s.failed, 0u);
  EXPECT_FALSE(s.stopped);
  EXPECT_FALSE(s.error);
  EXPECT_EQ(batch::RunSummaryText(s), "done: 2 written, 1 skipped, 0 failed");
  // Both written files are in the journal, latest first in an undo.
  std::optional<undo::Session> session = undo::Session::Open(Journal(), dir_.Path("data/"));
  ASSERT_TRUE(session.has_value());
  ASSERT_EQ(session->Count(), 2u);
  EXPECT_EQ(session->At(0).path, paths[2]);
  EXPECT_EQ(session->At(1).path, paths[0]);
}

TEST_F(BatchRunTest, AStopEndsTheRunAfterTheFileInHandWithTheJournalComplete) {
  const Texts paths = {dir_.WriteFile("m/a.mp3", Audio('a')), dir_.WriteFile("m/b.mp3", Audio('b')),
                       dir_.WriteFile("m/c.mp3", Audio('c'))};
  Recorder r;
  // Asked after each file is taken in hand: the second one is the last.
  std::size_t begun = 0;
  r.onBegin = [&begun](std::size_t) { ++begun; };
  r.stopAfter = [&begun](std::size_t) { return begun >= 2; };
  const batch::Summary s = batch::Run(engine_, Entries(paths), Journal(), r);
  EXPECT_EQ(s.processed, 2u);
  EXPECT_TRUE(s.stopped);
  EXPECT_EQ(batch::RunSummaryText(s), "stopped after 2 of 3: 2 written, 0 skipped, 0 failed");
  EXPECT_EQ(dir_.ReadFile(paths[2]), Audio('c'));
  std::optional<undo::Session> session = undo::Session::Open(Journal(), dir_.Path("data/"));
  ASSERT_TRUE(session.has_value());
  EXPECT_EQ(session->Count(), 2u);
}

TEST_F(BatchRunTest, AFailedFileIsReportedWithItsCauseAndTheRunGoesOn) {
  const Texts paths = {dir_.Path("m/gone.mp3"), dir_.WriteFile("m/b.mp3", Audio('b'))};
  Recorder r;
  const batch::Summary s = batch::Run(engine_, Entries(paths), Journal(), r);
  const std::string vanished = std::to_string(static_cast<int>(Mp3TagEngine::WriteFailure::Vanished));
  EXPECT_NE(std::find(r.events.begin(), r.events.end(), "failed 0 cause " + vanished), r.events.end());
  EXPECT_NE(std::find(r.events.begin(), r.events.end(), "written 1 b"), r.events.end());
  EXPECT_EQ(s.failed, 1u);
  EXPECT_EQ(s.written, 1u);
}

TEST_F(BatchRunTest, MemoryRunningOutEndsTheRunAsAnErrorNamingTheFileInHand) {
  // a, b, then a again: the group of a and b goes to disk before a is read
  // again, and memory runs out when the third file is taken in hand.
  const Texts paths = {dir_.WriteFile("m/a.mp3", Audio('a')), dir_.WriteFile("m/b.mp3", Audio('b'))};
  Recorder r;
  r.onBegin = [](std::size_t index) {
    if (index == 2) throw std::bad_alloc();
  };
  const batch::Summary s = batch::Run(engine_, Entries({paths[0], paths[1], paths[0]}), Journal(), r);
  EXPECT_TRUE(s.error);
  EXPECT_TRUE(s.stopped);
  EXPECT_EQ(s.inHand, paths[0]);
  EXPECT_EQ(s.written, 2u);
  // What was written before is journalled and can be undone.
  std::optional<undo::Session> session = undo::Session::Open(Journal(), dir_.Path("data/"));
  ASSERT_TRUE(session.has_value());
  EXPECT_EQ(session->Count(), 2u);

  // Memory running out while a group is staged: its files keep their bytes.
  TempDir other;
  const std::string c = other.WriteFile("m/c.mp3", Audio('c')), d = other.WriteFile("m/d.mp3", Audio('d'));
  other.WriteFile("data/.keep", "");
  engine_.DataFolder = other.Path("data/");
  Recorder again;
  again.onBegin = [](std::size_t index) {
    if (index == 1) throw std::bad_alloc();
  };
  const batch::Summary t = batch::Run(engine_, Entries({c, d}), other.Path("data/undo.journal"), again);
  EXPECT_TRUE(t.error);
  EXPECT_EQ(t.inHand, d);
  EXPECT_EQ(t.written, 0u);
  EXPECT_EQ(other.ReadFile(c), Audio('c'));
  EXPECT_FALSE(std::filesystem::exists(other.Path("data/tmp.mp3")));
  EXPECT_FALSE(undo::Session::Open(other.Path("data/undo.journal"), other.Path("data/")).has_value());
}

TEST_F(BatchRunTest, PlanTellsWhatARunWouldDoWithoutWriting) {
  struct Case {
    std::string what;
    std::string path;
    int rgpTag;
    batch::ReadProblem problem;
    bool write;
  };
  const std::string tagged = dir_.WriteFile("p/t.mp3", Tag(Frame("TIT2", std::string("\0t\0", 3))) + Audio('t'));
  const std::string plain = dir_.WriteFile("p/u.mp3", Audio('u'));
  dir_.WriteFile("p/folder.mp3/x", "");
  const Case cases[] = {
      {"already tagged, skip mode", tagged, 1, batch::ReadProblem::None, false},
      {"already tagged, force mode", tagged, 0, batch::ReadProblem::None, true},
      {"not tagged yet", plain, 1, batch::ReadProblem::None, true},
      {"no write choice", plain, -1, batch::ReadProblem::None, false},
      {"missing", dir_.Path("p/none.mp3"), 0, batch::ReadProblem::Missing, false},
      {"a folder", dir_.Path("p/folder.mp3"), 0, batch::ReadProblem::NotAFile, false},
  };
  for (const Case& c : cases) {
    RuleSet rules = TitleFromNameSkippingTagged();
    rules.RGP_Tag = c.rgpTag;
    const std::string before = std::filesystem::is_regular_file(c.path) ? dir_.ReadFile(c.path) : "";
    const batch::FilePlan plan = batch::PlanFile(engine_, rules, Entry(c.path), 4);
    EXPECT_EQ(plan.problem, c.problem) << c.what;
    EXPECT_EQ(plan.write, c.write) << c.what;
    EXPECT_EQ(plan.track, 4) << c.what;
    if (!before.empty()) {
      EXPECT_EQ(dir_.ReadFile(c.path), before) << c.what;
    }
  }
  EXPECT_EQ(batch::PlanFile(engine_, TitleFromNameSkippingTagged(), Entry(tagged), 1).current.TagTitle, "t");
  // A file the system refuses to open.
  test_support::ScriptedFaults faults;
  faults.FailStep(platform::FileStep::OpenRead, 1, EACCES);
  EXPECT_EQ(batch::PlanFile(engine_, TitleFromNameSkippingTagged(), Entry(plain), 1).problem,
            batch::ReadProblem::NotReadable);
  EXPECT_FALSE(batch::ReadProblemText(batch::ReadProblem::NotReadable).empty());
}

TEST_F(BatchRunTest, UndoWalksTheJournalBackAndSaysWhatBecameOfEachFile) {
  const Texts paths = {dir_.WriteFile("m/a.mp3", Audio('a')), dir_.WriteFile("m/b.mp3", Audio('b'))};
  Recorder r;
  batch::Run(engine_, Entries(paths), Journal(), r);
  // b changes after the run: left alone.
  dir_.WriteFile("m/b.mp3", "changed by someone else");
  struct UndoRecorder : batch::UndoObserver {
    Texts events;
    void FileBegins(std::size_t i, const std::string&, std::size_t) override {
      events.push_back("begin " + std::to_string(i));
    }
    void FileEnded(std::size_t, const std::string& path, undo::Outcome o) override {
      events.push_back(path.substr(path.size() - 5) + " " + batch::UndoOutcomeText(o));
    }
    void Progress(std::size_t, std::size_t) override {}
    void Pump() override { events.push_back("pump"); }
    bool StopRequested() override { return false; }
  } u;
  std::optional<undo::Session> session = undo::Session::Open(Journal(), dir_.Path("data/"));
  ASSERT_TRUE(session.has_value());
  const batch::Summary s = batch::Undo(*session, u);
  const Texts expected = {"begin 0", "pump", "b.mp3 changed since the last run: left as it is", "pump",
                          "begin 1", "pump", "a.mp3 restored",                                 "pump"};
  EXPECT_EQ(u.events, expected);
  EXPECT_EQ(dir_.ReadFile(paths[0]), Audio('a'));
  EXPECT_EQ(batch::UndoSummaryText(s), "undo done: 1 restored, 1 changed since, 0 failed");
}

// The undo commits its restores in groups, as the run commits its writes:
// one sync for the group's files rather than two per file. A group closes
// before an earlier write of a file it holds, since that write is restored
// from what the group puts back.
TEST_F(BatchRunTest, UndoRestoresInGroupsEachClosedBeforeAnEarlierWriteOfAFileItHolds) {
  Texts paths;
  for (const char c : {'a', 'b', 'c', 'd', 'e'})
    paths.push_back(dir_.WriteFile("m/"s + c + ".mp3", Audio(c)));
  // a and b twice: each write sets the title from the name and the track.
  const Texts list = {paths[0], paths[1], paths[2], paths[0], paths[3], paths[4], paths[1]};
  Recorder r;
  r.rules.RGP_Tag = 0;
  r.rules.RGP_Nom_Track = 1;
  ASSERT_EQ(batch::Run(engine_, Entries(list), Journal(), r).written, list.size());

  struct Syncs : platform::StepRecorder {
    void Done(const platform::StepDone& step) override {
      files += step.step == platform::FileStep::Sync;
      fileSystems += step.step == platform::FileStep::SyncFileSystem;
      folders += step.step == platform::FileStep::SyncFolder;
    }
    int files = 0, fileSystems = 0, folders = 0;
  } syncs;
  struct UndoRecorder : batch::UndoObserver {
    Texts events;
    void FileBegins(std::size_t i, const std::string& path, std::size_t) override {
      events.push_back("begin " + std::to_string(i) + " " + path.substr(path.size() - 5));
    }
    void FileEnded(std::size_t i, const std::string&, undo::Outcome o) override {
      events.push_back("end " + std::to_string(i) + " " + batch::UndoOutcomeText(o));
    }
    void Progress(std::size_t, std::size_t) override {}
    void Pump() override {}
    bool StopRequested() override { return false; }
  } u;
  std::optional<undo::Session> session = undo::Session::Open(Journal(), dir_.Path("data/"));
  ASSERT_TRUE(session.has_value());
  const platform::SyncGroup::Mode mode = platform::SyncGroup::SetMode(platform::SyncGroup::Mode::WholeFileSystem);
  platform::StepRecorder* const previous = platform::SetStepRecorder(&syncs);
  const batch::Summary s = batch::Undo(*session, u);
  platform::SetStepRecorder(previous);
  platform::SyncGroup::SetMode(mode);

  EXPECT_EQ(batch::UndoSummaryText(s), "undo done: 7 restored, 0 changed since, 0 failed");
  for (const char c : {'a', 'b', 'c', 'd', 'e'}) EXPECT_EQ(dir_.ReadFile(dir_.Path("m/"s + c + ".mp3")), Audio(c)) << c;
  // Undo order: b e d a c b a. The second b waits for the first one's end.
  const auto at = [&](const std::string& event) {
    return std::find(u.events.begin(), u.events.end(), event) - u.events.begin();
  };
  EXPECT_LT(at("end 0 restored"), at("begin 5 b.mp3"));
  EXPECT_LT(at("end 3 restored"), at("begin 6 a.mp3"));
  // Two groups at most (a group also closes after a while, so a slow
  // machine may see more), against seven files' syncs and seven folders'.
  EXPECT_EQ(syncs.files, 0);
  EXPECT_GE(syncs.fileSystems, 2);
  EXPECT_LT(syncs.fileSystems, 7);
  EXPECT_LT(syncs.folders, 7);
}

TEST(RulesFromSettings, StoredValuesBecomeTheRulesTheControlsWouldHold) {
  SettingValues v = PeekSettings("/nonexistent-folder/datas.ini", "/data/");
  auto set = [&v](std::string_view key, std::int32_t i, std::string text = {}) {
    SettingValue& s = v[static_cast<std::size_t>(FindSettingRow(key))];
    s.Integer = i;
    s.Text = std::move(text);
  };
  set("RGP_Nom_Titre", 7);       // past the last option: the last one
  set("RGP_Nom_Artiste", -5);    // below none: none
  set("RGP_Tag", 1);
  set("EDT_Nom_Date", 0, "1987");
  set("CBX_Nom_Genre_List", 0, "classic ROCK");  // the list's own spelling
  set("CBX_Nom_Category_List", 0, "no such entry");
  set("EDT_Nom_Album_Text", 0, "Caf\xC3\xA9");
  const RuleSet r = RulesFromSettings(v);
  EXPECT_EQ(r.RGP_Nom_Titre, 2);
  EXPECT_EQ(r.RGP_Nom_Artiste, -1);
  EXPECT_EQ(r.RGP_Tag, 1);
  EXPECT_EQ(r.EDT_Nom_Date, 1987);
  EXPECT_EQ(r.CBX_Nom_Genre_List, "Classic Rock");
  EXPECT_EQ(r.CBX_Nom_Category_List, "");
  EXPECT_EQ(r.EDT_Nom_Album_Text, "Caf\xC3\xA9");
  for (const char* date : {"", "12x", "99999999999", "+5"}) {
    set("EDT_Nom_Date", 0, date);
    EXPECT_EQ(RulesFromSettings(v).EDT_Nom_Date, 0) << date;
  }
}

}  // namespace
