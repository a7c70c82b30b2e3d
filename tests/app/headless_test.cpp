// The headless front end in-process: command lines and their exit status and
// first line, a dry run that touches nothing, a run and its undo.
#include "app/headless.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "core/batch_run.h"
#include "core/undo_journal.h"
#include "support/tag_fixtures.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::Frame;
using test_support::Tag;
using test_support::TempDir;
using Texts = std::vector<std::string>;

// 400 copies of one byte with no tag; a different fill per file lets a restore be checked byte for
// byte.
std::string Audio(char fill) { return std::string(400, fill); }

// The whole text a stream received.
std::string Contents(std::FILE* f) {
  // The stream is rewound first, because RunHeadless leaves the position at the end of what it
  // wrote.
  std::string text;
  std::rewind(f);
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, got);
  return text;
}

// With no newline, find gives npos and the whole text is kept; empty text gives "".
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

struct Result {
  int status;
  std::string out, err;
};

// Each test gets its own temporary folder, and XDG_DATA_HOME points inside it, so settings,
// journal and lock never touch the user's real data folder.
class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The previous value is saved only if the variable was set, so TearDown can tell "restore"
    // from "unset".
    if (const char* old = std::getenv("XDG_DATA_HOME")) oldXdg_ = old;
    ::setenv("XDG_DATA_HOME", dir_.Path("xdg").c_str(), 1);
  }
  // Puts the environment back as it was, for the tests that run after this one in the same
  // process.
  void TearDown() override {
    if (oldXdg_) {
      ::setenv("XDG_DATA_HOME", oldXdg_->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
  }
  // The tests find the data folder as "_data_Quillon" under XDG_DATA_HOME; the trailing slash lets
  // file names be appended directly.
  std::string DataFolder() const { return dir_.Path("xdg/_data_Quillon/"); }

  // Arguments are parsed against the temporary folder, as if the program were started there. Both
  // streams are temporary files, read back in full and then closed.
  Result Run(const Texts& args) {
    const CommandLine line = ParseCommandLine(args, dir_.path());
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    HeadlessOutput output;
    output.out = out;
    output.err = err;
    const int status = RunHeadless(line, output);
    Result r{status, Contents(out), Contents(err)};
    std::fclose(out);
    std::fclose(err);
    return r;
  }

  TempDir dir_;
  std::optional<std::string> oldXdg_;
};

// The cases run in order against one folder and one data folder. "--undo" finds nothing because no
// run before it wrote a file: the dry runs write nothing, the next two stop with status 2,
// notes.txt is left out, and the one file in "bad" fails.
TEST_F(HeadlessTest, CommandLinesGiveTheirExitStatusAndFirstLine) {
  const std::string a = dir_.WriteFile("m/a.mp3", Audio('a'));
  dir_.WriteFile("m/b.mp3", Audio('b'));
  dir_.WriteFile("notes.txt", "not music");
  // A tag claiming more bytes than the file holds: its write fails.
  const std::string cut = dir_.WriteFile("bad/cut.mp3", test_support::Header(900) + "TIT2");
  dir_.WriteFile("rules.ini", "[integer]\nRGP_Nom_Titre=1\nRGP_Tag=0\n");
  struct Case {
    Texts args;
    int status;
    std::string out;  // first line of standard output
    std::string err;  // first line of standard error
  };
  // As the cases show: status 0 when all went through, even if a non-MP3 was left out with a note
  // on standard error; 1 when a file failed; 2 when a path or the settings file is missing, before
  // any work starts.
  const Case cases[] = {
      {{"--dry-run", "m"}, 0, a + ": written", ""},
      {{"--dry-run", "--format=tsv", "m"}, 0, "path\tdecision\ttitle old\ttitle new\tartist old\tartist new"
                                              "\talbum old\talbum new\tcomment old\tcomment new\tdate old"
                                              "\tdate new\ttrack old\ttrack new\tgenre old\tgenre new"
                                              "\tcategory old\tcategory new", ""},
      {{"--run", "m/missing.mp3"}, 2, "", "quillon: " + dir_.Path("m/missing.mp3") + ": no such file or folder"},
      {{"--run", "--settings", "nope.ini", "m"}, 2, "",
       "quillon: cannot read the settings file '" + dir_.Path("nope.ini") + "'"},
      {{"--run", "notes.txt"}, 0, "0 written, 0 skipped, 0 failed in 0.0 s",
       "quillon: " + dir_.Path("notes.txt") + ": not an MP3 file, left out"},
      {{"--run", "--settings=rules.ini", "bad"}, 1,
       cut + ": failed: Not written: its tag claims more bytes than the file holds, so the file looks damaged.", ""},
      {{"--undo"}, 0, "nothing to undo", ""},
      {{"--run", "--settings", "rules.ini", "m"}, 0, a + ": written", ""},
  };
  for (const Case& c : cases) {
    const Result r = Run(c.args);
    std::string what;
    for (const std::string& arg : c.args) what += arg + " ";
    EXPECT_EQ(r.status, c.status) << what << "\n" << r.out << r.err;
    EXPECT_EQ(FirstLine(r.out), c.out) << what;
    EXPECT_EQ(FirstLine(r.err), c.err) << what;
  }
  // The last run wrote both files with the title from their names.
  EXPECT_EQ(dir_.ReadFile(a).substr(0, 4), "ID3\x03");
  const Result undo = Run({"--undo"});
  EXPECT_EQ(undo.status, 0) << undo.out << undo.err;
  // This takes the last line: searching back from size() - 2 skips the final newline and lands on
  // the one before the last line. Only its first 34 characters are compared.
  EXPECT_EQ(undo.out.substr(undo.out.rfind('\n', undo.out.size() - 2) + 1, 34),
            "2 restored, 0 changed since, 0 fai");
  EXPECT_EQ(dir_.ReadFile(a), Audio('a'));
}

TEST_F(HeadlessTest, DryRunShowsEveryChangeAndTouchesNothing) {
  const std::string a =
      dir_.WriteFile("Album/01 Kites.mp3", Tag(Frame("TIT2", std::string("\0old\0", 5))) + Audio('a'));
  const std::string b = dir_.WriteFile("Album/02 Rain.mp3", Tag(Frame("TIT2", std::string("\0" "02 Rain\0", 9))) +
                                                                Audio('b'));
  // The expected output below shows the file whose title already matches its name reported as
  // skipped.
  dir_.WriteFile("rules.ini", "[integer]\nRGP_Nom_Titre=1\nRGP_Nom_Artiste=0\nRGP_Nom_Album=0\nRGP_Tag=1\n");
  // Inode and nanosecond mtime are compared as well as bytes, because rewriting a file through a
  // new file and a rename keeps the bytes but changes the inode.
  struct stat before[2] {};
  ASSERT_EQ(::stat(a.c_str(), &before[0]), 0);
  ASSERT_EQ(::stat(b.c_str(), &before[1]), 0);
  const std::string bytesA = dir_.ReadFile(a), bytesB = dir_.ReadFile(b);

  const Result r = Run({"--dry-run", "--settings", "rules.ini", "Album"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, a + ": written\n  title: old -> 01 Kites\n" + b +
                       ": skipped: already tagged\n1 to write, 1 to skip, 0 cannot be read\n");
  // Nothing written: bytes, times and inodes as they were, no data folder.
  struct stat after[2] {};
  ASSERT_EQ(::stat(a.c_str(), &after[0]), 0);
  ASSERT_EQ(::stat(b.c_str(), &after[1]), 0);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(after[k].st_ino, before[k].st_ino);
    EXPECT_EQ(after[k].st_mtim.tv_sec, before[k].st_mtim.tv_sec);
    EXPECT_EQ(after[k].st_mtim.tv_nsec, before[k].st_mtim.tv_nsec);
  }
  EXPECT_EQ(dir_.ReadFile(a), bytesA);
  EXPECT_EQ(dir_.ReadFile(b), bytesB);
  // A dry run does not even create the data folder, so it leaves no journal and takes no lock.
  EXPECT_FALSE(fs::exists(dir_.Path("xdg")));

  // A value with a backslash stays one field: every row has the header's
  // 18 fields.
  dir_.WriteFile("rules.ini", "[integer]\nRGP_Nom_Titre=0\nRGP_Nom_Artiste=0\nRGP_Nom_Album=0\nRGP_Nom_Comment=1\n"
                              "[string]\nEDT_Nom_Comment_Text=a\\b\n");
  const Result tsv = Run({"--dry-run", "--format=tsv", "--settings", "rules.ini", "Album"});
  EXPECT_EQ(tsv.status, 0);
  // Length a.size() + 25 covers the path, "\twrite", both titles "old", five empty fields and then
  // "a\\b" with its tab. The backslash comes out doubled in TSV.
  EXPECT_EQ(tsv.out.substr(tsv.out.find('\n') + 1, a.size() + 25),
            a + "\twrite\told\told\t\t\t\t\t\ta\\\\b\t");
  std::size_t rows = 0;
  for (std::size_t at = 0; (at = tsv.out.find('\n', at)) != std::string::npos; ++at) ++rows;
  // One header line plus one line per file.
  EXPECT_EQ(rows, 3u);
  for (std::size_t start = 0, end; (end = tsv.out.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string row = tsv.out.substr(start, end - start);
    // 17 tabs means 18 fields, the header's count, on every row.
    EXPECT_EQ(std::count(row.begin(), row.end(), '\t'), 17) << row;
  }
  EXPECT_FALSE(fs::exists(dir_.Path("xdg")));
}

TEST_F(HeadlessTest, RunsWithTheStoredFolderWhenNoPathIsNamed) {
  const std::string a = dir_.WriteFile("stored/a.mp3", Audio('a'));
  dir_.WriteFile("xdg/_data_Quillon/datas.ini",
                 "[integer]\nRGP_Nom_Titre=1\n[string]\nDED_Folder=" + dir_.Path("stored") + "\n");
  // With no path given, --run takes the folder stored as DED_Folder in datas.ini.
  const Result r = Run({"--run"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FirstLine(r.out), a + ": written");
  // The settings file is read, never written.
  EXPECT_EQ(dir_.ReadFile(DataFolder() + "datas.ini"),
            "[integer]\nRGP_Nom_Titre=1\n[string]\nDED_Folder=" + dir_.Path("stored") + "\n");
  // The run left a journal, so it can be undone.
  EXPECT_TRUE(fs::exists(DataFolder() + undo::kJournalName));

  // A stored folder that no longer exists stops the run with status 2.
  dir_.WriteFile("xdg/_data_Quillon/datas.ini", "[string]\nDED_Folder=" + dir_.Path("gone") + "\n");
  const Result gone = Run({"--run"});
  EXPECT_EQ(gone.status, 2);
  EXPECT_EQ(FirstLine(gone.err), "quillon: the stored folder '" + dir_.Path("gone") + "' does not exist");
}

// Another job at work with the same data folder (a window's run, a second
// terminal): a run and an undo refuse to start, say why and touch nothing;
// once it is over they go ahead.
TEST_F(HeadlessTest, WhileAnotherJobHoldsTheDataFolderRunAndUndoRefuse) {
  const std::string a = dir_.WriteFile("m/a.mp3", Audio('a'));
  dir_.WriteFile("rules.ini", "[integer]\nRGP_Nom_Titre=1\nRGP_Tag=0\n");
  ASSERT_EQ(Run({"--run", "--settings=rules.ini", "m"}).status, 0);
  const std::string written = dir_.ReadFile(a);
  const std::string journal = dir_.ReadFile(DataFolder() + undo::kJournalName);
  ASSERT_NE(written, Audio('a'));

  // Holding this lock stands for another job using the same data folder; resetting the optional
  // releases it.
  std::optional<platform::FileLock> other = batch::LockJobs(DataFolder());
  ASSERT_TRUE(other);
  // New rules that would change the title again, so a run that went ahead would alter the file.
  dir_.WriteFile("rules.ini", "[integer]\nRGP_Nom_Titre=2\nRGP_Tag=0\n[string]\nEDT_Nom_Titre_Text=x\n");
  for (const Texts& args : {Texts{"--run", "--settings=rules.ini", "m"}, Texts{"--undo"}}) {
    const Result r = Run(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_EQ(r.err, "quillon: " + batch::JobsBusyText() + "\n") << args[0];
  }
  EXPECT_EQ(dir_.ReadFile(a), written);
  // The journal is byte for byte the same, so the refused undo did not use it up.
  EXPECT_EQ(dir_.ReadFile(DataFolder() + undo::kJournalName), journal);

  other.reset();
  // With the lock released, the same journal undoes the first run.
  EXPECT_EQ(Run({"--undo"}).status, 0);
  EXPECT_EQ(dir_.ReadFile(a), Audio('a'));
}

}  // namespace
