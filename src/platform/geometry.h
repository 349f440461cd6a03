// Points, sizes and rectangles in device pixels, as the drawing operations of the seam take them.
//
// A Rect is an origin and an extent, the way a rectangle copy names its destination: it covers
// the pixels x .. x + width - 1 and y .. y + height - 1, so its right and bottom edges are
// exclusive. A rectangle whose width or height is 0 or less covers no pixel. Edges are computed
// in 64 bits, so rectangles near the ends of the 32-bit range compare and clip without overflow.
#pragma once

#include <algorithm>
#include <cstdint>

namespace showsaver::platform {

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;

    friend constexpr bool operator==(Point, Point) = default;
};

struct Size {
    std::int32_t width = 0;
    std::int32_t height = 0;

    [[nodiscard]] constexpr bool isEmpty() const { return width <= 0 || height <= 0; }
    friend constexpr bool operator==(Size, Size) = default;
};

struct Rect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    constexpr Rect() = default;
    constexpr Rect(std::int32_t x_, std::int32_t y_, std::int32_t width_, std::int32_t height_)
        : x(x_), y(y_), width(width_), height(height_) {}
    constexpr Rect(Point origin, Size size)
        : x(origin.x), y(origin.y), width(size.width), height(size.height) {}

    [[nodiscard]] constexpr Point origin() const { return {x, y}; }
    [[nodiscard]] constexpr Size size() const { return {width, height}; }
    [[nodiscard]] constexpr std::int64_t right() const { return std::int64_t(x) + width; }
    [[nodiscard]] constexpr std::int64_t bottom() const { return std::int64_t(y) + height; }
    [[nodiscard]] constexpr bool isEmpty() const { return width <= 0 || height <= 0; }
    // Number of pixels covered; 0 for an empty rectangle.
    [[nodiscard]] constexpr std::int64_t area() const {
        return isEmpty() ? 0 : std::int64_t(width) * height;
    }

    [[nodiscard]] constexpr bool contains(Point p) const {
        return !isEmpty() && p.x >= x && p.y >= y && p.x < right() && p.y < bottom();
    }

    // The pixels both rectangles cover; an empty Rect() when they share none. The result always
    // fits in 32 bits because it lies inside both operands.
    [[nodiscard]] constexpr Rect intersected(const Rect& other) const {
        if (isEmpty() || other.isEmpty())
            return {};
        const std::int64_t left = std::max<std::int64_t>(x, other.x);
        const std::int64_t top = std::max<std::int64_t>(y, other.y);
        const std::int64_t r = std::min(right(), other.right());
        const std::int64_t b = std::min(bottom(), other.bottom());
        if (r <= left || b <= top)
            return {};
        return {std::int32_t(left), std::int32_t(top), std::int32_t(r - left),
                std::int32_t(b - top)};
    }

    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

} // namespace showsaver::platform
