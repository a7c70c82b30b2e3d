// The command line as a desktop's "Open With" or a terminal gives it.
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace {

using Action = CommandLine::Action;
using Texts = std::vector<std::string>;

// Every case parses with "/home/u" as the working folder. Relative arguments are joined to it, "."
// and ".." and doubled slashes collapse, and a trailing slash is dropped except on "/". After
// "--", dashed arguments are paths, and a lone "-" is a path too.
TEST(CommandLine, PathsAreMadeAbsoluteAndNormalLikeADroppedOne) {
  struct Case {
    Texts args;
    Texts paths;
  };
  const Case cases[] = {
      {{}, {}},
      {{"a.mp3"}, {"/home/u/a.mp3"}},
      {{"some/folder/", "./b.mp3", "../x/c.mp3"}, {"/home/u/some/folder", "/home/u/b.mp3", "/home/x/c.mp3"}},
      {{"/music//Artist/./Album/"}, {"/music/Artist/Album"}},
      {{"/"}, {"/"}},
      {{"", "d.mp3"}, {"/home/u/d.mp3"}},  // an empty argument names nothing
      {{"--", "-odd.mp3", "--help"}, {"/home/u/-odd.mp3", "/home/u/--help"}},
      {{"-"}, {"/home/u/-"}},
      // File names are bytes, not text: kept as they are.
      {{"caf\xE9.mp3", "\xC3\xA9t\xC3\xA9"}, {"/home/u/caf\xE9.mp3", "/home/u/\xC3\xA9t\xC3\xA9"}},
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.args, "/home/u");
    EXPECT_EQ(line.action, Action::Window);
    // The first argument labels a failing case; "(none)" stands in for the empty case, where
    // args[0] does not exist.
    EXPECT_EQ(line.paths, c.paths) << (c.args.empty() ? "(none)" : c.args[0]);
  }
}

// From the cases: help or version beats an unknown option whatever the order. Between the two, the
// first given wins ("-v --help" gives Version). An unknown option alone is an error, and after
// "--" nothing is taken as an option.
TEST(CommandLine, HelpAndVersionWinAndUnknownOptionsAreRefused) {
  struct Case {
    Texts args;
    Action action;
  };
  const Case cases[] = {
      {{"--help"}, Action::Help},
      {{"a.mp3", "-h"}, Action::Help},
      {{"--version"}, Action::Version},
      {{"-v", "--help"}, Action::Version},
      {{"--bogus", "--help"}, Action::Help},
      {{"a.mp3", "--bogus"}, Action::Error},
      {{"-x"}, Action::Error},
      {{"--", "--version"}, Action::Window},
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.args, "/home/u");
    // back() is only safe because every case here has at least one argument.
    EXPECT_EQ(line.action, c.action) << c.args.back();
    // Only a window action keeps paths; help, version and errors come back with none.
    if (line.action != Action::Window) {
      EXPECT_TRUE(line.paths.empty());
    }
  }
  // The error text quotes the option exactly as it was given.
  EXPECT_EQ(ParseCommandLine({"--bogus"}, "/").error, "unknown option '--bogus'");
  EXPECT_EQ(VersionText(), std::string("Quillon ") + QUILLON_VERSION + "\n");
  // The usage text only has to mention --version; its other wording is not pinned.
  EXPECT_NE(UsageText().find("--version"), std::string::npos);
}

// --run and --dry-run may appear with paths in any order, and --run may be repeated. Conflicts
// name the pair in the order given. --settings needs a non-empty value and is only allowed with
// --run or --dry-run. --format, in either its spaced or "=" form, is only allowed with --dry-run
// and accepts text or tsv. Window options such as -platform, -style, -reverse and --style= are
// accepted for the window but refused with any headless action.
TEST(CommandLine, HeadlessActionsAndTheirOptions) {
  struct Case {
    Texts args;
    Action action;
    std::string error;  // for Action::Error
  };
  const Case cases[] = {
      {{"--run", "a.mp3"}, Action::Run, ""},
      {{"b", "--dry-run", "--format=tsv"}, Action::DryRun, ""},
      {{"--dry-run", "--format", "text"}, Action::DryRun, ""},
      {{"--undo"}, Action::Undo, ""},
      {{"--run", "--run"}, Action::Run, ""},
      {{"--run", "--settings", "r.ini"}, Action::Run, ""},
      {{"-platform", "offscreen", "a.mp3"}, Action::Window, ""},
      {{"--style=fusion", "-reverse"}, Action::Window, ""},
      {{"--run", "--undo"}, Action::Error, "--run and --undo cannot be combined"},
      {{"--dry-run", "--run"}, Action::Error, "--dry-run and --run cannot be combined"},
      {{"--run", "--settings"}, Action::Error, "option '--settings' needs a value"},
      {{"--run", "--settings="}, Action::Error, "option '--settings' needs a file"},
      {{"--settings", "r.ini"}, Action::Error, "--settings applies to --run and --dry-run"},
      {{"--run", "--format=tsv"}, Action::Error, "--format applies to --dry-run"},
      {{"--dry-run", "--format=csv"}, Action::Error, "unknown format 'csv' (use text or tsv)"},
      {{"--undo", "a.mp3"}, Action::Error, "--undo takes no file or folder"},
      {{"--run", "-style", "fusion"}, Action::Error, "window options do not apply to a headless run"},
      {{"--nonsense"}, Action::Error, "unknown option '--nonsense'"},
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.args, "/home/u");
    EXPECT_EQ(line.action, c.action) << c.args[0];
    EXPECT_EQ(line.error, c.error) << c.args[0];
  }
  // "-platform" after a path still makes the line an error: window options are refused wherever
  // they appear.
  const CommandLine run = ParseCommandLine({"--run", "--settings", "cfg/r.ini", "x", "-platform", "y"}, "/h");
  EXPECT_EQ(run.action, Action::Error);
  const CommandLine dry = ParseCommandLine({"--dry-run", "--settings=../r.ini", "--format=tsv", "x"}, "/h/u");
  // The settings path is resolved like a file argument: "../r.ini" from "/h/u" gives "/h/r.ini".
  EXPECT_EQ(dry.settingsFile, "/h/r.ini");
  EXPECT_EQ(dry.format, CommandLine::Format::Tsv);
  EXPECT_EQ(dry.paths, Texts{"/h/u/x"});
  const CommandLine window = ParseCommandLine({"-platform", "offscreen", "a.mp3"}, "/h");
  EXPECT_EQ(window.paths, Texts{"/h/a.mp3"});
  // The value "offscreen" is consumed by -platform, so only a.mp3 becomes a path.
  EXPECT_TRUE(window.frameworkOptions);
}

}  // namespace
