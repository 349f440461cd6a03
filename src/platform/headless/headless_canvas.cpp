/*
 * Keeps canvases as blocks of 32-bit pixels in memory and copies rectangles between them. A static
 * table owns the surfaces, and the calls that take a handle go through find, which turns an
 * unknown or released handle into a null pointer. copyRect works out the offset from destination
 * to source, lets clipCopy cut the rectangle down, moves the bytes row by row and then logs the
 * operation, whether or not a pixel was written.
 */
#include "platform/headless/headless_canvas.h"

#include "platform/headless/headless.h"
#include "platform/headless/headless_log.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace showsaver {
namespace {

using platform::CanvasHandle;
using platform::Point;
using platform::Rect;
using platform::Size;

struct Surface {
    std::int32_t width = 0;
    std::int32_t height = 0;
    headless::PixelFormat format = headless::PixelFormat::Bgrx32;
    std::size_t bytesPerPixel = 4;
    std::size_t stride = 0;
    // Rows run from top to bottom without padding, and each pixel holds blue, green, red and one
    // unused byte. A canvas of empty size has no bytes and a stride of 0.
    std::vector<std::uint8_t> bytes;

    // The coordinates must lie inside the surface; callers test or clip them first. At a width of
    // 10 the stride is 40, so pixel (2, 1) starts at byte 1 * 40 + 2 * 4 = 48.
    std::uint8_t* at(std::int32_t x, std::int32_t y) {
        return bytes.data() + std::size_t(y) * stride + std::size_t(x) * bytesPerPixel;
    }
};

// Handles are positions in this table plus one, never reused before a reset, so a released
// canvas's handle stays dead.
std::vector<std::unique_ptr<Surface>>& canvases() {
    static std::vector<std::unique_ptr<Surface>> table;
    return table;
}

Surface* find(CanvasHandle handle) {
    const auto index = static_cast<std::uintptr_t>(handle);
    auto& table = canvases();
    // Handle 1 is slot 0. The slot of a destroyed canvas passes this test and yields the null
    // pointer it holds.
    if (index == 0 || index > table.size())
        return nullptr;
    return table[index - 1].get();
}

// The destination pixels a copy may write: inside the destination rectangle and the
// destination's surface, and fed from inside the source's surface. `dx`, `dy` lead from a
// destination pixel to its source pixel. 64-bit edges keep far-off rectangles from overflowing.
Rect clipCopy(const Rect& rect, const Surface& destination, const Surface& source, std::int64_t dx,
              std::int64_t dy) {
    if (rect.isEmpty())
        return {};
    // Destination x reads source x + dx, so the source adds the bounds x >= -dx and x <
    // source.width - dx. For x = 5, width 10, a source origin of 0, a destination 12 wide and a
    // source 8 wide, dx is -5: left is max(5, 0, 5) = 5 and right is min(15, 12, 13) = 12, which
    // leaves 7 columns.
    const std::int64_t left = std::max({std::int64_t(rect.x), std::int64_t(0), -dx});
    const std::int64_t top = std::max({std::int64_t(rect.y), std::int64_t(0), -dy});
    const std::int64_t right =
        std::min({rect.right(), std::int64_t(destination.width), source.width - dx});
    const std::int64_t bottom =
        std::min({rect.bottom(), std::int64_t(destination.height), source.height - dy});
    if (right <= left || bottom <= top)
        return {};
    return {std::int32_t(left), std::int32_t(top), std::int32_t(right - left),
            std::int32_t(bottom - top)};
}

} // namespace

CanvasHandle headless::createCanvas(Size size, PixelFormat format) {
    auto surface = std::make_unique<Surface>();
    surface->format = format;
    // An empty size still gets a slot and a valid handle, but the surface stays 0 by 0, so reads,
    // writes and copies on it touch no bytes.
    if (!size.isEmpty()) {
        surface->width = size.width;
        surface->height = size.height;
        surface->stride = std::size_t(size.width) * surface->bytesPerPixel;
        surface->bytes.assign(surface->stride * std::size_t(size.height), 0);
    }
    canvases().push_back(std::move(surface));
    return CanvasHandle(canvases().size());
}

void headless::destroyCanvas(CanvasHandle canvas) {
    // Frees the surface but keeps its slot; erasing the slot would shift the canvases behind it
    // and make their handles name the wrong ones.
    if (find(canvas) != nullptr)
        canvases()[static_cast<std::uintptr_t>(canvas) - 1].reset();
}

Size headless::canvasSize(CanvasHandle canvas) {
    const Surface* s = find(canvas);
    return s != nullptr ? Size{s->width, s->height} : Size{};
}

headless::Rgb headless::pixel(CanvasHandle canvas, Point p) {
    Surface* s = find(canvas);
    // A dead handle or an outside point answers 0, which is also the value of a black pixel.
    if (s == nullptr || !Rect(0, 0, s->width, s->height).contains(p))
        return 0;
    const std::uint8_t* q = s->at(p.x, p.y);
    return Rgb(q[2]) << 16 | Rgb(q[1]) << 8 | Rgb(q[0]);
}

void headless::setPixel(CanvasHandle canvas, Point p, Rgb colour) {
    Surface* s = find(canvas);
    if (s == nullptr || !Rect(0, 0, s->width, s->height).contains(p))
        return;
    std::uint8_t* q = s->at(p.x, p.y);
    // Low byte first: 0x112233 is stored as 33 22 11 00, the order that pixel and snapshot read
    // back.
    q[0] = std::uint8_t(colour);
    q[1] = std::uint8_t(colour >> 8);
    q[2] = std::uint8_t(colour >> 16);
    q[3] = 0;
}

std::vector<headless::Rgb> headless::snapshot(CanvasHandle canvas) {
    Surface* s = find(canvas);
    if (s == nullptr)
        return {};
    std::vector<Rgb> pixels;
    pixels.reserve(std::size_t(s->width) * std::size_t(s->height));
    for (std::int32_t y = 0; y < s->height; ++y) {
        const std::uint8_t* q = s->at(0, y);
        for (std::int32_t x = 0; x < s->width; ++x, q += s->bytesPerPixel)
            pixels.push_back(Rgb(q[2]) << 16 | Rgb(q[1]) << 8 | Rgb(q[0]));
    }
    return pixels;
}

void headless::resetCanvases() {
    // Numbering starts again at 1, so a handle kept from before the reset may name a new canvas.
    canvases().clear();
}

void platform::copyRect(CanvasHandle destination, Rect destinationRect, CanvasHandle source,
                        Point sourceOrigin) {
    headless::Operation op;
    op.kind = headless::OperationKind::Copy;
    op.time = headless::now();
    op.canvas = destination;
    op.source = source;
    op.rect = destinationRect;
    op.from = sourceOrigin;

    Surface* to = find(destination);
    Surface* from = find(source);
    // Rows are moved as raw bytes with no conversion, hence the demand for equal formats. When
    // this fails, drawn keeps its initial value and the call is still logged.
    if (to != nullptr && from != nullptr && to->format == from->format) {
        const std::int64_t dx = std::int64_t(sourceOrigin.x) - destinationRect.x;
        const std::int64_t dy = std::int64_t(sourceOrigin.y) - destinationRect.y;
        op.drawn = clipCopy(destinationRect, *to, *from, dx, dy);
        if (!op.drawn.isEmpty()) {
            const Rect& d = op.drawn;
            const auto sx = std::int32_t(d.x + dx);
            const auto sy = std::int32_t(d.y + dy);
            const std::size_t rowBytes = std::size_t(d.width) * to->bytesPerPixel;
            // A copy within one surface whose source lies above its destination runs bottom up,
            // so that no source row is overwritten before it has been read; memmove takes care
            // of overlap within a row.
            if (to == from && dy < 0) {
                // Moving rows 0 to 2 down by one writes row 3 from 2, then 2 from 1, then 1 from
                // 0.
                for (std::int32_t row = d.height - 1; row >= 0; --row)
                    std::memmove(to->at(d.x, d.y + row), from->at(sx, sy + row), rowBytes);
            } else {
                for (std::int32_t row = 0; row < d.height; ++row)
                    std::memmove(to->at(d.x, d.y + row), from->at(sx, sy + row), rowBytes);
            }
        }
    }
    headless::logOperation(op);
}

} // namespace showsaver
