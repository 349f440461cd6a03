// The Win32 backend: thin, literal adapters from the seam to the system's calls.
//
// Implements the whole seam, one file per part of it: the program's surroundings (module path and
// opening files through wide paths, command line, foreground window, tick counter, sleep) in
// win32_platform.cpp, and win32_canvas.cpp, win32_window.cpp, win32_mouse_peek.cpp,
// win32_dialog.cpp, win32_registry.cpp, win32_sound.cpp, win32_password.cpp and
// win32_debug_trace.cpp; winmain.cpp is the program's entry and resources.rc its resources.
#pragma once

#include "platform/geometry.h"
#include "platform/look_pace.h"

#include <windows.h>

#include <string>

namespace showsaver::win32 {

// The part of one window that the show draws in (platform::setShowArea): that window's canvas
// is moved and clipped to it, and its client rectangle is the area's.
struct ShowArea {
    HWND window = nullptr;
    platform::Rect area;
};
extern ShowArea showArea;

// The seam's paths are UTF-8; the system's wide calls take UTF-16. A conversion that fails gives
// an empty result, which names no file.
std::wstring widePath(const std::string& path);
std::string utf8Path(const wchar_t* path, std::size_t length);

// The instance handle WinMain received; windows and dialogs are created with it.
extern HINSTANCE appInstance;

// Set when an idle wait ran its whole time with nothing arriving (nor waiting when it began), so
// that the looks into the queue of the idle calls that follow it without a wait can be spared:
// on a system where every look is a round trip to a server (Wine), those looks are most of what
// paced idle calls cost. The next wait, or a wait for a message, sets it anew.
extern bool idleWaitFoundNothing;

// The performance counter in microseconds: the clock of the idle pace and of the looks into the
// queue (the tick count moves in steps of up to 16 ms on some systems).
platform::LookPace::Microseconds counterMicroseconds();

// The looks into the queue that present() makes to bring what was drawn to the display, at most
// one an interval; the look a skipped one owes is made when the window's canvas is released.
extern platform::LookPace presentLooks;
// The looks of peekMouseMove.
extern platform::MovementLooks mouseLooks;

} // namespace showsaver::win32
