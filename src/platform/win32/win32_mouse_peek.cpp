// The look for pending mouse movement on Win32.
//
// Implements: peekMouseMove (PeekMessageA, WM_MOUSEMOVE only, PM_NOREMOVE, at most once a look
// interval).
#include "platform/mouse_peek.h"

#include "platform/win32/handles.h"
#include "platform/win32/win32.h"

namespace showsaver {

bool platform::peekMouseMove(WindowHandle window) {
    // An unpaced effect asks every few cells, and each look is a round trip to the display on
    // some systems (Wine's, which also takes in the pointer's movements only during a look):
    // within the interval of the last look, which found nothing, nothing new is answered. A
    // movement is found at most an interval late; once found it is looked for again, since the
    // message may have been taken off the queue in the meantime.
    static LookPace looks;
    static bool found = false;
    if (!found && !looks.lookNow(win32::counterMicroseconds()))
        return false;
    MSG message{};
    found = PeekMessageA(&message, win32::toHwnd(window), WM_MOUSEMOVE, WM_MOUSEMOVE,
                         PM_NOREMOVE) != FALSE &&
            message.message == WM_MOUSEMOVE;
    return found;
}

} // namespace showsaver
