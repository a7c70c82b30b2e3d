#include "core/review.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/batch_run.h"
#include "core/mp3_tag_engine.h"
#include "support/tag_fixtures.h"
#include "support/temp_dir.h"

namespace {

using namespace std::string_literals;
using test_support::Frame;
using test_support::Tag;
using test_support::TempDir;

std::string Text(const std::string& id, const std::string& latin1) { return Frame(id, "\0"s + latin1); }

std::string Audio() { return "\xFF\xFB\x90\x64"s + std::string(400, 'a'); }

TListe_File Entry(const std::string& path) {
  TListe_File e;
  e.FullPath = path;
  DeriveEntryFields(e);
  return e;
}

// A small library: tagged and untagged files, Unicode names and a UTF-16
// tag, a file already tagged the way the first rules below tag it, a file
// gone since it was listed, a folder named like a file, and one file listed
// twice, apart. "B/Zed.mp3" is tagged as NamesAndFolders tags it.
struct Library {
  TempDir dir;
  std::vector<TListe_File> files;

  Library() {
    const std::string a = dir.WriteFile(
        "A/01 Kites.mp3",
        Tag(Text("TIT2", "Kites") + Text("TPE1", "Old") + Text("TRCK", "1") + Text("TCON", "(17)")) + Audio());
    const std::string rain = dir.WriteFile("A/02 Rain.mp3", Audio());
    const std::string zed =
        dir.WriteFile("B/Zed.mp3", Tag(Text("TIT2", "Zed") + Text("TPE1", "B") + Text("TALB", "B")) + Audio());
    const std::string gone = dir.Path("B/gone.mp3");
    std::filesystem::create_directories(dir.Path("C/dir.mp3"));
    // UTF-16 with a byte order mark: "Утекай".
    const std::string utf16 = "\x01\xFF\xFE\x23\x04\x42\x04\x35\x04\x3A\x04\x30\x04\x39\x04"s;
    const std::string ru =
        dir.WriteFile("Мумий Тролль/Утекай.mp3", Tag(Frame("TIT2", utf16) + Text("COMM", "eng\0old"s)) + Audio());
    for (const std::string& p : {a, rain, zed, gone, dir.Path("C/dir.mp3"), ru, a}) files.push_back(Entry(p));
  }
};

RuleSet NamesAndFolders(int tagChoice) {
  RuleSet r;
  r.RGP_Nom_Titre = 1;
  r.RGP_Nom_Artiste = 1;
  r.RGP_Nom_Album = 1;
  r.RGP_Tag = tagChoice;
  return r;
}

struct RuleCase {
  const char* what;
  RuleSet rules;
};

std::vector<RuleCase> RuleCases() {
  std::vector<RuleCase> cases;
  cases.push_back({"names and folders, every file", NamesAndFolders(0)});
  cases.push_back({"names and folders, skip tagged", NamesAndFolders(1)});
  cases.push_back({"no change, skip tagged", RuleSet{}});
  cases.back().rules.RGP_Tag = 1;
  RuleSet numbered = NamesAndFolders(1);
  numbered.RGP_Nom_Track = 1;
  numbered.RGP_Nom_Comment = 1;
  numbered.EDT_Nom_Comment_Text = "Ripped, \"mixed\"\nby me";
  numbered.RGP_Nom_Date = 1;
  numbered.EDT_Nom_Date = 2009;
  numbered.RGP_Nom_Genre = 2;
  numbered.CBX_Nom_Genre_List = "Classic Rock";
  cases.push_back({"numbered, comment, year, genre, skip tagged", numbered});
  RuleSet none = NamesAndFolders(-1);
  cases.push_back({"no tag option", none});
  return cases;
}

review::Review Filled(const std::vector<TListe_File>& files, const RuleSet& rules, std::size_t slice) {
  review::Review r(files, rules);
  Mp3TagEngine engine;
  while (!r.Done()) EXPECT_GT(r.Step(engine, slice), 0u);
  return r;
}

// What a run did with each file.
class Recorder : public batch::RunObserver {
 public:
  explicit Recorder(RuleSet rules, std::size_t n) : rules_(std::move(rules)), outcomes(n), values(n) {}
  RuleSet Rules() override { return rules_; }
  void FileBegins(std::size_t, const TListe_File&) override {}
  void FileWriting(std::size_t, std::size_t) override {}
  void FileEnded(std::size_t i, batch::FileOutcome outcome, const NewValues& v, Mp3TagEngine::WriteFailure) override {
    outcomes[i] = outcome;
    values[i] = v;
  }
  void Progress(std::size_t, std::size_t) override {}
  void Pump() override {}
  bool StopRequested() override { return false; }

  RuleSet rules_;
  std::vector<batch::FileOutcome> outcomes;
  std::vector<NewValues> values;
};

std::vector<std::string> NewOf(const NewValues& v) {
  return {v.NewTitle, v.NewArtist, v.NewAlbum, v.NewComment, v.NewYear, v.NewTrack, v.NewGenre, v.NewCategory};
}

std::vector<std::string> NewOf(const review::Review& r, std::size_t row) {
  std::vector<std::string> out;
  for (std::size_t f = 0; f < review::kFieldCount; ++f) out.emplace_back(r.New(row, f));
  return out;
}

// The review's promise: a run started afterwards writes exactly the files it
// said it would, with the values it showed; a file listed twice included.
TEST(Review, TheRunDoesWhatTheReviewShowed) {
  for (const RuleCase& c : RuleCases()) {
    SCOPED_TRACE(c.what);
    Library lib;
    if (::geteuid() != 0) {
      // A file the run may not change (root may change any).
      const std::string locked = lib.dir.WriteFile("Locked/01 Still.mp3", Tag(Text("TIT2", "Still")) + Audio());
      ::chmod(locked.c_str(), 0444);
      lib.files.push_back(Entry(locked));
    }
    const review::Review r = Filled(lib.files, c.rules, 2);
    Mp3TagEngine engine;
    engine.DataFolder = lib.dir.Path("data/");
    std::filesystem::create_directories(engine.DataFolder);
    Recorder seen(c.rules, lib.files.size());
    const batch::Summary s = batch::Run(engine, lib.files, lib.dir.Path("data/journal"), seen);
    ASSERT_EQ(s.processed, lib.files.size());
    for (std::size_t i = 0; i < lib.files.size(); ++i) {
      SCOPED_TRACE(lib.files[i].FullPath);
      const bool written = seen.outcomes[i] == batch::FileOutcome::Written;
      EXPECT_EQ(written, r.DecisionOf(i) == review::Decision::Write);
      if (written) {
        EXPECT_EQ(NewOf(seen.values[i]), NewOf(r, i));
      }
    }
    // Read again afterwards under the same rules, no file is left to write
    // in skip mode: what was written reads back as the review had it.
    if (c.rules.RGP_Tag == 1) {
      const review::Review after = Filled(lib.files, c.rules, 100);
      EXPECT_EQ(after.GetCounts().write, 0u);
    }
  }
}

TEST(Review, DecisionsCountsAndMarkedFields) {
  Library lib;
  const review::Review r = Filled(lib.files, NamesAndFolders(1), 1);
  using review::Decision;
  const std::vector<Decision> decisions = {Decision::Write,        Decision::Write,      Decision::AlreadyTagged,
                                           Decision::Unreadable,   Decision::Unreadable, Decision::Write,
                                           Decision::AlreadyTagged};
  for (std::size_t i = 0; i < decisions.size(); ++i) EXPECT_EQ(r.DecisionOf(i), decisions[i]) << i;
  EXPECT_EQ(r.DecisionTextOf(0), "will be written");
  EXPECT_EQ(r.DecisionTextOf(2), "skipped: already tagged");
  EXPECT_EQ(r.DecisionTextOf(3), "cannot be read: " + batch::ReadProblemText(batch::ReadProblem::Missing));
  EXPECT_EQ(r.DecisionTextOf(4), "cannot be read: " + batch::ReadProblemText(batch::ReadProblem::NotAFile));

  // 01 Kites: title, artist and album change; the genre reads "Rock" and
  // stays.
  EXPECT_EQ(r.Current(0, review::Title), "Kites");
  EXPECT_EQ(r.New(0, review::Title), "01 Kites");
  EXPECT_EQ(r.Current(0, review::Genre), "Rock");
  const bool kites[8] = {true, true, true, false, false, false, false, false};
  for (std::size_t f = 0; f < 8; ++f) EXPECT_EQ(r.Changes(0, f), kites[f]) << review::FieldName(f);
  // The Cyrillic file keeps its title (its name), gets artist and album
  // from its folder.
  EXPECT_EQ(r.Current(5, review::Title), "Утекай");
  EXPECT_FALSE(r.Changes(5, review::Title));
  EXPECT_TRUE(r.Changes(5, review::Artist));
  EXPECT_EQ(r.After(5, review::Artist), "Мумий Тролль");
  EXPECT_EQ(r.Current(5, review::Comment), "old");
  // Skipped and unreadable rows change nothing and show what stays.
  EXPECT_FALSE(r.ChangesAny(2));
  EXPECT_FALSE(r.ChangesAny(3));
  EXPECT_EQ(r.After(3, review::Title), "");
  // The second 01 Kites is found as the first one leaves it: already
  // tagged. It is numbered 1 again, the first of a new run of folder "A".
  EXPECT_EQ(r.Current(6, review::Title), "01 Kites");
  EXPECT_EQ(r.TrackNumber(6), 1);
  EXPECT_EQ(r.TrackNumber(1), 2);

  const review::Counts& n = r.GetCounts();
  EXPECT_EQ(n.files, 7u);
  EXPECT_EQ(n.planned, 7u);
  EXPECT_EQ(n.write, 3u);
  EXPECT_EQ(n.changing, 3u);
  EXPECT_EQ(n.alreadyTagged, 2u);
  EXPECT_EQ(n.unreadable, 2u);
  EXPECT_EQ(n.noTagChoice, 0u);
  EXPECT_EQ(n.fieldChanges[review::Title], 2u);
  EXPECT_EQ(n.fieldChanges[review::Artist], 3u);
  EXPECT_EQ(n.fieldChanges[review::Album], 3u);
  EXPECT_EQ(n.fieldChanges[review::Genre], 0u);

  const review::Review none = Filled(lib.files, NamesAndFolders(-1), 4);
  EXPECT_EQ(none.DecisionOf(0), Decision::NoTagChoice);
  EXPECT_EQ(none.DecisionTextOf(0), "skipped: no tag option chosen");
  EXPECT_EQ(none.GetCounts().noTagChoice, 5u);
  EXPECT_FALSE(none.ChangesAny(0));
  EXPECT_EQ(none.After(0, review::Title), "Kites");
}

// Planning again under other rules from the tags read gives what a review
// that reads the files under those rules gives; reading again forgets the
// tags and sees the files as they are now.
TEST(Review, OtherRulesAndReadingAgain) {
  Library lib;
  const std::vector<RuleCase> cases = RuleCases();
  for (const RuleCase& from : cases) {
    for (const RuleCase& to : cases) {
      SCOPED_TRACE(std::string(from.what) + " -> " + to.what);
      review::Review r = Filled(lib.files, from.rules, 3);
      EXPECT_EQ(r.SetRules(to.rules), &from != &to);
      Mp3TagEngine engine;
      // Planning again reads nothing: a file removed now still shows.
      while (!r.Done()) r.Step(engine, 1);
      const review::Review fresh = Filled(lib.files, to.rules, 3);
      for (std::size_t i = 0; i < lib.files.size(); ++i) {
        EXPECT_EQ(r.DecisionOf(i), fresh.DecisionOf(i)) << i;
        EXPECT_EQ(NewOf(r, i), NewOf(fresh, i)) << i;
        for (std::size_t f = 0; f < review::kFieldCount; ++f) EXPECT_EQ(r.Changes(i, f), fresh.Changes(i, f));
      }
      EXPECT_EQ(r.GetCounts().write, fresh.GetCounts().write);
      EXPECT_EQ(r.GetCounts().fieldChanges, fresh.GetCounts().fieldChanges);
    }
  }
  review::Review r = Filled(lib.files, NamesAndFolders(1), 50);
  std::filesystem::remove(lib.files[1].FullPath);
  EXPECT_FALSE(r.SetRules(NamesAndFolders(1)));
  r.Reread();
  EXPECT_EQ(r.Planned(), 0u);
  EXPECT_EQ(r.DecisionOf(0), review::Decision::Pending);
  EXPECT_EQ(r.Current(0, review::Title), "");
  Mp3TagEngine engine;
  while (!r.Done()) r.Step(engine, 4);
  EXPECT_EQ(r.DecisionOf(1), review::Decision::Unreadable);
}

// A file the run would write but may not change is foretold: its write
// will fail, and the file stays as it is.
TEST(Review, AWriteBoundToFail) {
  Library lib;
  const std::string rain = lib.files[1].FullPath;
  std::vector<std::string> asked;
  review::Review r(lib.files, NamesAndFolders(0), [&](const std::string& path) {
    asked.push_back(path);
    return path != rain;
  });
  Mp3TagEngine engine;
  while (!r.Done()) r.Step(engine, 3);
  EXPECT_EQ(r.DecisionOf(1), review::Decision::Unwritable);
  EXPECT_EQ(r.DecisionTextOf(1), "cannot be written: the file is read-only, or you are not allowed to change it");
  EXPECT_FALSE(r.ChangesAny(1));
  EXPECT_EQ(r.After(1, review::Title), "");
  EXPECT_EQ(r.GetCounts().unwritable, 1u);
  EXPECT_EQ(r.GetCounts().write, 4u);
  // Asked once for every file that could be read, not again for the one
  // listed twice, nor when the rules change.
  EXPECT_EQ(asked.size(), 4u);
  r.SetRules(NamesAndFolders(1));
  while (!r.Done()) r.Step(engine, 3);
  EXPECT_EQ(asked.size(), 4u);
  EXPECT_EQ(r.DecisionOf(1), review::Decision::Unwritable);
}

TEST(Review, TheFolderAllPathsShare) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"/m/a/x.mp3", "/m/a/y.mp3"}, "/m/a/"},
      {{"/m/a/x.mp3", "/m/ab/y.mp3"}, "/m/"},
      {{"/m/a/x.mp3"}, "/m/a/"},
      {{"/m/a/x.mp3", "/n/x.mp3"}, "/"},
      {{"x.mp3", "y.mp3"}, ""},
      {{}, ""},
  };
  for (const auto& [paths, folder] : cases) {
    std::vector<TListe_File> files;
    for (const std::string& p : paths) files.push_back(Entry(p));
    const review::Review r(files, RuleSet{});
    EXPECT_EQ(r.CommonFolderLength(), folder.size()) << folder;
    if (!paths.empty()) {
      EXPECT_EQ(r.Path(0).substr(0, r.CommonFolderLength()), folder);
    }
  }
}

TEST(Review, FillsInSlicesAndCountsAsItGoes) {
  Library lib;
  review::Review r(lib.files, NamesAndFolders(0));
  Mp3TagEngine engine;
  EXPECT_EQ(r.GetCounts().files, 7u);
  EXPECT_EQ(r.GetCounts().planned, 0u);
  EXPECT_EQ(r.Step(engine, 3), 3u);
  EXPECT_EQ(r.Planned(), 3u);
  EXPECT_EQ(r.GetCounts().write, 3u);
  EXPECT_EQ(r.DecisionOf(3), review::Decision::Pending);
  EXPECT_EQ(r.Step(engine, 100), 4u);
  EXPECT_TRUE(r.Done());
  EXPECT_EQ(r.Step(engine, 100), 0u);
  // An empty list is done at once.
  review::Review empty({}, RuleSet{});
  EXPECT_TRUE(empty.Done());
  EXPECT_EQ(empty.Step(engine, 5), 0u);
}

TEST(Review, ArrangesBySortFilterAndSearch) {
  TempDir dir;
  std::vector<TListe_File> files;
  const std::pair<const char*, const char*> made[] = {
      {"x/Track 10.mp3", "b"}, {"x/track 2.mp3", "B"}, {"Ёлка/Песня.mp3", "a"}, {"x/Track 1.mp3", "c"}};
  for (const auto& [name, title] : made)
    files.push_back(Entry(dir.WriteFile(name, Tag(Text("TIT2", title)) + Audio())));
  RuleSet rules;  // every title "c": the three other files change
  rules.RGP_Nom_Titre = 2;
  rules.EDT_Nom_Titre_Text = "c";
  rules.RGP_Tag = 1;
  review::Review r(files, rules);
  Mp3TagEngine engine;
  r.Step(engine, 3);  // the last row stays pending
  using V = std::vector<std::uint32_t>;
  review::Arrangement a;
  EXPECT_EQ(review::Arrange(r, a), (V{0, 1, 2, 3}));
  EXPECT_TRUE(review::IsListOrder(a));
  a.descending = true;
  EXPECT_EQ(review::Arrange(r, a), (V{3, 2, 1, 0}));
  a.sortColumn = review::kColumnFile;
  a.descending = false;
  EXPECT_EQ(review::Arrange(r, a), (V{1, 0, 2, 3}));  // pending last; "2" before "10"
  r.Step(engine, 1);
  EXPECT_EQ(review::Arrange(r, a), (V{3, 1, 0, 2}));  // x/ before Ё
  a.descending = true;
  EXPECT_EQ(review::Arrange(r, a), (V{2, 0, 1, 3}));
  // The title after the run: "c" for all of them; then the title now.
  a.sortColumn = review::kColumnFirstField + review::Title;
  a.descending = false;
  EXPECT_EQ(review::Arrange(r, a), (V{2, 1, 0, 3}));  // a, B, b, c: case ties broken by the bytes
  a.sortColumn = review::kColumnDecision;
  EXPECT_EQ(review::Arrange(r, a), (V{0, 1, 2, 3}));
  a.onlyChanges = true;
  EXPECT_EQ(review::Arrange(r, a), (V{0, 1, 2}));
  a = review::Arrangement();
  a.search = "TRACK";
  EXPECT_EQ(review::Arrange(r, a), (V{0, 1, 3}));
  a.search = "ёЛК";
  EXPECT_EQ(review::Arrange(r, a), (V{2}));
  EXPECT_FALSE(review::IsListOrder(a));
}

TEST(Review, NaturalOrder) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      {"Track 2", "Track 10", -1},
      {"track 2", "Track 2", 1},
      {"01", "1", -1},
      {"a", "B", -1},
      {"Été", "été", -1},
      {"Été", "ete", 1},
      {"Ярость", "ягода", 1},
      {"", "a", -1},
      {"x9y", "x09z", -1},
      {"99999999999999999999", "100000000000000000000", -1},
      {"Ωmega", "ωmega", -1},
      {"abc", "abc", 0},
      // Starting where they differ must not cut a number or a character.
      {"/m/x10", "/m/x9", 1},
      {"/m/a01", "/m/a1", -1},
      {"/m/12a", "/m/12B", -1},
      {"/m/Éa", "/m/Èb", 1},
      {"/m/ab", "/m/ab/c", -1},
      {"/m/10/x", "/m/9/y", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(review::NaturalCompare(c.a, c.b), c.expected) << c.a << " | " << c.b;
    EXPECT_EQ(review::NaturalCompare(c.b, c.a), -c.expected) << c.b << " | " << c.a;
  }
  EXPECT_EQ(review::Folded("ÀÉÎ Łódź ΣΊ ЁЖ Z\xFF"), "àéî łódź σί ёж z\xFF");
}

TEST(Review, CsvQuoting) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
      {"Утекай; ok", "Утекай; ok"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(review::CsvField(in), out) << in;

  Library lib;
  review::Review r = Filled(lib.files, NamesAndFolders(1), 7);
  const std::string csv = review::CsvText(r, {5, 3});
  const std::string header =
      "#,File,Decision,Title,New title,Artist,New artist,Album,New album,Comment,New comment,Date,New date,"
      "Track,New track,Genre,New genre,Category,New category\r\n";
  ASSERT_EQ(csv.substr(0, header.size()), header);
  const std::string ru = csv.substr(header.size(), csv.find("\r\n", header.size()) + 2 - header.size());
  EXPECT_EQ(ru, "6," + lib.files[5].FullPath +
                    ",will be written,Утекай,Утекай,,Мумий Тролль,,Мумий Тролль,old,old,,,,,,,,\r\n");
  EXPECT_EQ(csv.substr(header.size() + ru.size()),
            "4," + lib.files[3].FullPath + ",\"cannot be read: " + batch::ReadProblemText(batch::ReadProblem::Missing) +
                "\",,,,,,,,,,,,,,,,\r\n");

  const std::string out = lib.dir.Path("review.csv");
  ASSERT_TRUE(review::WriteCsv(r, {5, 3}, out));
  EXPECT_EQ(lib.dir.ReadFile(out), csv);
  EXPECT_FALSE(review::WriteCsv(r, {5, 3}, lib.dir.Path("no/such/folder/review.csv")));
}

}  // namespace
