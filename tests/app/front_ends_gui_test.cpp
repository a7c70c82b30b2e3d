// The two front ends of one core: the same job through the window and
// headless gives the same bytes and decisions, an undo in one undoes a run
// of the other, and a headless run stopped by SIGINT leaves every file old or
// new with the journal describing exactly the files written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/command_line.h"
#include "app/headless.h"
#include "core/undo_journal.h"
#include "gui_support/mp3_fixtures.h"
#include "gui_support/program_windows.h"
#include "support/mutagen_reader.h"
#include "support/tag_fixtures.h"
#include "widgets/image_list_box.h"
#include "widgets/radio_group.h"
#include "widgets/text_edit.h"
#include "windows/UF_Main.h"

namespace {

namespace fs = std::filesystem;
using test_support::ClickOption;
using test_support::DropPaths;
using test_support::ListItems;
using test_support::ProgramWindows;
using test_support::RunFixtureTool;
using test_support::ToolResult;
using test_support::TypeInto;
using Texts = std::vector<std::string>;

Texts Lines(const std::string& text) {
  Texts lines;
  std::size_t start = 0, end;
  while ((end = text.find('\n', start)) != std::string::npos) {
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Every regular file below `root`, by its path relative to it, with its bytes.
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::FILE* f = std::fopen(e.path().c_str(), "rb");
    std::string bytes;
    char buffer[8192];
    std::size_t got;
    while (f && (got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, got);
    if (f) std::fclose(f);
    files[fs::relative(e.path(), root).string()] = bytes;
  }
  return files;
}

class FrontEnds : public ::testing::Test {
 protected:
  void SetUp() override {
    p_.Create();
    p_.ShowAndActivate();
  }
  std::string P(const std::string& relative) const { return p_.Dir().Path(relative); }

  // The fixture library (files tagged by mutagen, kid3-cli, eyeD3 and id3v2
  // under Unicode names), a file already tagged as the rules would tag it, a
  // file whose write fails, under `root`.
  void BuildTree(const std::string& root) {
    const std::string audio = p_.Dir().WriteFile("source/audio.bin", test_support::MpegAudio(40, 7));
    const std::string cover = p_.Dir().WriteFile("source/cover.jpg", "\xFF\xD8\xFF\xE0 cover \xFF\xD9");
    const ToolResult made = RunFixtureTool({"library", root, audio, cover});
    ASSERT_EQ(made.status, 0) << made.output;
    // Already tagged: title, album and comment as the rules give them.
    p_.Dir().WriteFile(fs::relative(root + "/Done/Tagged.mp3", p_.Dir().path()).string(),
                       test_support::Tag(test_support::Frame("TIT2", std::string("\0Tagged\0", 8)) +
                                         test_support::Frame("TALB", std::string("\0Album \xC9t\xE9\0", 11)) +
                                         test_support::Frame("COMM", std::string("\0eng\0note\0", 10))) +
                           test_support::MpegAudio(5, 3));
    // Its tag claims more bytes than the file holds: the write fails.
    p_.Dir().WriteFile(fs::relative(root + "/Done/Cut.mp3", p_.Dir().path()).string(),
                       test_support::Header(5000) + "TIT2");
  }

  // Title from the file name, a custom album and comment, other fields kept,
  // files already tagged skipped; saved to the settings file as a close
  // saves them.
  void SetRules() {
    for (RadioGroup* g : {F_Main->RGP_Nom_Artiste, F_Main->RGP_Nom_Date, F_Main->RGP_Nom_Track,
                          F_Main->RGP_Nom_Genre, F_Main->RGP_Nom_Category})
      ClickOption(g, 0);
    ClickOption(F_Main->RGP_Nom_Titre, 1);
    ClickOption(F_Main->RGP_Nom_Album, 2);
    TypeInto(F_Main->EDT_Nom_Album_Text, "Album \xC3\x89t\xC3\xA9");
    ClickOption(F_Main->RGP_Nom_Comment, 1);
    TypeInto(F_Main->EDT_Nom_Comment_Text, "note");
    ClickOption(F_Main->RGP_Tag, 1);
    F_Main->FormClose(F_Main);
  }

  struct Headless {
    int status;
    std::string out;
  };
  Headless RunHeadlessLine(const Texts& args) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    HeadlessOutput output;
    output.out = out;
    output.err = err;
    const int status = RunHeadless(ParseCommandLine(args, p_.Dir().path()), output);
    std::string text;
    std::rewind(out);
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, out)) > 0) text.append(buffer, got);
    std::fclose(out);
    std::fclose(err);
    return {status, text};
  }

  void RunInWindow(const std::string& folder) {
    QTest::mouseClick(F_Main->BTN_Clear_Liste, Qt::LeftButton);
    DropPaths(F_Main->LBX_File->viewport(), {folder});
    QTest::mouseClick(F_Main->BTN_Start, Qt::LeftButton);
  }

  void UndoInWindow() {
    p_.confirmAnswers.push_back(true);
    F_Main->RefreshUndoAction();
    ASSERT_TRUE(F_Main->ACT_Undo->isEnabled());
    F_Main->ACT_Undo->trigger();
  }

  ProgramWindows p_;
};

TEST_F(FrontEnds, TheSameJobGivesTheSameBytesAndDecisionsInBoth) {
  BuildTree(P("A"));
  fs::copy(P("A"), P("B"), fs::copy_options::recursive);
  SetRules();

  RunInWindow(P("A"));
  // The window's decisions, by file, from the state digits of the items.
  std::map<std::string, char> windowSays;
  for (const std::string& item : ListItems())
    windowSays[fs::relative(item.substr(0, item.size() - 2), P("A")).string()] = item.back();

  const Headless h = RunHeadlessLine({"--run", P("B")});
  EXPECT_EQ(h.status, 1) << h.out;  // the cut file failed
  std::map<std::string, char> headlessSays;
  const std::map<std::string, char> digit = {{"written", '1'}, {"skipped", '2'}, {"failed", '3'}};
  for (const std::string& line : Lines(h.out)) {
    const std::size_t colon = line.find(".mp3: ");
    if (colon == std::string::npos) continue;
    const std::string word = line.substr(colon + 6, line.find(':', colon + 6) - colon - 6);
    headlessSays[fs::relative(line.substr(0, colon + 4), P("B")).string()] = digit.at(word);
  }
  EXPECT_EQ(headlessSays, windowSays);
  EXPECT_EQ(windowSays["Done/Tagged.mp3"], '2');
  EXPECT_EQ(windowSays["Done/Cut.mp3"], '3');
  EXPECT_EQ(windowSays.size(), 9u);
  // Byte for byte the same files.
  const auto a = Tree(P("A")), b = Tree(P("B"));
  ASSERT_EQ(a.size(), b.size());
  for (const auto& [path, bytes] : a) EXPECT_TRUE(b.at(path) == bytes) << path;
}

TEST_F(FrontEnds, EachUndoesTheOthersRun) {
  BuildTree(P("L"));
  const auto original = Tree(P("L"));
  SetRules();

  // Headless run, undone from the window.
  ASSERT_EQ(RunHeadlessLine({"--run", P("L")}).status, 1);
  ASSERT_NE(Tree(P("L")), original);
  UndoInWindow();
  EXPECT_EQ(Tree(P("L")), original);
  EXPECT_FALSE(fs::exists(p_.DataFolder() + undo::kJournalName));

  // Windowed run, undone headless.
  RunInWindow(P("L"));
  ASSERT_NE(Tree(P("L")), original);
  const Headless undone = RunHeadlessLine({"--undo"});
  EXPECT_EQ(undone.status, 0) << undone.out;
  EXPECT_EQ(Tree(P("L")), original);
}

#ifdef QUILLON_PROGRAM
// A child `quillon --run` over `folder`, its output thrown away.
pid_t StartRun(const std::string& folder, const std::string& xdg) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    std::FILE* null = std::fopen("/dev/null", "w");
    if (null) {
      ::dup2(::fileno(null), 1);
      ::dup2(::fileno(null), 2);
    }
    ::execl(QUILLON_PROGRAM, QUILLON_PROGRAM, "--run", folder.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

TEST_F(FrontEnds, SigintStopsAHeadlessRunAfterTheFileInHand) {
  // Many small files in several folders, so that a signal lands mid-run.
  std::vector<std::string> files;
  std::map<std::string, std::string> old;
  for (int folder = 0; folder < 6; ++folder) {
    for (int i = 0; i < 60; ++i) {
      const std::string bytes = test_support::MpegAudio(2, static_cast<unsigned>(folder * 100 + i));
      const std::string path =
          p_.Dir().WriteFile("S/" + std::to_string(folder) + "/" + std::to_string(i) + ".mp3", bytes);
      files.push_back(path);
      old[path] = bytes;
    }
  }
  const std::string xdg = P("child-xdg");
  const std::string journal = xdg + "/_data_Quillon/" + undo::kJournalName;
  std::mt19937 random(12345);
  int stoppedMidRun = 0;
  for (int attempt = 0; attempt < 8 && stoppedMidRun < 3; ++attempt) {
    const pid_t child = StartRun(P("S"), xdg);
    ASSERT_GT(child, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30 + random() % 150));
    ::kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A signal that lands before the program has taken SIGINT over (while
    // it is still loading) ends it at once: nothing can have been written.
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) {
      for (const std::string& f : files) EXPECT_EQ(p_.Dir().ReadFile(f), old[f]) << f;
      continue;
    }
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    const int code = WEXITSTATUS(status);
    ASSERT_TRUE(code == 130 || code == 0) << code;
    // Every file old or new; the journal lists exactly the files that are new.
    std::set<std::string> changed;
    for (const std::string& f : files) {
      const std::string now = p_.Dir().ReadFile(f);
      if (now == old[f]) continue;
      changed.insert(f);
      EXPECT_EQ(now.substr(0, 4), "ID3\x03") << f;
      EXPECT_EQ(test_support::AudioOf(now), old[f]) << f;
    }
    std::set<std::string> journalled;
    if (std::optional<undo::Contents> c = undo::ReadJournal(journal)) {
      for (const undo::Entry& e : c->pending) journalled.insert(e.path);
    }
    EXPECT_EQ(journalled, changed);
    if (code == 130 && !changed.empty() && changed.size() < files.size()) ++stoppedMidRun;
    // Back to the old bytes for the next attempt.
    for (const std::string& f : files) p_.Dir().WriteFile(fs::relative(f, p_.Dir().path()).string(), old[f]);
    fs::remove(journal);
  }
  EXPECT_GE(stoppedMidRun, 1);
}
#endif

}  // namespace
