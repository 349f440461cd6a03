// Test controls of the headless password services: a simulated system that is Windows NT or 9x,
// with a system folder holding whichever libraries and exports a test puts there, and a log of
// every call the saver makes to them.
//
// After reset the system is a 9x one with an empty system folder: the check answers true after
// failing to load "PASSWORD.CPL", and the change does nothing, as on a system without the
// components. VerifyScreenSavePwd answers 1 unless set otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace showsaver::headless {

enum class WindowsFamily { Windows9x, WindowsNt };

void setWindowsFamily(WindowsFamily family);

// Puts a library into the system folder with the named exports (replacing one of the same name).
// File and export names compare without regard to ASCII case, as the system compares them.
void installSystemLibrary(std::string fileName, std::vector<std::string> exports);

// The answer of every later VerifyScreenSavePwd call.
void setVerifyScreenSavePwdResult(std::int32_t result);

// The calls made since the last reset, one text each, e.g. "GetVersionExA",
// "LoadLibraryA PASSWORD.CPL" (also when it fails), "GetProcAddress VerifyScreenSavePwd",
// "VerifyScreenSavePwd 42", "PwdChangePasswordA SCRSAVE 42 0 0", "FreeLibrary PASSWORD.CPL".
const std::vector<std::string>& passwordServiceCalls();

// Libraries loaded and not yet freed.
std::size_t loadedSystemLibraryCount();

void resetPasswordServices();

} // namespace showsaver::headless
