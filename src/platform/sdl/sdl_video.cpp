#include "platform/sdl/sdl_video.h"

#include "platform/software/software_canvas.h"

#include <SDL.h>

#include <map>

namespace showsaver {
namespace {

struct Presenter {
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    platform::Size size;
};

struct VideoState {
    std::int32_t depth = 0;
    std::map<platform::WindowHandle, Presenter> presenters;
};

VideoState& video() {
    static VideoState state;
    return state;
}

void show(Presenter& p) {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(p.texture, nullptr, &pixels, &pitch) != 0)
        return;
    // The canvas answers 0x00RRGGBB per pixel, which is the texture's own layout.
    software::readShown(software::screen(), static_cast<std::uint32_t*>(pixels),
                        static_cast<std::size_t>(pitch) / 4);
    SDL_UnlockTexture(p.texture);
    SDL_RenderCopy(p.renderer, p.texture, nullptr, nullptr);
    SDL_RenderPresent(p.renderer);
}

class PresentingObserver final : public software::CanvasObserver {
  public:
    void canvasOperation(const software::CanvasOperation& operation) override {
        if (operation.kind == software::OperationKind::Present)
            sdl::presentScreen();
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
    Presenter p;
    p.renderer = SDL_CreateRenderer(window, -1, 0);
    if (p.renderer == nullptr)
        p.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (p.renderer == nullptr)
        return false;
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(p.renderer, &width, &height) != 0 || width <= 0 || height <= 0) {
        SDL_DestroyRenderer(p.renderer);
        return false;
    }
    p.size = {width, height};
    p.texture = SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                  width, height);
    if (p.texture == nullptr) {
        SDL_DestroyRenderer(p.renderer);
        return false;
    }
    software::setCanvasObserver(&presentingObserver());
    software::setScreen(p.size, video().depth > 0 ? video().depth : 32);
    software::setWindowClientSize(handle, p.size);
    video().presenters[handle] = p;
    show(video().presenters[handle]); // black until the show's first frame
    return true;
}

void sdl::detachScreen(platform::WindowHandle handle) {
    const auto it = video().presenters.find(handle);
    if (it == video().presenters.end())
        return;
    software::forgetWindow(handle);
    SDL_DestroyTexture(it->second.texture);
    SDL_DestroyRenderer(it->second.renderer);
    video().presenters.erase(it);
}

void sdl::presentScreen() {
    for (auto& [handle, p] : video().presenters)
        show(p);
}

} // namespace showsaver
