/*
 * Turns the arguments into a CommandLine in one pass: options set the action, the settings file or
 * the dry-run format, and every other argument becomes an absolute, normalized path. An error does
 * not stop the scan; only the first message is kept. The checks that need the whole line run after
 * the loop: which action --settings and --format go with, paths after --undo, and window options
 * with a headless action. Any error makes the result an Error line carrying only that message,
 * while help and version return as soon as they are met among the options.
 */
#include "app/command_line.h"

#include <array>
#include <filesystem>
#include <string_view>

namespace {

// Joins a relative argument to the current folder and normalizes it lexically, without touching
// the file system: "a/../b/" in "/home/u" becomes "/home/u/b/", and the loop below makes that
// "/home/u/b". The size test keeps the root "/" as it is.
std::string Absolute(const std::string& arg, const std::string& currentFolder) {
  std::filesystem::path path(arg);
  if (path.is_relative()) path = std::filesystem::path(currentFolder) / path;
  std::string normal = path.lexically_normal().string();
  // "/music/" names the same folder as "/music", and a drop gives the latter.
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

// The options QApplication takes out of the command line itself, with and
// without a value; accepted for the window, with one or two leading dashes.
constexpr std::array<std::string_view, 13> kFrameworkOptionsWithValue = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
    "qwindowtitle", "session", "style", "stylesheet", "display", "geometry", "qmljsdebugger"};
// Flags take no value, so only the option itself is passed over.
constexpr std::array<std::string_view, 5> kFrameworkFlags = {"reverse", "widgetcount", "nograb", "dograb",
                                                             "sync"};

// The name of an option without its dashes and without "=value".
std::string_view OptionName(std::string_view arg) {
  // One dash is always dropped and a second when present, so "-style=x" and "--style=x" both give
  // "style". The caller never passes "-" alone, so at least one character follows the dash.
  arg.remove_prefix(arg.size() > 1 && arg[1] == '-' ? 2 : 1);
  // Without '=', find gives npos and substr keeps the whole rest.
  return arg.substr(0, arg.find('='));
}

template <std::size_t N>
bool Contains(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::string_view n : names) {
    if (n == name) return true;
  }
  return false;
}

// Names the option that chose an action, for the message about two actions. Only Run, DryRun and
// Undo are ever passed here.
const char* ActionOption(CommandLine::Action action) {
  switch (action) {
    case CommandLine::Action::Run:
      return "--run";
    case CommandLine::Action::DryRun:
      return "--dry-run";
    case CommandLine::Action::Undo:
      return "--undo";
    default:
      return "";
  }
}

}  // namespace

// Help and version return a fresh CommandLine, dropping any paths or errors gathered before them.
CommandLine ParseCommandLine(const std::vector<std::string>& args, const std::string& currentFolder) {
  CommandLine line;
  std::string error;
  // Keeps only the first message, so the earliest mistake in the loop is reported ahead of the
  // later whole-line checks.
  auto fail = [&error](std::string message) {
    if (error.empty()) error = std::move(message);
  };
  // Cleared by "--"; from then on every argument, even one that starts with '-', is a path.
  bool options = true;
  bool formatGiven = false;
  bool settingsGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The value of an option given as "--name=value" or as the next argument.
    auto value = [&](std::string_view name, std::string& out) {
      const std::size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        out = arg.substr(eq + 1);
      } else if (i + 1 < args.size()) {
        out = args[++i];
      } else {
        fail("option '--" + std::string(name) + "' needs a value");
        return false;
      }
      return true;
    };
    // A lone "-" and anything without a leading dash is a path. Empty arguments enter this branch
    // too, but the test on the next line drops them.
    if (!options || arg.empty() || arg == "-" || arg.front() != '-') {
      if (!arg.empty()) line.paths.push_back(Absolute(arg, currentFolder));
      continue;
    }
    if (arg == "--") {
      options = false;
      continue;
    }
    if (arg == "-h" || arg == "--help") return {CommandLine::Action::Help, {}, {}, {}, false, {}};
    if (arg == "-v" || arg == "--version") return {CommandLine::Action::Version, {}, {}, {}, false, {}};
    const std::string_view name = OptionName(arg);
    CommandLine::Action mode = CommandLine::Action::Window;
    // Exact matches only: "--run=x" is no action and ends in the unknown-option error.
    if (arg == "--run") mode = CommandLine::Action::Run;
    if (arg == "--dry-run") mode = CommandLine::Action::DryRun;
    if (arg == "--undo") mode = CommandLine::Action::Undo;
    if (mode != CommandLine::Action::Window) {
      // Repeating the same action is accepted. A second, different one is an error, although the
      // later one still becomes the action.
      if (line.action != CommandLine::Action::Window && line.action != mode) {
        fail(std::string(ActionOption(line.action)) + " and " + arg + " cannot be combined");
      }
      line.action = mode;
    } else if (arg.rfind("--settings", 0) == 0 && name == "settings") {
      std::string file;
      if (value(name, file)) {
        if (file.empty()) {
          fail("option '--settings' needs a file");
        } else {
          line.settingsFile = Absolute(file, currentFolder);
          settingsGiven = true;
        }
      }
    } else if (arg.rfind("--format", 0) == 0 && name == "format") {
      std::string format;
      if (value(name, format)) {
        formatGiven = true;
        if (format == "tsv") {
          line.format = CommandLine::Format::Tsv;
        } else if (format == "text") {
          line.format = CommandLine::Format::Text;
        } else {
          fail("unknown format '" + format + "' (use text or tsv)");
        }
      }
    } else if (Contains(kFrameworkOptionsWithValue, name)) {
      line.frameworkOptions = true;
      // Only the separate-argument form takes the next argument. When such an option comes last, i
      // passes the end and the loop simply stops.
      if (arg.find('=') == std::string::npos) ++i;  // its value
    } else if (Contains(kFrameworkFlags, name)) {
      line.frameworkOptions = true;
    } else {
      fail("unknown option '" + arg + "'");
    }
  }
  // Help and Version have already returned, and Error is only set below, so every action other
  // than Window here is Run, DryRun or Undo.
  const bool headless = line.action != CommandLine::Action::Window;
  if (settingsGiven && line.action != CommandLine::Action::Run && line.action != CommandLine::Action::DryRun) {
    fail("--settings applies to --run and --dry-run");
  }
  if (formatGiven && line.action != CommandLine::Action::DryRun) fail("--format applies to --dry-run");
  if (line.action == CommandLine::Action::Undo && !line.paths.empty()) fail("--undo takes no file or folder");
  if (headless && line.frameworkOptions) fail("window options do not apply to a headless run");
  if (!error.empty()) {
    // A fresh line, so an Error result carries no paths or options from the partial parse.
    CommandLine bad;
    bad.action = CommandLine::Action::Error;
    bad.error = std::move(error);
    return bad;
  }
  return line;
}

std::string UsageText() {
  return "Usage: quillon [FILE | FOLDER]...\n"
         "       quillon --run [--settings FILE] [FILE | FOLDER]...\n"
         "       quillon --dry-run [--settings FILE] [--format=text|tsv] [FILE | FOLDER]...\n"
         "       quillon --undo\n"
         "Rewrites the tags of many MP3 files in one pass.\n"
         "\n"
         "Without an action the window opens; the files and folders given are added\n"
         "to its list as a drop adds them (folders searched for .mp3 files), after\n"
         "the files of the folder stored in the settings. A named file that is not\n"
         "an MP3 file is left out.\n"
         "\n"
         "  --run          run the job without a window, with the rules stored in the\n"
         "                 settings, over the files and folders given or else over\n"
         "                 the stored folder; one line per file (written, skipped,\n"
         "                 failed: reason), or a progress line on a terminal, then a\n"
         "                 summary. Ctrl+C or SIGTERM stops after the file in hand.\n"
         "  --dry-run      write nothing; print what a run would do to every file and\n"
         "                 each field that would change, as \"field: old -> new\"\n"
         "  --format=tsv   with --dry-run: one tab-separated row per file (path,\n"
         "                 decision, then old and new value of each of the eight\n"
         "                 fields; tab, newline and backslash written as \\t, \\n, \\\\)\n"
         "  --settings FILE  take the rules from FILE instead of the settings file in\n"
         "                 the data folder\n"
         "  --undo         give every file of the last run (headless or in the window)\n"
         "                 its old bytes back; a file changed since is left alone\n"
         "  -h, --help     show this help and exit\n"
         "  -v, --version  show the version and exit\n"
         "\n"
         "Exit status: 0 when no file failed, 1 when one did, 2 for a usage error,\n"
         "130 or 143 when stopped by SIGINT or SIGTERM.\n";
}

// Starting from a std::string makes each + append to it instead of combining two character
// pointers.
std::string VersionText() { return std::string("Quillon ") + QUILLON_VERSION + "\n"; }
