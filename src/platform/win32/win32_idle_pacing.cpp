// The pace of idle work on Win32: one call a millisecond, waiting for the thread's messages in
// the meantime (MsgWaitForMultipleObjectsEx), so that a floating picture leaves the processor
// free between its steps, and display frames at the desktop's refresh rate (GetDeviceCaps with
// VREFRESH). The system's timer is asked for a millisecond's resolution (timeBeginPeriod) the
// first time, as its default of about 15 ms would make every wait that long.
#include "platform/window.h"

#include "platform/idle_pace.h"
#include "platform/win32/win32.h"

#include <mmsystem.h>

namespace showsaver {

bool win32::idleWaitFoundNothing = false;

namespace {

struct Pacing {
    platform::IdlePace pace;
    bool started = false;
};

Pacing& pacing() {
    static Pacing p;
    if (!p.started) {
        timeBeginPeriod(1);
        HWND desktop = GetDesktopWindow();
        HDC dc = GetDC(desktop);
        // 0 or 1 stand for the display's default rate, which the system does not name.
        p.pace.setRefreshRate(dc != nullptr ? GetDeviceCaps(dc, VREFRESH) : 0);
        ReleaseDC(desktop, dc);
        p.started = true;
    }
    return p;
}

} // namespace

void platform::waitIdleQuantum() {
    Pacing& p = pacing();
    const IdlePace::Microseconds wait = p.pace.waitBefore(win32::counterMicroseconds());
    // Calls due already follow without a wait, and without a look into the queue while the last
    // wait found nothing.
    if (wait <= 0)
        return;
    // The wait counts whole milliseconds; one that ends past the due time shortens the next.
    const DWORD ms = DWORD((wait + IdlePace::Quantum - 1) / IdlePace::Quantum);
    win32::idleWaitFoundNothing = MsgWaitForMultipleObjectsEx(0, nullptr, ms, QS_ALLINPUT,
                                                              MWMO_INPUTAVAILABLE) == WAIT_TIMEOUT;
}

bool platform::idleCallDue() {
    Pacing& p = pacing();
    return p.pace.takeDueCall(win32::counterMicroseconds());
}

bool platform::displayFrameDue() {
    Pacing& p = pacing();
    return p.pace.frameDue(win32::counterMicroseconds());
}

} // namespace showsaver
