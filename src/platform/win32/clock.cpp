// The system tick counter and sleep on Win32.
//
// Implements: tickCount (GetTickCount), sleepMs (Sleep).
#include "platform/clock.h"

#include <windows.h>

namespace showsaver {

std::uint32_t platform::tickCount() { return GetTickCount(); }

void platform::sleepMs(std::uint32_t milliseconds) { Sleep(milliseconds); }

} // namespace showsaver
