// The seam between the show and the operating system.
//
// The core calls only what is declared here; each backend (headless, win32, sdl) defines
// these operations in its own folder and exactly one backend is linked into a program. Every
// operation stands for one system call that the show's behaviour depends on, so a backend is a
// thin adapter and the order of calls stays visible in the core.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace showsaver::platform {

// A window handle as the system hands it out and as it appears on the command line. The value is
// opaque to the core; 0 means "no window".
using WindowHandle = std::uintptr_t;

// The longest module path the system reports (the classic MAX_PATH), in the system's characters.
inline constexpr std::size_t MaxModulePath = 260;

// Paths are held as the backend names files: on Windows in UTF-8, converted from and to the
// system's wide (UTF-16) paths, so that a folder named in any script is reached whatever the
// system's code page; elsewhere as the file system's own bytes.

// Full path of the running program's own file, at most MaxModulePath - 1 system characters.
std::string modulePath();

// Opens a file by a path in the form above, with a C standard I/O mode ("rb", "wb"); null on
// failure.
std::FILE* openFile(const std::string& path, const char* mode);

// The whole command line as the system gives it, program path first.
std::string commandLine();

// The window the user is working in right now; 0 when there is none.
WindowHandle foregroundWindow();

} // namespace showsaver::platform
