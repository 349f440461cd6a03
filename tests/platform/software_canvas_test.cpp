// Copies on the software canvas: clipping as a device clips, overlap within one canvas, and
// canvases that are gone.
#include "platform/canvas.h"
#include "platform/software/software_canvas.h"

#include "support/canvas_recorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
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

} // namespace
} // namespace showsaver
