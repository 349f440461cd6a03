// The program's entry and dispatch, shared by every entry point (WinMain, showrender, the Linux
// player): make the run's context, parse the command line into it, fill the saver session with
// the system's saver options, and run the one mode the command line chose.
#pragma once

namespace showsaver {

struct RunContext;

// Runs one program start with a context of its own, dropped when the mode returns; returns the
// process's exit status, 0 in every mode.
int runShowsaver();

// The same in a context the caller made fresh and keeps (showrender and the tests let the
// simulated sound devices follow the run's sound player).
int runShowsaver(RunContext& run);

} // namespace showsaver
