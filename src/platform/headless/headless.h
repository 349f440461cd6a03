// The headless backend: a deterministic, in-memory stand-in for the operating system, used by
// every test and by showrender. Tests set up the "system" through the functions below.
//
// Implements: module path, command line, foreground window.
#pragma once

#include "platform/platform.h"

#include <string>

namespace showsaver::headless {

// Puts every simulated system value back to its start state.
void reset();

void setModulePath(std::string path);
void setCommandLine(std::string line);
void setForegroundWindow(platform::WindowHandle window);

} // namespace showsaver::headless
