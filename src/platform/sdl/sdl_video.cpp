#include "platform/sdl/sdl_video.h"

#include "platform/software/changed_area.h"
#include "platform/software/software_canvas.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace showsaver {
namespace {

using platform::Rect;

struct RendererDeleter {
    void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
};
struct TextureDeleter {
    void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};

struct Presenter {
    SDL_Window* window = nullptr;
    platform::Size size; // in the display's real pixels
    // The canvas's screen, from the window's top left: its size, or in a texture the size the
    // show asked for where the window's whole points came out larger.
    platform::Size canvas;
    // Whether the canvas's screen may keep its pixels in this window's surface (see lend).
    bool mayLend = false;
    // The surface, and its pixels, that the screen was moved into; the screen may have moved
    // home since without this presenter's doing (a new screen), which lentTo tells.
    SDL_Surface* lentSurface = nullptr;
    std::uint8_t* lentPixels = nullptr;
    // Set for a window whose own surface counts in points, not pixels (Wayland at a scale above
    // 1): the canvas goes through a streaming texture of the window's real pixels instead.
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer;
    std::unique_ptr<SDL_Texture, TextureDeleter> texture;
};

struct VideoState {
    std::int32_t depth = 0;
    bool alwaysTexture = false;
    std::map<platform::WindowHandle, Presenter> presenters;
    // What the screen's pixels have changed in since the last present: every drawing call on the
    // screen adds what it wrote.
    software::ChangedArea changed;
    // Rows in the canvas's 0x00RRGGBB for a window whose surface keeps pixels otherwise.
    std::vector<std::uint32_t> staging;
    // What the last present sent, for tests to see.
    std::vector<Rect> lastSent;
    // The rectangles of one present in SDL's terms, kept to save obtaining memory each time.
    std::vector<SDL_Rect> sdlRects;
};

VideoState& video() {
    static VideoState state;
    return state;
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

// The rectangles of `areas` that lie on what the canvas covers of the presenter's window,
// clipped to it.
std::vector<Rect> onWindow(const Presenter& p, const std::vector<Rect>& areas) {
    std::vector<Rect> clipped;
    clipped.reserve(areas.size());
    for (const Rect& area : areas)
        if (const Rect r = area.intersected(Rect({0, 0}, p.canvas)); !r.isEmpty())
            clipped.push_back(r);
    return clipped;
}

// One request for all the rectangles: on X11 SDL puts each as an image of its own from shared
// memory and waits for the display once at the end.
bool send(Presenter& p, const std::vector<Rect>& areas) {
    std::vector<SDL_Rect>& rects = video().sdlRects;
    rects.clear();
    for (const Rect& a : areas)
        rects.push_back({a.x, a.y, a.width, a.height});
    if (SDL_UpdateWindowSurfaceRects(p.window, rects.data(), int(rects.size())) != 0)
        return false;
    video().lastSent = areas;
    return true;
}

// Copies `area` of the canvas's screen onto the window's surface, converted where its layout
// differs from the canvas's.
void copyOnto(SDL_Surface* surface, const Rect& area) {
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
}

// Sends `areas` of the canvas's screen to the display, so that a present costs the pixels that
// changed: a step of an effect that changes a strip costs the strip, scattered cells their cells.
// When the screen lives in the window's surface that is all; otherwise the areas are copied onto
// the surface first.
void show(Presenter& p, const std::vector<Rect>& areas) {
    const std::vector<Rect> clipped = onWindow(p, areas);
    if (clipped.empty())
        return;
    if (lentTo(p)) {
        // SDL refuses a surface it made invalid (the window's size changed) and frees nothing
        // then; a surface whose pixels moved (double buffering) holds the screen no longer.
        if (send(p, clipped) && p.lentSurface->pixels == p.lentPixels)
            return;
        takeBack(p);
    }
    SDL_Surface* surface = SDL_GetWindowSurface(p.window);
    if (surface == nullptr ||
        std::any_of(clipped.begin(), clipped.end(), [&](const Rect& area) {
            return surface->w < area.right() || surface->h < area.bottom();
        }))
        return;
    if (lend(p, surface)) {
        // A surface just made holds nothing the display has seen: all of it goes.
        send(p, {Rect({0, 0}, p.size)});
        return;
    }
    const bool locked = SDL_MUSTLOCK(surface);
    if (locked && SDL_LockSurface(surface) != 0)
        return;
    for (const Rect& area : clipped)
        copyOnto(surface, area);
    if (locked)
        SDL_UnlockSurface(surface);
    send(p, clipped);
}

// The same through the presenter's texture: only the areas are uploaded, and the texture, which
// holds the whole screen, is drawn over the whole window, as a GPU's buffer must be sent whole.
void showThroughTexture(Presenter& p, const std::vector<Rect>& areas) {
    const std::vector<Rect> clipped = onWindow(p, areas);
    if (clipped.empty())
        return;
    for (const Rect& area : clipped) {
        const SDL_Rect rect{area.x, area.y, area.width, area.height};
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(p.texture.get(), &rect, &pixels, &pitch) != 0)
            return;
        // The texture keeps 0x00RRGGBB per pixel, the canvas's own layout.
        software::readShown(software::screen(), area, static_cast<std::uint32_t*>(pixels),
                            std::size_t(pitch) / 4);
        SDL_UnlockTexture(p.texture.get());
    }
    SDL_RenderCopy(p.renderer.get(), p.texture.get(), nullptr, nullptr);
    SDL_RenderPresent(p.renderer.get());
    video().lastSent = clipped;
}

void present(Presenter& p, const std::vector<Rect>& areas) {
    if (p.texture)
        showThroughTexture(p, areas);
    else
        show(p, areas);
}

void showAll(const std::vector<Rect>& areas) {
    video().lastSent.clear();
    for (auto& [handle, p] : video().presenters)
        present(p, areas);
}

// A renderer and a streaming texture of `pixels` for a window whose surface is smaller than its
// real pixels; false when SDL has no renderer that draws at that size (its software renderer draws
// into the same small surface), and the window is left as it was.
bool makeTexture(Presenter& p, platform::Size pixels) {
    p.renderer.reset(SDL_CreateRenderer(p.window, -1, 0));
    if (!p.renderer)
        return false;
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(p.renderer.get(), &width, &height) != 0 ||
        platform::Size{width, height} != pixels) {
        p.renderer.reset();
        return false;
    }
    p.texture.reset(SDL_CreateTexture(p.renderer.get(), SDL_PIXELFORMAT_RGB888,
                                      SDL_TEXTUREACCESS_STREAMING, pixels.width, pixels.height));
    if (!p.texture) {
        p.renderer.reset();
        return false;
    }
    SDL_SetTextureBlendMode(p.texture.get(), SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(p.texture.get(), SDL_ScaleModeNearest);
    // Black where the canvas does not reach.
    void* texels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(p.texture.get(), nullptr, &texels, &pitch) == 0) {
        std::memset(texels, 0, std::size_t(pitch) * std::size_t(pixels.height));
        SDL_UnlockTexture(p.texture.get());
    }
    p.size = pixels;
    return true;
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
        case software::OperationKind::Line:
            if (software::drawsOnScreen(operation.canvas))
                v.changed.add(operation.drawn);
            break;
        case software::OperationKind::RealizePalette:
            // On an 8-bit screen every pixel may now show another colour.
            v.changed.setWhole(wholeScreen());
            break;
        case software::OperationKind::Present:
            showAll(v.changed.rects());
            v.changed.clear();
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

void sdl::presentThroughTexture(bool always) {
    video().alwaysTexture = always;
}

bool sdl::attachScreen(platform::WindowHandle handle, SDL_Window* window, platform::Size wanted) {
    const auto known = video().presenters.find(handle);
    if (known != video().presenters.end())
        takeBack(known->second);
    Presenter p;
    p.window = window;
    // A window on a scaled Wayland output counts its size in points, and SDL's surface for it has
    // that many pixels, which the compositor would stretch: the show draws at the real pixels and
    // goes through a texture of that size. A window's surface can no longer be taken once a
    // renderer draws into it, so which way it goes is decided first.
    platform::Size points, pixels;
    SDL_GetWindowSize(window, &points.width, &points.height);
    SDL_GetWindowSizeInPixels(window, &pixels.width, &pixels.height);
    if ((pixels == points && !video().alwaysTexture) || !makeTexture(p, pixels)) {
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (surface == nullptr || surface->w <= 0 || surface->h <= 0)
            return false;
        p.size = {surface->w, surface->h};
        // Drivers whose surfaces are known to keep their pixels from present to present; others
        // (SDL allows a driver to flip buffers at each one) are copied onto.
        const char* const driver = SDL_GetCurrentVideoDriver();
        p.mayLend = driver != nullptr &&
                    (SDL_strcmp(driver, "x11") == 0 || SDL_strcmp(driver, "dummy") == 0);
    }
    // A scaled output's buffers hold whole points: an odd size asked for at scale 2 gets a
    // window a pixel larger, and the show keeps the size asked for in its top left.
    p.canvas = p.size;
    if (p.texture && wanted.width > 0 && wanted.height > 0 && wanted.width <= p.size.width &&
        wanted.height <= p.size.height)
        p.canvas = wanted;
    software::setCanvasObserver(&presentingObserver());
    software::setScreen(p.canvas, video().depth > 0 ? video().depth : 32);
    software::setWindowClientSize(handle, p.canvas);
    video().changed.clear();
    Presenter& attached = video().presenters[handle] = std::move(p);
    present(attached, {Rect({0, 0}, attached.canvas)}); // black until the show's first frame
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

std::vector<platform::Rect> sdl::lastSentAreas() {
    return video().lastSent;
}

void sdl::presentScreen() {
    showAll({wholeScreen()});
}

} // namespace showsaver
