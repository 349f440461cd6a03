// The Linux player's present point on SDL's dummy video driver: what the window's surface holds
// after a present is what the canvas's screen shows, whatever kind of drawing changed it, and a
// present sends only the part that changed since the last one; through a texture too.
#include "platform/canvas.h"
#include "platform/sdl/sdl_video.h"
#include "platform/sdl/sdl_window.h"
#include "platform/software/software_canvas.h"
#include "platform/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <vector>

namespace showsaver {
namespace {

constexpr platform::Size WindowSize{64, 48};
constexpr std::uint32_t Poison = 0xFF00FF;

std::intptr_t plainProcedure(void*, platform::WindowHandle window, std::uint32_t message,
                             std::uintptr_t wParam, std::intptr_t lParam) {
    return platform::defaultWindowProcedure(window, message, wParam, lParam);
}

class SdlVideo : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "dummy", 1); }
    void TearDown() override {
        sdl::shutDownWindows();
        sdl::setWindowedSize({});
        sdl::setDisplayDepth(0);
        sdl::presentThroughTexture(false);
        software::resetCanvases();
    }

    void open(std::int32_t depth, platform::Size size = WindowSize) {
        sdl::setDisplayDepth(depth);
        sdl::setWindowedSize(size);
        ASSERT_TRUE(sdl::startVideo());
        platform::registerSaverClass(&plainProcedure, nullptr);
        window = platform::createSaverWindow(platform::SaverWindowKind::FullScreen,
                                             platform::Rect({0, 0}, size), 0);
        ASSERT_NE(window, 0u);
        surface = SDL_GetWindowSurface(sdl::windowOf(window));
        ASSERT_NE(surface, nullptr);
        ASSERT_EQ(surface->format->format, SDL_PIXELFORMAT_RGB888);
        ASSERT_EQ(software::canvasSize(software::screen()), size);
        windowSize = size;
    }

    std::uint32_t onWindow(platform::Point p) const {
        const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + p.y * surface->pitch;
        return reinterpret_cast<const std::uint32_t*>(row)[p.x] & 0xFFFFFF;
    }

    // The points where the window differs from what the screen shows, at most a few.
    std::vector<platform::Point> differences() const {
        std::vector<platform::Point> out;
        const std::vector<software::Rgb> shown = software::snapshot(software::screen());
        for (std::int32_t y = 0; y < windowSize.height; ++y)
            for (std::int32_t x = 0; x < windowSize.width; ++x)
                if (onWindow({x, y}) != shown[std::size_t(y) * windowSize.width + x] &&
                    out.size() < 4)
                    out.push_back({x, y});
        return out;
    }

    void poisonWindow() { SDL_FillRect(surface, nullptr, Poison); }

    platform::WindowHandle window = 0;
    platform::Size windowSize;
    SDL_Surface* surface = nullptr;
};

TEST_F(SdlVideo, EveryKindOfDrawingReachesTheWindowAtThePresent) {
    using platform::CanvasHandle;
    struct Case {
        const char* what;
        std::int32_t depth;
        std::function<void(CanvasHandle screen)> draw;
    };
    const std::vector<Case> cases = {
        {"fill", 0,
         [](CanvasHandle screen) {
             platform::SolidBrush brush(platform::colourRef(10, 200, 30));
             platform::fillRect(screen, {5, 6, 20, 9}, brush.get());
         }},
        {"copy of a strip from a frame", 0,
         [](CanvasHandle screen) {
             const platform::OffscreenFrame frame(screen, WindowSize);
             platform::SolidBrush brush(platform::colourRef(90, 60, 30));
             platform::fillRect(frame.canvas(), platform::Rect({0, 0}, WindowSize), brush.get());
             platform::copyRect(screen, {0, 40, 64, 3}, frame.canvas(), {0, 40});
         }},
        {"picture rows", 0,
         [](CanvasHandle screen) {
             std::array<std::uint8_t, 4 * 3 * 3> bits{};
             for (std::size_t i = 0; i < bits.size(); ++i)
                 bits[i] = std::uint8_t(20 * i);
             platform::PixelRows rows;
             rows.bits = bits.data();
             rows.stride = 12;
             rows.width = 4;
             rows.height = 3;
             platform::drawPixelRows(screen, {50, 2}, {4, 3}, rows);
         }},
        {"wide diagonal line", 0,
         [](CanvasHandle screen) {
             const platform::PenHandle pen = platform::createSolidPen(3, 0xFFFFFF);
             const platform::PenHandle previous = platform::selectPen(screen, pen);
             platform::moveTo(screen, {30, 20});
             platform::lineTo(screen, {45, 35});
             platform::selectPen(screen, previous);
             platform::deletePen(pen);
         }},
        // An 8-bit screen filled through one palette, then another palette realized on a frame
        // alone: the screen's indices stay, the colours they show change everywhere.
        {"palette realized on a frame", 8,
         [](CanvasHandle screen) {
             const std::array<platform::PaletteEntry, 2> first = {{{0, 0, 0}, {200, 100, 50}}};
             const std::array<platform::PaletteEntry, 2> second = {{{0, 0, 0}, {50, 100, 200}}};
             const platform::PaletteHandle a = platform::createPalette(first);
             const platform::PaletteHandle b = platform::createPalette(second);
             {
                 const platform::PaletteSelection onScreen(screen, a);
                 platform::realizePalette(screen);
                 platform::SolidBrush brush(platform::colourRef(200, 100, 50));
                 platform::fillRect(screen, {0, 0, 10, 10}, brush.get());
                 platform::present(screen);
                 const platform::OffscreenFrame frame(screen, WindowSize);
                 const platform::PaletteSelection onFrame(frame.canvas(), b);
                 platform::realizePalette(frame.canvas());
             }
             platform::deletePalette(a);
             platform::deletePalette(b);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open(c.depth);
        ASSERT_TRUE(differences().empty()); // black on both before the case draws
        const platform::WindowCanvas canvas(window);
        c.draw(canvas.get());
        const std::vector<software::Rgb> before = software::snapshot(software::screen());
        platform::present(canvas.get());
        EXPECT_TRUE(differences().empty()) << "the window differs at " << differences().front().x
                                           << "," << differences().front().y;
        EXPECT_NE(before, std::vector<software::Rgb>(before.size(), 0)) << "drew nothing";
        sdl::shutDownWindows();
    }
}

TEST_F(SdlVideo, ATrueColourScreenLivesInTheWindowsSurfaceAndOtherDepthsAreCopied) {
    struct Case {
        std::int32_t depth;
        bool inSurface;
    };
    for (const Case c : {Case{0, true}, Case{16, false}, Case{8, false}}) {
        SCOPED_TRACE(c.depth);
        open(c.depth);
        EXPECT_EQ(software::screenPixelsElsewhere(),
                  c.inSurface ? static_cast<const std::uint8_t*>(surface->pixels) : nullptr);
        sdl::shutDownWindows();
        EXPECT_EQ(software::screenPixelsElsewhere(), nullptr) << "still in a destroyed window";
    }
}

// On a copied screen the window's pixels outside what a present sent stay as they were; a screen
// kept in the surface has nothing to copy, and what it sends is the same rectangles. Fills far
// apart go as rectangles of their own, not as the box around them; fills side by side as one.
TEST_F(SdlVideo, APresentSendsOnlyWhatChangedAndAnExposeSendsAll) {
    using platform::Rect;
    constexpr platform::Size Large{256, 192};
    for (const std::int32_t depth : {16, 0}) {
        SCOPED_TRACE(depth);
        open(depth, Large);
        const bool copied = software::screenPixelsElsewhere() == nullptr;
        const platform::WindowCanvas canvas(window);
        if (copied)
            poisonWindow();
        platform::SolidBrush brush(platform::colourRef(1, 2, 3));
        platform::fillRect(canvas.get(), {10, 10, 5, 4}, brush.get());
        platform::fillRect(canvas.get(), {200, 150, 2, 2}, brush.get());
        platform::fillRect(canvas.get(), {15, 10, 5, 4}, brush.get());
        // Drawing off the screen changes nothing on it.
        {
            const platform::OffscreenFrame frame(canvas.get(), Large);
            platform::fillRect(frame.canvas(), Rect({0, 0}, Large), brush.get());
        }
        platform::present(canvas.get());
        std::vector<Rect> sent = sdl::lastSentAreas();
        std::sort(sent.begin(), sent.end(), [](const Rect& a, const Rect& b) { return a.x < b.x; });
        EXPECT_EQ(sent, (std::vector<Rect>{{10, 10, 10, 4}, {200, 150, 2, 2}}));
        for (const platform::Point p : {platform::Point{10, 10}, {19, 13}, {201, 151}})
            EXPECT_EQ(onWindow(p), software::pixel(software::screen(), p)) << p.x << "," << p.y;
        if (copied) {
            // Between the fills, and just outside them.
            for (const platform::Point p :
                 {platform::Point{100, 80}, {9, 10}, {20, 10}, {10, 9}, {202, 151}, {0, 0}})
                EXPECT_EQ(onWindow(p), Poison) << p.x << "," << p.y;
            poisonWindow();
        }

        // A present with nothing drawn since sends nothing.
        platform::present(canvas.get());
        EXPECT_TRUE(sdl::lastSentAreas().empty());
        if (copied) {
            EXPECT_EQ(onWindow({12, 12}), Poison);
        }

        sdl::presentScreen();
        EXPECT_EQ(sdl::lastSentAreas(), std::vector<Rect>{Rect({0, 0}, Large)});
        EXPECT_TRUE(differences().empty());
        sdl::shutDownWindows();
    }
}

// SDL frees a window's surface when it is next asked for after the window's size changed, and
// when the window goes. The screen kept there must have moved home by then, with every pixel it
// showed; in the sanitizer build a screen left behind is a use after free besides.
TEST_F(SdlVideo, TheScreenLeavesAWindowsSurfaceBeforeSdlFreesIt) {
    using platform::Point;
    using platform::Rect;
    using platform::Size;
    static constexpr Size Larger{80, 60};
    struct Case {
        const char* what;
        // Changes the window after the screen was drawn; what SDL frees goes with it.
        std::function<void(platform::WindowHandle, SDL_Window*)> change;
        bool inNewSurface; // whether the screen moves into the window's new surface
        // What the present after the change sends: a new surface that the screen moves into
        // holds nothing the display has seen, so all of it.
        Rect sent;
    };
    constexpr Rect Drawn{30, 20, 4, 4};
    const auto drain = [] {
        platform::WindowMessage m;
        while (platform::messageWaiting() && platform::getMessage(m))
            platform::dispatchMessage(m);
    };
    const std::vector<Case> cases = {
        {"resized, then presented before the event is read",
         [](platform::WindowHandle, SDL_Window* w) {
             SDL_SetWindowSize(w, Larger.width, Larger.height);
         },
         false, Drawn},
        {"resized, the event read, then the surface asked for",
         [&](platform::WindowHandle, SDL_Window* w) {
             SDL_SetWindowSize(w, Larger.width, Larger.height);
             drain();
             ASSERT_NE(SDL_GetWindowSurface(w), nullptr);
         },
         false, Drawn},
        {"resized twice, back to the screen's size",
         [&](platform::WindowHandle, SDL_Window* w) {
             SDL_SetWindowSize(w, Larger.width, Larger.height);
             sdl::presentScreen();
             SDL_SetWindowSize(w, WindowSize.width, WindowSize.height);
             drain();
         },
         true, Rect({0, 0}, WindowSize)},
        {"destroyed", [](platform::WindowHandle h, SDL_Window*) { platform::destroyWindow(h); },
         false, Rect{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open(0);
        ASSERT_EQ(software::screenPixelsElsewhere(), surface->pixels);
        {
            const platform::WindowCanvas canvas(window);
            platform::SolidBrush brush(platform::colourRef(200, 10, 90));
            platform::fillRect(canvas.get(), {3, 4, 20, 10}, brush.get());
            platform::present(canvas.get());
        }
        const std::vector<software::Rgb> drawn = software::snapshot(software::screen());
        SDL_Window* const w = sdl::windowOf(window);
        c.change(window, w);

        // The screen still shows what it did, and takes drawing and presents as before.
        platform::SolidBrush brush(platform::colourRef(5, 150, 250));
        platform::fillRect(software::screen(), Drawn, brush.get());
        platform::present(software::screen());
        EXPECT_EQ(sdl::lastSentAreas(),
                  c.sent.isEmpty() ? std::vector<Rect>{} : std::vector<Rect>{c.sent});
        std::vector<software::Rgb> expected = drawn;
        for (std::int32_t y = 20; y < 24; ++y)
            for (std::int32_t x = 30; x < 34; ++x)
                expected[std::size_t(y) * WindowSize.width + x] = 0x0596FA;
        EXPECT_TRUE(software::snapshot(software::screen()) == expected) << "pixels lost";

        if (sdl::windowOf(window) == nullptr) {
            EXPECT_EQ(software::screenPixelsElsewhere(), nullptr);
        } else {
            surface = SDL_GetWindowSurface(w);
            ASSERT_NE(surface, nullptr);
            EXPECT_EQ(software::screenPixelsElsewhere(),
                      c.inNewSurface ? static_cast<const std::uint8_t*>(surface->pixels) : nullptr);
            // The new surface shows the screen wherever both reach, after an expose at least.
            sdl::presentScreen();
            for (const Point p : {Point{3, 4}, Point{22, 13}, Point{31, 21}, Point{63, 47}})
                EXPECT_EQ(onWindow(p), software::pixel(software::screen(), p)) << p.x << "," << p.y;
        }
        sdl::shutDownWindows();
    }
}

// The way a scaled Wayland output takes, through a streaming texture, tried on the dummy driver's
// software renderer: each present uploads only what changed into the texture and draws all of it,
// so the window shows the whole screen after every present.
TEST_F(SdlVideo, ThroughATextureEachPresentLeavesTheWholeScreenOnTheWindow) {
    sdl::presentThroughTexture(true);
    open(0);
    ASSERT_NE(SDL_GetRenderer(sdl::windowOf(window)), nullptr) << "no texture was taken";
    const platform::WindowCanvas canvas(window);
    platform::SolidBrush ground(platform::colourRef(200, 10, 90));
    platform::fillRect(canvas.get(), platform::Rect({0, 0}, WindowSize), ground.get());
    platform::present(canvas.get());
    EXPECT_TRUE(differences().empty());
    EXPECT_EQ(onWindow({63, 47}), 0xC80A5Au);

    // A small change away from the corner lands where it was drawn, the rest stays.
    platform::SolidBrush spot(platform::colourRef(5, 250, 7));
    platform::fillRect(canvas.get(), {40, 30, 5, 4}, spot.get());
    platform::present(canvas.get());
    EXPECT_TRUE(differences().empty())
        << "the window differs at " << differences().front().x << "," << differences().front().y;
    EXPECT_EQ(onWindow({44, 33}), 0x05FA07u);
    EXPECT_EQ(onWindow({0, 0}), 0xC80A5Au);

    poisonWindow();
    sdl::presentScreen();
    EXPECT_TRUE(differences().empty());
}

} // namespace
} // namespace showsaver
