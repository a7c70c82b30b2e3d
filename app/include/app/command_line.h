// The program's command line, as a desktop's "Open With", a terminal or a
// script gives it: files and folders for the window, a headless run, a dry
// run, an undo, or a request for help or the version. Qt-free, so that every
// mistake is reported before a display is needed.
#pragma once

#include <string>
#include <vector>

struct CommandLine {
  enum class Action { Window, Run, DryRun, Undo, Help, Version, Error };
  enum class Format { Text, Tsv };
  Action action = Action::Window;
  // The files and folders to work on, in the order given, each made
  // absolute against the current folder and lexically normalized ("." and
  // ".." steps and doubled or trailing "/" taken out), so that a file's
  // folder is known as it is for a dropped file. Bytes as given.
  std::vector<std::string> paths;
  // --settings: the settings file a headless run takes its rules from;
  // empty for the one in the data folder. Absolute, as the paths.
  std::string settingsFile;
  // --format: how a dry run prints its plan.
  Format format = Format::Text;
  // The window framework's own options (-platform NAME, -style NAME, ...)
  // were given; only the window takes them.
  bool frameworkOptions = false;
  // Error: what was wrong, for the terminal.
  std::string error;
};

// `args` are the arguments after the program's name. "-h"/"--help" and
// "-v"/"--version" win over anything else; "--" ends the options; empty
// arguments are left out. Errors: an unknown option; two of --run,
// --dry-run and --undo; --settings without a file, or without --run or
// --dry-run; --format other than "text" or "tsv", or without --dry-run;
// paths after --undo; the window framework's options with a headless
// action.
CommandLine ParseCommandLine(const std::vector<std::string>& args, const std::string& currentFolder);

// What "--help" prints, and what "--version" prints.
std::string UsageText();
std::string VersionText();
