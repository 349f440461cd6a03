// The program's entry and dispatch, shared by every entry point (WinMain, showrender, later the
// Linux player): parse the command line and run the chosen mode.
#pragma once

namespace showsaver {

// Runs one program start and returns the process's exit status, 0 in every mode.
int runShowsaver();

} // namespace showsaver
