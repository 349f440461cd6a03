// The Linux player's answers to the program-wide system questions: the module path, the command
// line, the foreground window, the tick counter and sleeps (SDL's), the time of day and the debug
// trace (which prints nothing).
//
// The show a Linux run plays need not be the program's own file: the program names the file
// whose appended show the archive reader opens, and the Windows-style command line that the
// shell parses, before the core runs.
#pragma once

#include <string>

namespace showsaver::sdl {

// The file the archive reader takes as the module; the running program's own file until set.
void setModulePath(std::string path);
// The command line the shell parses, program path first ("showsaver /s").
void setCommandLine(std::string line);

// The running program's own file (/proc/self/exe); empty when the system cannot say.
[[nodiscard]] std::string executablePath();

} // namespace showsaver::sdl
