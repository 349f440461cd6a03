// What the benchmarks of a real backend share: the one full-screen saver window of the run, made as
// the player makes it, and its queue emptied as the player's message loop would.
//
// On the Linux player SDL starts its video first, on whichever driver it picks (on a desktop or
// Xvfb the X11 one, with SDL_VIDEODRIVER=dummy an in-memory one), and the driver is printed.
#pragma once

#include "platform/window.h"

#ifndef _WIN32
#include "platform/sdl/sdl_video.h"
#include "platform/sdl/sdl_window.h"

#include <SDL.h>

#include <cstdio>
#endif

#include <cstdint>

namespace bench {

// What a case skips with when there is no window to draw on.
#ifdef _WIN32
inline constexpr const char* NoWindow = "no window";
#else
inline constexpr const char* NoWindow = "no video";
#endif

inline std::intptr_t plainProcedure(void*, showsaver::platform::WindowHandle window,
                                    std::uint32_t message, std::uintptr_t wParam,
                                    std::intptr_t lParam) {
    return showsaver::platform::defaultWindowProcedure(window, message, wParam, lParam);
}

// The saver window of width x height, made on the first call (a program asks for one size); 0
// when the backend has no video.
inline showsaver::platform::WindowHandle saverWindow(int width, int height) {
    namespace platform = showsaver::platform;
    static const platform::WindowHandle window = [&] {
#ifndef _WIN32
        showsaver::sdl::setWindowedSize({width, height});
        if (!showsaver::sdl::startVideo())
            return platform::WindowHandle{0};
#endif
        platform::registerSaverClass(&plainProcedure, nullptr);
        const platform::WindowHandle w = platform::createSaverWindow(
            platform::SaverWindowKind::FullScreen, {0, 0, width, height}, 0);
#ifndef _WIN32
        std::printf("video driver: %s\n", SDL_GetCurrentVideoDriver());
#endif
        return w;
    }();
    return window;
}

// Takes whatever the window was sent (its arrival, the pointer entering it) off the queue; none
// of it is a movement to stop for. On Windows it is dispatched as well, since activation and
// paint want their answers.
inline void takeWaitingMessages() {
    namespace platform = showsaver::platform;
    platform::WindowMessage message;
    while (platform::messageWaiting() && platform::getMessage(message)) {
#ifdef _WIN32
        platform::dispatchMessage(message);
#endif
    }
}

} // namespace bench
