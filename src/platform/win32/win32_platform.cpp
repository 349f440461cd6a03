/*
 * Serves the core's process-level needs on Win32: clocks, sleeping, opening files, and the
 * program's own path and command line. Paths are UTF-8 in the core and UTF-16 towards the system,
 * so they cross through the two converters here, which the sound backend shares. A failed
 * conversion yields an empty string, and openFile turns that into a null file. The instance handle
 * and show area defined here are state that WinMain and the window backend fill.
 */
#include "platform/win32/win32.h"

#include "platform/clock.h"
#include "platform/platform.h"

#include <cstdio>
#include <iterator>

namespace showsaver {

HINSTANCE win32::appInstance = nullptr;
win32::ShowArea win32::showArea;

// Whole seconds and the remainder are converted apart, as counter * 1'000'000 would overflow 64
// bits after about 10.7 days at 10 MHz. At that frequency 25'000'000 ticks give 2'000'000 +
// 500'000 microseconds.
platform::LookPace::Microseconds win32::counterMicroseconds() {
    static const LONGLONG frequency = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return f.QuadPart > 0 ? f.QuadPart : 1;
    }();
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    return counter.QuadPart / frequency * 1'000'000 +
           counter.QuadPart % frequency * 1'000'000 / frequency;
}

std::wstring win32::widePath(const std::string& path) {
    if (path.empty())
        return {};
    const int size = static_cast<int>(path.size());
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, nullptr, 0);
    // Malformed UTF-8 ends here, as MB_ERR_INVALID_CHARS refuses it instead of substituting
    // characters that would name another file.
    if (length <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, wide.data(), length);
    return wide;
}

std::string win32::utf8Path(const wchar_t* path, std::size_t length) {
    if (length == 0)
        return {};
    const int size = static_cast<int>(length);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, path, size, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return {};
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, path, size, out.data(), bytes, nullptr, nullptr);
    return out;
}

std::string platform::modulePath() {
    // The wide form, so that a folder named in characters outside the system's code page is
    // reported as it is rather than with question marks.
    wchar_t path[MaxModulePath] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MaxModulePath);
    // A path longer than the buffer is cut by the system and not terminated on older systems.
    return win32::utf8Path(path, length < MaxModulePath ? length : MaxModulePath - 1);
}

std::FILE* platform::openFile(const std::string& path, const char* mode) {
    const std::wstring widePath = win32::widePath(path);
    if (widePath.empty())
        return nullptr;
    // At most seven characters of the mode are copied, so the zeroed last element still ends the
    // string.
    wchar_t wideMode[8] = {};
    for (std::size_t i = 0; mode[i] != '\0' && i + 1 < std::size(wideMode); ++i)
        wideMode[i] = static_cast<wchar_t>(static_cast<unsigned char>(mode[i]));
    return _wfopen(widePath.c_str(), wideMode);
}

std::string platform::commandLine() {
    const char* line = GetCommandLineA();
    return line != nullptr ? line : "";
}

platform::WindowHandle platform::foregroundWindow() {
    return reinterpret_cast<WindowHandle>(GetForegroundWindow());
}

// Wraps to 0 after about 49.7 days, so compare two readings by unsigned subtraction.
std::uint32_t platform::tickCount() {
    return GetTickCount();
}

void platform::sleepMs(std::uint32_t milliseconds) {
    Sleep(milliseconds);
}

// The result is 0 to 999, the milliseconds within the current second: at 14:05:09.250 it is 250.
std::uint32_t platform::timeOfDayMilliseconds() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return now.wMilliseconds;
}

} // namespace showsaver
