// The screen-saver command line: which mode to run and which window it belongs to.
#pragma once

#include "platform/platform.h"

#include <string_view>

namespace showsaver {

enum class RunMode : int {
    NoMode = 0,         // an unrecognised switch: nothing runs
    Configure = 1,      // empty command line or /c: the setup dialog
    ChangePassword = 2, // /a: the system's password change
    Preview = 3,        // /p or /l: the saver as a child of a host window
    Saver = 4,          // /s: the saver full screen
};

struct CommandLine {
    RunMode mode = RunMode::NoMode;
    // Owner or host window named on the command line; 0 when none was given.
    platform::WindowHandle parent = 0;
};

// Parses a whole command line, program path first. Only the space counts as a blank. `/c` with
// nothing behind it takes the foreground window as the dialog's owner.
[[nodiscard]] CommandLine parseCommandLineText(std::string_view line);

// Parses the system's command line.
[[nodiscard]] CommandLine parseCommandLine();

} // namespace showsaver
