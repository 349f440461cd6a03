// Copies on the software canvas: clipping as a device clips, overlap within one canvas,
// canvases that are gone, and runs of copies that the canvas makes together.
#include "platform/canvas.h"
#include "platform/software/software_canvas.h"

#include "support/canvas_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace showsaver {
namespace {

using platform::CanvasHandle;
using platform::Point;
using platform::Rect;
using platform::Size;
using software::Rgb;

class SoftwareCopy : public test::SoftwareCanvasTest {
  protected:
    // Every pixel a colour of its own, naming its place (and, through `tag`, its canvas).
    static Rgb code(std::int32_t x, std::int32_t y, Rgb tag) { return tag | Rgb(x) << 8 | Rgb(y); }
    static void paint(CanvasHandle canvas, Rgb tag) {
        const Size size = software::canvasSize(canvas);
        for (std::int32_t y = 0; y < size.height; ++y)
            for (std::int32_t x = 0; x < size.width; ++x)
                software::setPixel(canvas, {x, y}, code(x, y, tag));
    }
};

TEST_F(SoftwareCopy, PixelsRoundTripAndOutsideReadsBlack) {
    software::ScopedCanvas canvas({4, 3});
    EXPECT_EQ(software::canvasSize(canvas), (Size{4, 3}));
    EXPECT_EQ(software::pixel(canvas, {1, 1}), 0u);
    software::setPixel(canvas, {1, 2}, 0x123456);
    software::setPixel(canvas, {4, 0}, 0xFFFFFF); // outside: ignored
    EXPECT_EQ(software::pixel(canvas, {1, 2}), 0x123456u);
    EXPECT_EQ(software::pixel(canvas, {-1, 0}), 0u);
    std::vector<Rgb> expected(12, 0);
    expected[2 * 4 + 1] = 0x123456;
    EXPECT_EQ(software::snapshot(canvas), expected);
}

struct CopyCase {
    const char* name;
    Rect rect;
    Point from;
    Rect drawn; // destination pixels that receive source pixels
};

class SoftwareCopyClip : public SoftwareCopy, public testing::WithParamInterface<CopyCase> {};

// An 8 × 6 source onto a 10 × 5 destination: only pixels inside the destination that come from
// inside the source change, each from the source pixel at the same offset from `from`.
TEST_P(SoftwareCopyClip, ClipsAsADevice) {
    const CopyCase& c = GetParam();
    software::ScopedCanvas source({8, 6}), destination({10, 5});
    paint(source, 0x800000);
    paint(destination, 0x400000);
    platform::copyRect(destination, c.rect, source, c.from);

    for (std::int32_t y = 0; y < 5; ++y)
        for (std::int32_t x = 0; x < 10; ++x) {
            const Rgb expected = c.drawn.contains({x, y}) ? code(x - c.rect.x + c.from.x,
                                                                 y - c.rect.y + c.from.y, 0x800000)
                                                          : code(x, y, 0x400000);
            ASSERT_EQ(software::pixel(destination, {x, y}), expected) << x << "," << y;
        }
    ASSERT_EQ(recorded.operations.size(), 1u);
    const software::CanvasOperation& op = recorded.operations[0];
    EXPECT_EQ(op.kind, software::OperationKind::Copy);
    EXPECT_EQ(op.rect, c.rect);
    EXPECT_EQ(op.from, c.from);
    EXPECT_EQ(op.drawn, c.drawn);
}

constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Cases, SoftwareCopyClip,
    testing::Values(CopyCase{"inside", {1, 1, 3, 2}, {4, 3}, {1, 1, 3, 2}},
                    CopyCase{"negativeOrigin", {-3, -1, 6, 4}, {0, 0}, {0, 0, 3, 3}},
                    CopyCase{"pastDestinationEdge", {7, 3, 8, 8}, {0, 0}, {7, 3, 3, 2}},
                    CopyCase{"pastSourceEdge", {0, 0, 10, 5}, {3, 2}, {0, 0, 5, 4}},
                    CopyCase{"sourceBeforeOrigin", {2, 0, 5, 5}, {-1, -2}, {3, 2, 4, 3}},
                    CopyCase{"wholeFrameShiftedLeft", {-4, 0, 10, 5}, {0, 0}, {0, 0, 4, 5}},
                    CopyCase{"zeroWidth", {1, 1, 0, 3}, {0, 0}, {}},
                    CopyCase{"negativeHeight", {1, 4, 3, -3}, {0, 0}, {}},
                    CopyCase{"entirelyOutside", {10, 0, 4, 4}, {0, 0}, {}},
                    CopyCase{"farAway", {Max - 1, Max - 1, Max, Max}, {0, 0}, {}}),
    [](const testing::TestParamInfo<CopyCase>& info) { return info.param.name; });

// A canvas copied onto itself reads as if the whole source were taken first, in every
// direction of overlap.
TEST_F(SoftwareCopy, OverlappingCopyWithinOneCanvas) {
    const Point shifts[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {2, 3}, {-3, -2}};
    for (const Point shift : shifts) {
        restart();
        software::ScopedCanvas canvas({7, 6});
        paint(canvas, 0x800000);
        const Rect rect{1 + shift.x, 1 + shift.y, 4, 4};
        platform::copyRect(canvas, rect, canvas, {1, 1});
        for (std::int32_t y = 0; y < 6; ++y)
            for (std::int32_t x = 0; x < 7; ++x) {
                const Rgb expected = rect.contains({x, y})
                                         ? code(x - shift.x, y - shift.y, 0x800000)
                                         : code(x, y, 0x800000);
                ASSERT_EQ(software::pixel(canvas, {x, y}), expected)
                    << "shift " << shift.x << "," << shift.y << " at " << x << "," << y;
            }
    }
}

TEST_F(SoftwareCopy, ReleasedAndUnknownCanvasesDrawNothing) {
    software::ScopedCanvas destination({4, 4});
    paint(destination, 0x400000);
    const CanvasHandle gone = software::createCanvas({4, 4});
    software::destroyCanvas(gone);
    platform::copyRect(destination, {0, 0, 4, 4}, gone, {0, 0});
    platform::copyRect(destination, {0, 0, 4, 4}, CanvasHandle(999), {0, 0});
    platform::copyRect(gone, {0, 0, 4, 4}, destination, {0, 0});
    EXPECT_EQ(software::pixel(destination, {2, 2}), code(2, 2, 0x400000));
    EXPECT_EQ(software::pixel(gone, {2, 2}), 0u);
    EXPECT_EQ(recorded.count(software::OperationKind::Copy), 3u);

    software::ScopedCanvas empty({0, 5});
    EXPECT_EQ(software::canvasSize(empty), (Size{0, 0}));
    platform::copyRect(empty, {0, 0, 4, 4}, destination, {0, 0});
    EXPECT_TRUE(recorded.operations.back().drawn.isEmpty());
}

// A screen kept in memory of a backend's (a window's own pixels): what it showed comes along,
// drawing lands there row by row at that memory's pitch (the bytes past each row untouched),
// reads come from there, and moving home takes every pixel back.
TEST_F(SoftwareCopy, AScreenKeptElsewhereDrawsThereAndMovesHomeWhole) {
    software::setScreen({5, 3}, 32);
    const CanvasHandle screen = software::screen();
    paint(screen, 0x100000);
    constexpr std::size_t RowPixels = 7; // two past the screen's width
    constexpr std::uint32_t Untouched = 0xEEEEEEEE;
    std::vector<std::uint32_t> lent(RowPixels * 3, Untouched);
    auto* const memory = reinterpret_cast<std::uint8_t*>(lent.data());
    ASSERT_TRUE(software::moveScreenTo(memory, RowPixels * 4));
    EXPECT_EQ(software::screenPixelsElsewhere(), memory);
    for (std::int32_t y = 0; y < 3; ++y)
        for (std::int32_t x = 0; x < 7; ++x)
            EXPECT_EQ(lent[std::size_t(y) * RowPixels + x],
                      x < 5 ? code(x, y, 0x100000) : Untouched)
                << x << "," << y;

    platform::SolidBrush brush(platform::colourRef(0x12, 0x34, 0x56));
    platform::fillRect(screen, {1, 1, 3, 1}, brush.get());
    for (std::int32_t x = 1; x < 4; ++x)
        EXPECT_EQ(lent[RowPixels + x], 0x123456u) << x;
    EXPECT_EQ(lent[RowPixels + 5], Untouched);
    lent[2 * RowPixels + 4] = 0xABCDEF; // written by the backend: the screen shows it
    EXPECT_EQ(software::pixel(screen, {4, 2}), 0xABCDEFu);

    // A backend sends that memory when told of a present: copies asked for before it are there.
    struct PresentWatch final : software::CanvasObserver {
        const std::uint32_t* memory = nullptr;
        std::uint32_t seen = 0;
        void canvasOperation(const software::CanvasOperation& op) override {
            if (op.kind == software::OperationKind::Present)
                seen = memory[0];
        }
    } watch;
    watch.memory = lent.data();
    software::ScopedCanvas frame({5, 3});
    paint(frame, 0x300000);
    software::setCanvasObserver(&watch);
    platform::copyRect(screen, {0, 0, 2, 1}, frame, {3, 2});
    platform::present(screen);
    software::setCanvasObserver(&recorded);
    EXPECT_EQ(watch.seen, code(3, 2, 0x300000));

    software::moveScreenHome();
    EXPECT_EQ(software::screenPixelsElsewhere(), nullptr);
    std::fill(lent.begin(), lent.end(), 0); // the backend's again
    EXPECT_EQ(software::pixel(screen, {4, 2}), 0xABCDEFu);
    EXPECT_EQ(software::pixel(screen, {2, 1}), 0x123456u);
    EXPECT_EQ(software::pixel(screen, {4, 0}), code(4, 0, 0x100000));
    EXPECT_EQ(software::pixel(screen, {1, 0}), code(4, 2, 0x300000));
    platform::fillRect(screen, {0, 0, 5, 3}, brush.get());
    EXPECT_EQ(lent, std::vector<std::uint32_t>(lent.size(), 0)) << "drew into memory given back";
}

TEST_F(SoftwareCopy, OnlyA32BitScreenMovesAndOnlyIntoRowsThatHoldIt) {
    struct Case {
        std::int32_t bits;
        std::size_t pitch;
        std::size_t offset; // of the first row from a 4-byte boundary
        bool moves;
    };
    const Case cases[] = {
        {32, 20, 0, true}, {32, 24, 0, true},  {24, 20, 0, false}, {16, 20, 0, false},
        {8, 20, 0, false}, {32, 16, 0, false}, {32, 22, 0, false}, {32, 20, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.bits << " bits, pitch " << c.pitch << " + " << c.offset);
        restart();
        software::setScreen({5, 3}, c.bits);
        paint(software::screen(), 0x200000);
        const std::vector<Rgb> before = software::snapshot(software::screen());
        std::vector<std::uint32_t> memory(32, 0);
        std::uint8_t* const first = reinterpret_cast<std::uint8_t*>(memory.data()) + c.offset;
        EXPECT_EQ(software::moveScreenTo(first, c.pitch), c.moves);
        EXPECT_EQ(software::screenPixelsElsewhere(), c.moves ? first : nullptr);
        EXPECT_EQ(software::snapshot(software::screen()), before);
        software::moveScreenHome();
    }
}

// A window canvas taken before a new screen keeps drawing on the old one, which must then live
// in memory of its own, not in what the backend lent.
TEST_F(SoftwareCopy, ANewScreenTakesTheOldOneHomeForCanvasesStillOnIt) {
    software::setScreen({4, 2}, 32);
    const platform::WindowHandle window = 7;
    software::setWindowClientSize(window, {4, 2});
    const platform::WindowCanvas held(window);
    paint(held.get(), 0x300000);
    std::vector<std::uint32_t> lent(8, 0);
    ASSERT_TRUE(software::moveScreenTo(reinterpret_cast<std::uint8_t*>(lent.data()), 16));
    software::setScreen({4, 2}, 32);
    EXPECT_EQ(software::screenPixelsElsewhere(), nullptr);
    std::fill(lent.begin(), lent.end(), 0xEEEEEEEE);
    EXPECT_EQ(software::pixel(held.get(), {3, 1}), code(3, 1, 0x300000));
    platform::SolidBrush brush(platform::colourRef(1, 2, 3));
    platform::fillRect(held.get(), {0, 0, 4, 2}, brush.get());
    EXPECT_EQ(lent, std::vector<std::uint32_t>(8, 0xEEEEEEEE));
    EXPECT_EQ(software::pixel(software::screen(), {0, 0}), 0u) << "the new screen starts black";
}

// A canvas's pixels as the copies leave them when each is made at once, in turn.
struct ModelCanvas {
    CanvasHandle handle;
    Size size;
    std::vector<Rgb> pixels;
};

void modelCopy(ModelCanvas& to, const Rect& rect, const ModelCanvas& from, Point origin) {
    const std::vector<Rgb> source = from.pixels; // read whole first, as for an overlapping copy
    for (std::int32_t y = std::max(rect.y, 0);
         y < std::min<std::int64_t>(rect.bottom(), to.size.height); ++y)
        for (std::int32_t x = std::max(rect.x, 0);
             x < std::min<std::int64_t>(rect.right(), to.size.width); ++x) {
            const std::int32_t sx = origin.x + (x - rect.x), sy = origin.y + (y - rect.y);
            if (sx >= 0 && sy >= 0 && sx < from.size.width && sy < from.size.height)
                to.pixels[std::size_t(y) * std::size_t(to.size.width) + std::size_t(x)] =
                    source[std::size_t(sy) * std::size_t(from.size.width) + std::size_t(sx)];
        }
}

class SoftwareCopyRuns : public SoftwareCopy,
                         public testing::WithParamInterface<software::PixelFormat> {};

// Copies that the canvas keeps and makes later, a band of rows at a time, or not at all when a
// later one covers them, show exactly what copies made one by one show: a seeded run of copies
// among three wide canvases (several bands each), in place and shifted, onto one canvas from
// itself and back and forth between two, with runs of strips growing over the same place, pixels
// written in between, and every canvas compared with the model at random moments.
TEST_P(SoftwareCopyRuns, ShowWhatCopiesMadeInTurnShow) {
    const software::PixelFormat format = GetParam();
    software::ScopedCanvas a({1200, 140}, format), b({1200, 140}, format), c({700, 90}, format);
    paint(a, 0x400000);
    paint(b, 0x800000);
    paint(c, 0xC00000);
    std::vector<ModelCanvas> models = {{a, {1200, 140}, software::snapshot(a)},
                                       {b, {1200, 140}, software::snapshot(b)},
                                       {c, {700, 90}, software::snapshot(c)}};
    std::mt19937 random(7);
    const auto below = [&](std::int32_t n) {
        return std::int32_t(std::uniform_int_distribution<std::int32_t>(0, n - 1)(random));
    };
    const auto copy = [&](std::size_t to, const Rect& rect, std::size_t from, Point origin) {
        platform::copyRect(models[to].handle, rect, models[from].handle, origin);
        modelCopy(models[to], rect, models[from], origin);
    };
    const auto compare = [&](int step) {
        for (const ModelCanvas& m : models)
            ASSERT_EQ(software::snapshot(m.handle), m.pixels) << "after step " << step;
    };
    constexpr int Steps = 2000;
    for (int step = 0; step < Steps; ++step) {
        const auto to = std::size_t(below(3)), from = std::size_t(below(3));
        switch (below(24)) {
        case 0: { // a strip growing over one place from a moving source, as an effect step draws
            const std::int32_t x = below(1100) - 50, y = below(120) - 10, w = 1 + below(600);
            for (std::int32_t k = 5; k >= 0; --k)
                copy(to, {x, y + 10 * k, w, 120 - 10 * k}, from, {x, y - 5 * k});
            break;
        }
        case 1: { // a pixel written with a colour the canvas shows already elsewhere
            ModelCanvas& m = models[to];
            const Point p{below(m.size.width), below(m.size.height)};
            const Rgb colour = m.pixels[std::size_t(below(int(m.pixels.size())))];
            software::setPixel(m.handle, p, colour);
            m.pixels[std::size_t(p.y) * std::size_t(m.size.width) + std::size_t(p.x)] = colour;
            break;
        }
        case 2:
            compare(step);
            break;
        case 3:
            platform::present(models[to].handle);
            break;
        default: {
            const Rect rect{below(1300) - 100, below(160) - 20, below(1300), below(160)};
            const Point origin =
                below(2) == 0 ? rect.origin() : Point{below(1300) - 100, below(160) - 20};
            copy(to, rect, from, origin);
            break;
        }
        }
        if (HasFatalFailure())
            return;
    }
    compare(Steps);
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, SoftwareCopyRuns,
                         testing::Values(software::PixelFormat::Indexed8,
                                         software::PixelFormat::Rgb565,
                                         software::PixelFormat::Bgr24,
                                         software::PixelFormat::Bgrx32));

// Every reset puts the start screen back, black, whatever screen the run before it set; the start
// screen itself stays until it is set again.
TEST_F(SoftwareCopy, EveryResetPutsTheStartScreenBack) {
    software::resetCanvases();
    EXPECT_EQ(software::canvasSize(software::screen()), (Size{640, 480}));
    EXPECT_EQ(platform::desktopBitsPerPixel(), 32);

    struct Restore {
        ~Restore() { software::setStartScreen({640, 480}, 32); }
    } restore;
    software::setStartScreen({6, 3}, 16);
    for (int run = 0; run < 2; ++run) {
        software::resetCanvases();
        EXPECT_EQ(software::canvasSize(software::screen()), (Size{6, 3}));
        EXPECT_EQ(platform::desktopBitsPerPixel(), 16);
        EXPECT_EQ(software::pixel(software::screen(), {5, 2}), 0u);
        software::setScreen({20, 10}, 32);
        software::setPixel(software::screen(), {5, 2}, 0xFFFFFF);
    }
}

} // namespace
} // namespace showsaver
