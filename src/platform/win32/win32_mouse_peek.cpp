// The look for pending mouse movement on Win32.
//
// Implements: peekMouseMove (PeekMessageA, WM_MOUSEMOVE only, PM_NOREMOVE, at most once a look
// interval while none is found).
#include "platform/mouse_peek.h"

#include "platform/win32/handles.h"
#include "platform/win32/win32.h"

namespace showsaver {

platform::MovementLooks win32::mouseLooks;

bool platform::peekMouseMove(WindowHandle window) {
    // An unpaced effect asks every few cells, and each look is a round trip to the display on
    // some systems (Wine's).
    if (!win32::mouseLooks.lookNow(win32::counterMicroseconds()))
        return false;
    MSG message{};
    const bool found = PeekMessageA(&message, win32::toHwnd(window), WM_MOUSEMOVE, WM_MOUSEMOVE,
                                    PM_NOREMOVE) != FALSE &&
                       message.message == WM_MOUSEMOVE;
    win32::mouseLooks.found(found);
    return found;
}

} // namespace showsaver
