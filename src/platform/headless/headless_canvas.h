// Canvases of the headless backend: real pixel buffers that the seam's drawing operations work
// on, with the clipping of a device, and the controls through which tests make them and look
// at their pixels.
//
// Implements: copyRect.
// Lacks so far: window canvases (every canvas is an off-screen one with its own pixels), fills,
// pixel rows, pens and palettes.
//
// A canvas owns one surface: rows top first, `stride` bytes apart, each pixel in the layout of
// its PixelFormat. Copies between canvases of one format move bytes; further formats (8-bit
// palette indices, 15- and 16-bit screens) are layouts of the same surface, with conversions
// where a copy crosses formats.
#pragma once

#include "platform/canvas.h"
#include "platform/geometry.h"

#include <cstdint>
#include <vector>

namespace showsaver::headless {

enum class PixelFormat {
    Bgrx32, // blue, green, red and an unused byte, as a 32-bit device keeps them
};

// Colours in tests are 0x00RRGGBB.
using Rgb = std::uint32_t;

// A canvas of `size` with its own surface, all pixels black. A size with a side of 0 or less
// gives a canvas with no pixels, on which every copy is clipped away.
[[nodiscard]] platform::CanvasHandle createCanvas(platform::Size size,
                                                  PixelFormat format = PixelFormat::Bgrx32);
// Releases the canvas; later use of its handle draws nothing and reads black.
void destroyCanvas(platform::CanvasHandle canvas);

// Owns one canvas for a scope.
class ScopedCanvas {
  public:
    explicit ScopedCanvas(platform::Size size, PixelFormat format = PixelFormat::Bgrx32)
        : handle_(createCanvas(size, format)) {}
    ~ScopedCanvas() { destroyCanvas(handle_); }
    ScopedCanvas(const ScopedCanvas&) = delete;
    ScopedCanvas& operator=(const ScopedCanvas&) = delete;

    platform::CanvasHandle handle() const { return handle_; }
    operator platform::CanvasHandle() const { return handle_; }

  private:
    platform::CanvasHandle handle_;
};

[[nodiscard]] platform::Size canvasSize(platform::CanvasHandle canvas);
// The pixel at `p`; black outside the surface or for an unknown handle.
[[nodiscard]] Rgb pixel(platform::CanvasHandle canvas, platform::Point p);
// Sets one pixel; does nothing outside the surface.
void setPixel(platform::CanvasHandle canvas, platform::Point p, Rgb colour);
// Every pixel, rows top first, width × height values.
[[nodiscard]] std::vector<Rgb> snapshot(platform::CanvasHandle canvas);

// Forgets every canvas.
void resetCanvases();

} // namespace showsaver::headless
