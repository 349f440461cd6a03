// The system's millisecond tick counter and a short sleep.
#pragma once

#include <cstdint>

namespace showsaver::platform {

// Milliseconds since the system started; wraps to 0 after 2^32 ms.
std::uint32_t tickCount();

// Gives up the processor for about `milliseconds`.
void sleepMs(std::uint32_t milliseconds);

// The millisecond part (0 to 999) of the current local time of day.
std::uint32_t timeOfDayMilliseconds();

} // namespace showsaver::platform
