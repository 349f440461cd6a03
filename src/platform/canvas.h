// Canvases: the device contexts the show draws on, the saver window's or an off-screen frame's,
// and the display, palettes, pixel rows, brushes and pens that go with them.
//
// A canvas is named by an opaque handle, as the system hands out device contexts; the backend
// that made it knows what lies behind it. Canvases are made and released by the operations that
// own them (the window's for one frame, the off-screen frame for one picture), never kept. The
// same holds for the other drawing objects; the small RAII types at the end of this header own
// one each, so that every handle is given back exactly once.
//
// Results of drawing calls are not reported: the show ignores them, as it ignores a failed copy.
#pragma once

#include "platform/geometry.h"
#include "platform/palette.h"
#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace showsaver::platform {

enum class CanvasHandle : std::uintptr_t { None = 0 };
enum class BitmapHandle : std::uintptr_t { None = 0 };
enum class PaletteHandle : std::uintptr_t { None = 0 };
enum class PenHandle : std::uintptr_t { None = 0 };
enum class BrushHandle : std::uintptr_t { None = 0 };

// A colour as the system takes it for brushes and pens: red in the low byte, then green, then
// blue.
using ColourRef = std::uint32_t;
[[nodiscard]] constexpr ColourRef colourRef(std::uint8_t red, std::uint8_t green,
                                            std::uint8_t blue) {
    return ColourRef(red) | ColourRef(green) << 8 | ColourRef(blue) << 16;
}

// Copies the pixels of `source` starting at `sourceOrigin` onto `destination`'s rectangle
// `destinationRect`, pixel for pixel (a plain source copy, no blending). The device clips: only
// pixels inside the destination's surface that come from inside the source's surface are drawn,
// and a rectangle with a width or height of 0 or less draws nothing. Source and destination may
// be the same canvas, with overlapping rectangles; the result is as if the source had been read
// completely before anything was written. Failures are not reported: the show ignores them.
void copyRect(CanvasHandle destination, Rect destinationRect, CanvasHandle source,
              Point sourceOrigin);

// Says that what has been drawn on `canvas` should now be visible. A device that draws straight
// to the screen needs nothing here (GDI at most flushes its batch); one that composes frames
// shows the window's pixels at this point. The show calls it after each step of an effect, each
// paced batch of cells, each composed frame, each floating step and each paint, so that every
// state it means to be seen is presented.
void present(CanvasHandle canvas);

// --- The display -------------------------------------------------------------------------------

// Bits per pixel of the desktop: its device context is taken, asked and released again.
[[nodiscard]] std::int32_t desktopBitsPerPixel();

// --- Window canvases ---------------------------------------------------------------------------

// The device context of the window's client area; release it with releaseWindowCanvas.
[[nodiscard]] CanvasHandle getWindowCanvas(WindowHandle window);
void releaseWindowCanvas(WindowHandle window, CanvasHandle canvas);

// The window's client area in its own coordinates, so its origin is (0, 0); an empty Rect when
// the window is unknown.
[[nodiscard]] Rect clientRect(WindowHandle window);

// --- Off-screen frames -------------------------------------------------------------------------

// A memory canvas with a bitmap of its own, in the pixel format of the canvas it was made for.
struct CompatibleFrame {
    CanvasHandle canvas = CanvasHandle::None;
    BitmapHandle bitmap = BitmapHandle::None;
    BitmapHandle previous = BitmapHandle::None; // what the bitmap replaced in the canvas
};

// Makes a bitmap of `size` compatible with `screen`, a memory canvas compatible with it, and
// selects the bitmap into the canvas. Its pixels are undefined until drawn.
[[nodiscard]] CompatibleFrame createCompatibleFrame(CanvasHandle screen, Size size);
// Selects the previous bitmap back, deletes the memory canvas and then the bitmap.
void releaseCompatibleFrame(const CompatibleFrame& frame);

// --- Palettes ----------------------------------------------------------------------------------

// A logical palette of the given entries (at most 256); PaletteHandle::None when the system
// refuses it.
[[nodiscard]] PaletteHandle createPalette(std::span<const PaletteEntry> entries);
// Selects `palette` into `canvas` as a background palette (it never takes over the system
// palette from the foreground window) and returns the palette it replaced.
PaletteHandle selectBackgroundPalette(CanvasHandle canvas, PaletteHandle palette);
// The same as a foreground palette: realized in the canvas of the foreground window (the saver's
// own), it takes the system palette over, so that its colours are the ones the display shows.
PaletteHandle selectForegroundPalette(CanvasHandle canvas, PaletteHandle palette);

// Which of the two a selection makes.
enum class PaletteRole { Background, Foreground };
// Maps the canvas's palette into the system palette.
void realizePalette(CanvasHandle canvas);
// The palette selected into `canvas` now (a fresh canvas holds the system's default palette).
[[nodiscard]] PaletteHandle currentPalette(CanvasHandle canvas);
// Reads entries `first` onwards into `entries`; the result is the number read, which is smaller
// when the palette has fewer entries and 0 for an unknown palette. Entries not read are left as
// they are.
std::uint32_t paletteEntries(PaletteHandle palette, std::uint32_t first,
                             std::span<PaletteEntry> entries);
void deletePalette(PaletteHandle palette);

// --- Pixel rows --------------------------------------------------------------------------------

// How the pixels of a row are stored.
enum class PixelRowFormat {
    Bgr24,    // three bytes a pixel: blue, green, red
    Indexed8, // one byte a pixel: an index into the rows' colours
};

// A block of picture rows in memory, top row first: `height` rows of `width` pixels, each row
// starting `stride` bytes after the one above it (at least the bytes of `width` pixels). Indexed
// rows name their colours in `colours` (at most 256 are looked at); an index past its end shows
// black. The rows are only borrowed for the drawing call.
struct PixelRows {
    const std::uint8_t* bits = nullptr;
    std::size_t stride = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    PixelRowFormat format = PixelRowFormat::Bgr24;
    std::span<const PaletteEntry> colours;
};

// Draws `rows` with their top-left pixel at `at`: `size` pixels from the rows' top-left corner,
// clipped to the canvas and to the rows themselves. On a palette device each colour (a 24-bit
// pixel, or an entry of indexed rows' colours) is matched to the canvas's palette.
void drawPixelRows(CanvasHandle canvas, Point at, Size size, const PixelRows& rows);

// --- Text ------------------------------------------------------------------------------------

// Draws `text` as one line centred in `area`, in `colour` over whatever lies behind it, in the
// system's user-interface font; a line wider than `area` is clipped to it. It is for notices to
// the user only, never part of a show's pictures. A backend without fonts draws no pixels but
// still reports the call.
void drawTextLine(CanvasHandle canvas, Rect area, std::string_view text, ColourRef colour);

// --- Brushes and pens --------------------------------------------------------------------------

[[nodiscard]] BrushHandle createSolidBrush(ColourRef colour);
// Fills `rect` (right and bottom edges exclusive), clipped to the canvas.
void fillRect(CanvasHandle canvas, Rect rect, BrushHandle brush);
void deleteBrush(BrushHandle brush);

// A solid pen `width` pixels wide.
[[nodiscard]] PenHandle createSolidPen(std::int32_t width, ColourRef colour);
// Selects `pen` into `canvas` and returns the pen it replaced.
PenHandle selectPen(CanvasHandle canvas, PenHandle pen);
// Moves the canvas's current position, where the next line starts.
void moveTo(CanvasHandle canvas, Point to);
// A line with the selected pen from the current position to `to`, which becomes the current
// position.
void lineTo(CanvasHandle canvas, Point to);
void deletePen(PenHandle pen);

// --- Owners ------------------------------------------------------------------------------------

// The window's canvas for one scope.
class WindowCanvas {
  public:
    explicit WindowCanvas(WindowHandle window)
        : window_(window), canvas_(getWindowCanvas(window)) {}
    ~WindowCanvas() { releaseWindowCanvas(window_, canvas_); }
    WindowCanvas(const WindowCanvas&) = delete;
    WindowCanvas& operator=(const WindowCanvas&) = delete;

    [[nodiscard]] CanvasHandle get() const { return canvas_; }

  private:
    WindowHandle window_;
    CanvasHandle canvas_;
};

// An off-screen frame for one scope.
class OffscreenFrame {
  public:
    OffscreenFrame(CanvasHandle screen, Size size) : frame_(createCompatibleFrame(screen, size)) {}
    ~OffscreenFrame() { releaseCompatibleFrame(frame_); }
    OffscreenFrame(const OffscreenFrame&) = delete;
    OffscreenFrame& operator=(const OffscreenFrame&) = delete;

    [[nodiscard]] CanvasHandle canvas() const { return frame_.canvas; }

  private:
    CompatibleFrame frame_;
};

// A palette selected into a canvas for one scope; the palette it replaced is selected back, as a
// background palette, at the end.
class PaletteSelection {
  public:
    PaletteSelection(CanvasHandle canvas, PaletteHandle palette,
                     PaletteRole role = PaletteRole::Background)
        : canvas_(canvas),
          previous_(role == PaletteRole::Foreground ? selectForegroundPalette(canvas, palette)
                                                    : selectBackgroundPalette(canvas, palette)) {}
    ~PaletteSelection() { (void)selectBackgroundPalette(canvas_, previous_); }
    PaletteSelection(const PaletteSelection&) = delete;
    PaletteSelection& operator=(const PaletteSelection&) = delete;

  private:
    CanvasHandle canvas_;
    PaletteHandle previous_;
};

class SolidBrush {
  public:
    explicit SolidBrush(ColourRef colour) : brush_(createSolidBrush(colour)) {}
    ~SolidBrush() { deleteBrush(brush_); }
    SolidBrush(const SolidBrush&) = delete;
    SolidBrush& operator=(const SolidBrush&) = delete;

    [[nodiscard]] BrushHandle get() const { return brush_; }

  private:
    BrushHandle brush_;
};

class SolidPen {
  public:
    SolidPen(std::int32_t width, ColourRef colour) : pen_(createSolidPen(width, colour)) {}
    ~SolidPen() { deletePen(pen_); }
    SolidPen(const SolidPen&) = delete;
    SolidPen& operator=(const SolidPen&) = delete;

    [[nodiscard]] PenHandle get() const { return pen_; }

  private:
    PenHandle pen_;
};

// A pen selected into a canvas for one scope; the pen it replaced is selected back at the end.
class PenSelection {
  public:
    PenSelection(CanvasHandle canvas, PenHandle pen)
        : canvas_(canvas), previous_(selectPen(canvas, pen)) {}
    ~PenSelection() { (void)selectPen(canvas_, previous_); }
    PenSelection(const PenSelection&) = delete;
    PenSelection& operator=(const PenSelection&) = delete;

  private:
    CanvasHandle canvas_;
    PenHandle previous_;
};

} // namespace showsaver::platform
