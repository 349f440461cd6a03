// The saver window: its class, the full-screen or preview window, the message loop that gives the
// show its idle time, and the closing rules of a screen saver.
//
// In the Saver run mode a key, a mouse button, a movement beyond the threshold or the window going
// to the background asks the window to close; once the password delay has passed the close goes
// through the system's password check. In Preview nothing closes the window but its host.
//
// The Saver window covers the whole virtual screen; the show plays on the primary monitor.
#pragma once

#include "platform/window.h"
#include "shell/saver_session.h"

#include <optional>

namespace showsaver {

struct RunContext;

// Where the full-screen saver window lies: over every monitor, so that none keeps showing the
// desktop. When that is more than the primary monitor, `show` is the part of the window the show
// plays on: the primary monitor's rectangle in the window's coordinates, so the show is what it is
// on one monitor and the rest of the window stays black.
struct SaverArea {
    platform::Rect window;
    std::optional<platform::Rect> show;
};
SaverArea saverArea();

// Creates the window for the run's mode (below the parent its command line names), starts the
// show and runs the message loop until the window is gone. Returns at once when the window
// cannot be created. The window's procedure works on `run`, its session above all.
void runSaverWindow(RunContext& run);

// The procedure of the class "ScrClass"; `context` is the RunContext of the window.
std::intptr_t saverWindowProc(void* context, platform::WindowHandle window, std::uint32_t message,
                              std::uintptr_t wParam, std::intptr_t lParam);

// Posts WM_CLOSE to the saver window once; later requests post nothing until a password check
// has turned the close down.
void requestClose(SaverSession& session);
void enterPasswordDialog(SaverSession& session);
void leavePasswordDialog(SaverSession& session);

} // namespace showsaver
