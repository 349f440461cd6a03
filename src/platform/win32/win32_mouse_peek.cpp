// The look for pending mouse movement on Win32.
//
// Implements: peekMouseMove (PeekMessageA, WM_MOUSEMOVE only, PM_NOREMOVE).
#include "platform/mouse_peek.h"

#include "platform/win32/handles.h"

namespace showsaver {

bool platform::peekMouseMove(WindowHandle window) {
    MSG message{};
    return PeekMessageA(&message, win32::toHwnd(window), WM_MOUSEMOVE, WM_MOUSEMOVE, PM_NOREMOVE) !=
               FALSE &&
           message.message == WM_MOUSEMOVE;
}

} // namespace showsaver
