// Start-up: the command line (a headless action runs without any window),
// the framework, the program's title, the main
// window (its FormCreate runs while it is built), the hidden frame list
// window, then the event loop. The main window loads its settings when it is
// first activated, then adds what the command line named; it saves the
// settings when it closes, and closing it ends the program.
#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "windows/UF_Main.h"
#include "app/command_line.h"
#include "app/headless.h"
#include "platform/process.h"
#include "windows/UF_Util_MP3.h"

namespace {

std::vector<std::string> Arguments(int argc, char** argv) { return {argv + (argc > 0 ? 1 : 0), argv + argc}; }

std::string CurrentFolder() {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::current_path(ec);
  return ec ? std::string("/") : folder.string();
}

}  // namespace

int main(int argc, char** argv) {
  // The whole command line is read before anything needs a display: help,
  // the version, a mistake and the headless actions never start the window
  // framework. The framework's own options (-platform, -style, ...) are
  // known to the parser and left for it.
  const CommandLine line = ParseCommandLine(Arguments(argc, argv), CurrentFolder());
  switch (line.action) {
    case CommandLine::Action::Help:
    case CommandLine::Action::Version: {
      const std::string text = line.action == CommandLine::Action::Help ? UsageText() : VersionText();
      std::fputs(text.c_str(), stdout);
      return 0;
    }
    case CommandLine::Action::Error:
      std::fprintf(stderr, "quillon: %s\nTry 'quillon --help' for more information.\n", line.error.c_str());
      return 2;
    case CommandLine::Action::Run:
    case CommandLine::Action::DryRun:
    case CommandLine::Action::Undo: {
      HeadlessOutput output;
      output.terminal = platform::IsTerminal(stdout);
      return RunHeadless(line, output);
    }
    case CommandLine::Action::Window:
      break;
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName("Quillon");
  QApplication::setApplicationDisplayName("Quillon");
  QApplication::setApplicationVersion(QUILLON_VERSION);
  // Wayland compositors match the window to its desktop entry by this name.
  QGuiApplication::setDesktopFileName(QUILLON_APP_ID);
  CreateProgramWindows();
  F_Main->CommandLinePaths = line.paths;
  F_Main->show();
  // Without a window manager nothing would give the window the focus, and
  // the settings load at its first activation.
  F_Main->activateWindow();
  const int result = QApplication::exec();
  DestroyProgramWindows();
  return result;
}
