// The program's entry and dispatch, shared by every entry point (WinMain, showrender, later the
// Linux player): parse the command line, make the run's saver session with the system's saver
// options, and run the one mode the command line chose.
#pragma once

namespace showsaver {

// Runs one program start; returns the process's exit status, 0 in every mode.
int runShowsaver();

} // namespace showsaver
