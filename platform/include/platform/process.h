// The process's terminal and its stop signals, for the headless front end.
#pragma once

#include <cstdio>

namespace platform {

// From now on the first SIGINT or SIGTERM (on POSIX) asks for a stop
// instead of ending the process: StopSignal() then names it. A second one
// ends the process as usual, for a user who will not wait for the file in
// hand.
void CatchStopSignals();

// The signal that asked for a stop, 0 when none came.
int StopSignal();

// The exit status by which a shell tells that `signal` ended a program
// (128 + its number).
int ExitStatusForSignal(int signal);

// True when `stream` writes to a terminal.
bool IsTerminal(std::FILE* stream);

}  // namespace platform
