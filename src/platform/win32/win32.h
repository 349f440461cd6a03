// The Win32 backend: thin, literal adapters from the seam to the system's calls.
//
// Implements: module path (GetModuleFileNameA), command line (GetCommandLineA), foreground window
// (GetForegroundWindow), tick counter (GetTickCount), sleep (Sleep).
// Lacks (so far): everything else of the seam; the headless backend has it.
#pragma once

#include <windows.h>

namespace showsaver::win32 {

// The instance handle WinMain received; windows and dialogs are created with it.
extern HINSTANCE appInstance;

} // namespace showsaver::win32
