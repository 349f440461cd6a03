#include "platform/win32/win32.h"

#include "platform/clock.h"
#include "platform/platform.h"

namespace showsaver {

HINSTANCE win32::appInstance = nullptr;

std::string platform::modulePath() {
    char path[MaxModulePath] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    // A path longer than the buffer is cut by the system and not terminated on older systems.
    return std::string(path, length < sizeof path ? length : sizeof path - 1);
}

std::string platform::commandLine() {
    const char* line = GetCommandLineA();
    return line != nullptr ? line : "";
}

platform::WindowHandle platform::foregroundWindow() {
    return reinterpret_cast<WindowHandle>(GetForegroundWindow());
}

std::uint32_t platform::tickCount() {
    return GetTickCount();
}

void platform::sleepMs(std::uint32_t milliseconds) {
    Sleep(milliseconds);
}

std::uint32_t platform::timeOfDayMilliseconds() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    // Only the part within the current second, 0 to 999.
    return now.wMilliseconds;
}

} // namespace showsaver
