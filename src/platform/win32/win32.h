// The Win32 backend: thin, literal adapters from the seam to the system's calls.
//
// Implements the whole seam, one file per part of it: the program's surroundings (module path,
// command line, foreground window, tick counter, sleep) in platform_win32.cpp, and canvas.cpp,
// window.cpp, mouse_peek.cpp, dialog.cpp, registry.cpp, sound.cpp, password.cpp and
// debug_trace.cpp; winmain.cpp is the program's entry and resources.rc its resources.
#pragma once

#include <windows.h>

namespace showsaver::win32 {

// The instance handle WinMain received; windows and dialogs are created with it.
extern HINSTANCE appInstance;

} // namespace showsaver::win32
