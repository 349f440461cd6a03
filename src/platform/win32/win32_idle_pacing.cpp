// The pace of idle work on Win32: one call a millisecond, waiting for the thread's messages in
// the meantime (MsgWaitForMultipleObjectsEx), so that a floating picture leaves the processor
// free between its steps. The system's timer is asked for a millisecond's resolution
// (timeBeginPeriod) the first time, as its default of about 15 ms would make every wait that long.
#include "platform/window.h"

#include "platform/win32/win32.h"

#include <mmsystem.h>

namespace showsaver {
namespace {

struct IdlePace {
    LARGE_INTEGER frequency{};
    LONGLONG due = 0; // in performance-counter counts
    bool started = false;
};

IdlePace& idlePace() {
    static IdlePace pace;
    return pace;
}

} // namespace

void platform::waitIdleQuantum() {
    IdlePace& p = idlePace();
    if (!p.started) {
        QueryPerformanceFrequency(&p.frequency);
        timeBeginPeriod(1);
        p.started = true;
    }
    const LONGLONG quantum = p.frequency.QuadPart / 1000;
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    p.due += quantum;
    // The first call of a run, or one after a long pause (a picture change, a busy step).
    if (now.QuadPart - p.due > 10 * quantum)
        p.due = now.QuadPart + quantum;
    if (quantum <= 0 || now.QuadPart >= p.due)
        return;
    // The wait counts whole milliseconds; one that ends past the due time shortens the next.
    const LONGLONG left = p.due - now.QuadPart;
    const DWORD ms = DWORD((left + quantum - 1) / quantum);
    (void)MsgWaitForMultipleObjectsEx(0, nullptr, ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

} // namespace showsaver
