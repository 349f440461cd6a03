#include "platform/sdl/sdl_video.h"

#include "platform/software/software_canvas.h"

#include <SDL.h>

#include <algorithm>
#include <map>
#include <vector>

namespace showsaver {
namespace {

using platform::Rect;

struct Presenter {
    SDL_Window* window = nullptr;
    platform::Size size;
    // Whether the canvas's screen may keep its pixels in this window's surface (see lend).
    bool mayLend = false;
    // The surface, and its pixels, that the screen was moved into; the screen may have moved
    // home since without this presenter's doing (a new screen), which lentTo tells.
    SDL_Surface* lentSurface = nullptr;
    std::uint8_t* lentPixels = nullptr;
};

struct VideoState {
    std::int32_t depth = 0;
    std::map<platform::WindowHandle, Presenter> presenters;
    // What the screen's pixels have changed in since the last present: every drawing call on the
    // screen adds what it wrote.
    Rect changed;
    // Rows in the canvas's 0x00RRGGBB for a window whose surface keeps pixels otherwise.
    std::vector<std::uint32_t> staging;
    // What the last present sent, for tests to see.
    Rect lastSent;
};

VideoState& video() {
    static VideoState state;
    return state;
}

// The smallest rectangle that holds both.
Rect unionOf(const Rect& a, const Rect& b) {
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    const std::int32_t left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    const auto right = std::int32_t(std::max(a.right(), b.right()));
    const auto bottom = std::int32_t(std::max(a.bottom(), b.bottom()));
    return {left, top, right - left, bottom - top};
}

// Whether the canvas's screen keeps its pixels in `p`'s window surface now.
bool lentTo(const Presenter& p) {
    return p.lentPixels != nullptr && software::screenPixelsElsewhere() == p.lentPixels;
}

// Takes the screen's pixels back from the window's surface into the canvas's own memory, with
// what they show. SDL frees the surface in SDL_GetWindowSurface after the window's size changed
// and in SDL_DestroyWindow; until then its memory stays, even once SDL marked it invalid, so this
// comes before either.
void takeBack(Presenter& p) {
    if (lentTo(p))
        software::moveScreenHome();
    p.lentSurface = nullptr;
    p.lentPixels = nullptr;
}

// Moves the canvas's screen into `surface` when its pixels can live there as they are: the same
// size and the canvas's own layout (0x00RRGGBB, the unused byte 0, which a 32-bit screen keeps),
// reachable without a lock. Then a present only sends rectangles, with no copy of its own.
bool lend(Presenter& p, SDL_Surface* surface) {
    if (!p.mayLend || software::screenPixelsElsewhere() != nullptr ||
        surface->format->format != SDL_PIXELFORMAT_RGB888 || SDL_MUSTLOCK(surface) ||
        platform::Size{surface->w, surface->h} != software::canvasSize(software::screen()))
        return false;
    auto* const pixels = static_cast<std::uint8_t*>(surface->pixels);
    if (!software::moveScreenTo(pixels, std::size_t(surface->pitch)))
        return false;
    p.lentSurface = surface;
    p.lentPixels = pixels;
    return true;
}

bool send(Presenter& p, const Rect& area) {
    const SDL_Rect rect{area.x, area.y, area.width, area.height};
    if (SDL_UpdateWindowSurfaceRects(p.window, &rect, 1) != 0)
        return false;
    video().lastSent = area;
    return true;
}

// Sends `area` of the canvas's screen to the display: a step of an effect that changes a strip
// costs the strip, not the frame. When the screen lives in the window's surface that is all;
// otherwise the area is copied onto the surface first, converted where its layout differs.
void show(Presenter& p, Rect area) {
    area = area.intersected(Rect({0, 0}, p.size));
    if (area.isEmpty())
        return;
    if (lentTo(p)) {
        // SDL refuses a surface it made invalid (the window's size changed) and frees nothing
        // then; a surface whose pixels moved (double buffering) holds the screen no longer.
        if (send(p, area) && p.lentSurface->pixels == p.lentPixels)
            return;
        takeBack(p);
    }
    SDL_Surface* surface = SDL_GetWindowSurface(p.window);
    if (surface == nullptr || surface->w < area.right() || surface->h < area.bottom())
        return;
    if (lend(p, surface)) {
        // A surface just made holds nothing the display has seen: all of it goes.
        send(p, Rect({0, 0}, p.size));
        return;
    }
    const bool locked = SDL_MUSTLOCK(surface);
    if (locked && SDL_LockSurface(surface) != 0)
        return;
    auto* const first = static_cast<std::uint8_t*>(surface->pixels) +
                        std::size_t(area.y) * std::size_t(surface->pitch) +
                        std::size_t(area.x) * surface->format->BytesPerPixel;
    if (surface->format->format == SDL_PIXELFORMAT_RGB888) {
        // The canvas answers 0x00RRGGBB per pixel, which is this surface's own layout.
        software::readShown(software::screen(), area, reinterpret_cast<std::uint32_t*>(first),
                            std::size_t(surface->pitch) / 4);
    } else {
        std::vector<std::uint32_t>& rows = video().staging;
        rows.resize(std::size_t(area.width) * std::size_t(area.height));
        software::readShown(software::screen(), area, rows.data(), std::size_t(area.width));
        SDL_ConvertPixels(area.width, area.height, SDL_PIXELFORMAT_RGB888, rows.data(),
                          area.width * 4, surface->format->format, first, surface->pitch);
    }
    if (locked)
        SDL_UnlockSurface(surface);
    send(p, area);
}

void showAll(Rect area) {
    video().lastSent = {};
    for (auto& [handle, p] : video().presenters)
        show(p, area);
}

Rect wholeScreen() {
    return Rect({0, 0}, software::canvasSize(software::screen()));
}

class PresentingObserver final : public software::CanvasObserver {
  public:
    void canvasOperation(const software::CanvasOperation& operation) override {
        VideoState& v = video();
        switch (operation.kind) {
        case software::OperationKind::Copy:
        case software::OperationKind::Fill:
        case software::OperationKind::Rows:
            if (software::drawsOnScreen(operation.canvas))
                v.changed = unionOf(v.changed, operation.drawn);
            break;
        case software::OperationKind::Line:
            // A line reports its end points, not its pen's reach: the whole screen is taken.
            if (software::drawsOnScreen(operation.canvas))
                v.changed = wholeScreen();
            break;
        case software::OperationKind::RealizePalette:
            // On an 8-bit screen every pixel may now show another colour.
            v.changed = wholeScreen();
            break;
        case software::OperationKind::Present:
            showAll(v.changed);
            v.changed = {};
            break;
        default:
            break;
        }
    }
};

PresentingObserver& presentingObserver() {
    static PresentingObserver observer;
    return observer;
}

} // namespace

void sdl::setDisplayDepth(std::int32_t bitsPerPixel) {
    video().depth = bitsPerPixel;
}

bool sdl::attachScreen(platform::WindowHandle handle, SDL_Window* window) {
    const auto known = video().presenters.find(handle);
    if (known != video().presenters.end())
        takeBack(known->second);
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr || surface->w <= 0 || surface->h <= 0)
        return false;
    Presenter p;
    p.window = window;
    p.size = {surface->w, surface->h};
    // Drivers whose surfaces are known to keep their pixels from present to present; others
    // (SDL allows a driver to flip buffers at each one) are copied onto.
    const char* const driver = SDL_GetCurrentVideoDriver();
    p.mayLend =
        driver != nullptr && (SDL_strcmp(driver, "x11") == 0 || SDL_strcmp(driver, "dummy") == 0);
    software::setCanvasObserver(&presentingObserver());
    software::setScreen(p.size, video().depth > 0 ? video().depth : 32);
    software::setWindowClientSize(handle, p.size);
    video().changed = {};
    video().presenters[handle] = p;
    show(video().presenters[handle], Rect({0, 0}, p.size)); // black until the show's first frame
    return true;
}

void sdl::detachScreen(platform::WindowHandle handle) {
    const auto it = video().presenters.find(handle);
    if (it == video().presenters.end())
        return;
    takeBack(it->second);
    software::forgetWindow(handle);
    video().presenters.erase(it);
}

void sdl::takeScreenBack(platform::WindowHandle handle) {
    const auto it = video().presenters.find(handle);
    if (it != video().presenters.end())
        takeBack(it->second);
}

platform::Rect sdl::lastSentArea() {
    return video().lastSent;
}

void sdl::presentScreen() {
    showAll(wholeScreen());
}

} // namespace showsaver
