// The Win32 backend: thin, literal adapters from the seam to the system's calls.
//
// Implements: module path (GetModuleFileNameW), opening files (_wfopen), command line
// (GetCommandLineA), foreground window (GetForegroundWindow), tick counter (GetTickCount), sleep
// (Sleep).
#pragma once

#include "platform/geometry.h"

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

} // namespace showsaver::win32
