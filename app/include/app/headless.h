// The headless front end: the job run, dry-run or undone from a terminal or
// a script, with no display. The second front end of the core's batch run.
#pragma once

#include <cstdio>

#include "app/command_line.h"

struct HeadlessOutput {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  // A run shows one progress line instead of one line per file.
  bool terminal = false;
};

// Carries out the Run, DryRun or Undo action of `line` and returns the exit
// status: 0 when no file failed, 1 when one did, 2 for a usage error (an
// unreadable settings file, a named path that does not exist, a stored
// folder that does not exist), 128 + the signal's number when SIGINT or
// SIGTERM stopped it (after the file in hand; folders synced, journal
// complete). A run takes its rules from the settings file (read, never
// written); a dry run writes nothing at all, not even the data folder.
int RunHeadless(const CommandLine& line, const HeadlessOutput& output);
