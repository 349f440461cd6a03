// The seam between the show and the operating system.
//
// The core calls only what is declared here; each backend (headless, win32, later sdl) defines
// these operations in its own folder and exactly one backend is linked into a program. Every
// operation stands for one system call that the show's behaviour depends on, so a backend is a
// thin adapter and the order of calls stays visible in the core.
#pragma once

#include <cstdint>
#include <string>

namespace showsaver::platform {

// A window handle as the system hands it out and as it appears on the command line. The value is
// opaque to the core; 0 means "no window".
using WindowHandle = std::uintptr_t;

// The longest module path the system reports (the classic MAX_PATH).
inline constexpr std::size_t MaxModulePath = 260;

// Full path of the running program's own file, at most MaxModulePath - 1 characters.
std::string modulePath();

// The whole command line as the system gives it, program path first.
std::string commandLine();

// The window the user is working in right now; 0 when there is none.
WindowHandle foregroundWindow();

} // namespace showsaver::platform
