#include "platform/sdl/sdl_system.h"

#include "platform/clock.h"
#include "platform/debug_trace.h"
#include "platform/platform.h"

#include <SDL.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <utility>

namespace showsaver {
namespace {

struct SystemValues {
    std::string modulePath;
    bool modulePathSet = false;
    std::string commandLine;
};

SystemValues& values() {
    static SystemValues instance;
    return instance;
}

} // namespace

void sdl::setModulePath(std::string path) {
    values().modulePath = std::move(path);
    values().modulePathSet = true;
}

void sdl::setCommandLine(std::string line) {
    values().commandLine = std::move(line);
}

std::string sdl::executablePath() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.string();
}

std::string platform::modulePath() {
    // The core keeps module paths of the classic length. A longer one is not cut, as Windows
    // cuts it, since the cut path could name another file: the reader gets none and finds no
    // show. The program refuses such a show before the core runs.
    const std::string path = values().modulePathSet ? values().modulePath : sdl::executablePath();
    return path.size() < MaxModulePath ? path : std::string();
}

// Linux paths are bytes; the show's own file and its sounds open as they are named.
std::FILE* platform::openFile(const std::string& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

std::string platform::commandLine() {
    return values().commandLine;
}

platform::WindowHandle platform::foregroundWindow() {
    return 0;
}

std::uint32_t platform::tickCount() {
    return SDL_GetTicks();
}

void platform::sleepMs(std::uint32_t milliseconds) {
    SDL_Delay(milliseconds);
}

std::uint32_t platform::timeOfDayMilliseconds() {
    // Time zones move whole minutes, so the local milliseconds are those of the universal time.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::uint32_t>(now.tv_nsec / 1000000);
}

void platform::debugTrace(std::string_view) {}

} // namespace showsaver
