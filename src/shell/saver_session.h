// The per-run record of a saver's closing rules: created by the program entry for every run mode,
// filled with the system saver options, and used by the saver window on the GUI thread.
#pragma once

#include "platform/geometry.h"
#include "platform/platform.h"

#include <cstdint>

namespace showsaver {

struct SaverSession {
    // The saver window; set when the window is created.
    platform::WindowHandle window = 0;
    // Seconds after the start during which the saver closes without asking for the password.
    std::int32_t passwordDelay = 15;
    // How far the cursor may move from startMouse, in x or in y, without closing the saver.
    std::int32_t mouseThreshold = 50;
    // Where movement is measured from: taken when the window is created and after each check.
    platform::Point startMouse; // screen coordinates
    // The tick count when the window was created; elapsed time is taken modulo 2^32.
    std::uint32_t startTime = 0;
    // The system's password check is running: every closing rule is off meanwhile.
    bool inPasswordDialog = false;
    // The saver has posted itself a WM_CLOSE that has not been handled yet.
    bool closeRequested = false;
};

} // namespace showsaver
