// The software canvas: the seam's drawing model in memory, for any backend whose screen is a
// pixel buffer of its own (the headless one, or one that shows the buffer in a desktop window).
// Its canvases are real pixel buffers with the clipping of a device and one screen behind every
// window; the controls below make canvases, set the screen up and look at pixels.
//
// Implements: everything in platform/canvas.h (copies, the display depth, window canvases and
// client rectangles, off-screen frames, palettes, pixel rows, brushes, pens and lines, and the
// present point, which only tells the observer). Text lines are reported but draw no pixels:
// the canvas has no font.
//
// It knows nothing of time or of a log: a backend that wants to see what is drawn attaches one
// CanvasObserver, which hears of every drawing call after it has been carried out. The headless
// backend logs them with its virtual time; a backend on a real screen shows the screen's pixels
// when it hears of a present. Everything here is called from one thread, the one that draws.
//
// Surfaces and canvases. A surface holds pixels: rows top first, each pixel in the layout of its
// PixelFormat. A canvas (a device context) draws on one surface and holds a selected palette, a
// selected pen and a current position. Every window canvas draws on the one screen surface, at
// the screen's origin; an off-screen frame has a surface of its own in the screen's format.
// Copies between canvases of one format move stored values; a copy across formats draws nothing.
//
// Depth classes, as the display shows them (what pixel() returns):
// - Indexed8 (8 bits or fewer) stores palette indices. A colour drawn on it (a fill, a pen, a
//   24-bit row, a colour of an 8-bit row's table) is stored as the index of the nearest entry of
//   the palette selected into the canvas (squared distance in RGB, lowest index on a tie), as a
//   palette device matches colours to a logical palette. An index shows the colour that the
//   system palette holds for it. Realizing a canvas's palette loads its entries into the system
//   palette from entry 0 on, so logical and system indices coincide: a simplification of the real
//   mapping, which also keeps the system's static colours apart. Until a palette is realized the
//   system palette holds the default palette's 20 colours in entries 0 to 19, the rest black.
//   Solid brushes take the nearest entry too, where a real device may dither them.
// - Rgb555 (9 to 15 bits) and Rgb565 (16 bits) drop the low bits of each channel: 3 of each for
//   5-5-5, 3 of red and blue and 2 of green for 5-6-5. The display shows the kept bits with the
//   dropped ones 0.
// - Bgr24 (17 to 24 bits) and Bgrx32 (more) keep every bit.
//
// Lines are drawn as GDI draws them with a pen of width w: every point of the segment, both end
// points included, covers the w x w square whose top-left pixel lies w / 2 pixels above and to
// the left of the point (for w = 2: the point and its left, upper and upper-left neighbours), so
// a closed rectangle path of width 2 at x0, y0 .. x1, y1 covers columns x0 - 1 .. x1 and rows
// y0 - 1 .. y1 of its outline. A width of 1 or less gives a one-pixel line that leaves out its last
// point, as a cosmetic pen does. Points between the ends follow Bresenham's line.
#pragma once

#include "platform/canvas.h"
#include "platform/geometry.h"
#include "platform/palette.h"
#include "platform/platform.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace showsaver::software {

enum class PixelFormat {
    Indexed8, // one palette index per pixel
    Rgb555,   // 16-bit words, 5 bits per channel
    Rgb565,   // 16-bit words, 6 bits of green
    Bgr24,    // blue, green, red
    Bgrx32,   // blue, green, red and an unused byte, as a 32-bit device keeps them
};

// The format a display of `bitsPerPixel` keeps its pixels in.
[[nodiscard]] PixelFormat formatForDepth(std::int32_t bitsPerPixel);

// Colours in tests are 0x00RRGGBB.
using Rgb = std::uint32_t;

// --- The screen and the windows ----------------------------------------------------------------

// Replaces the simulated display by a black one of `size` and `bitsPerPixel` (reported as the
// desktop's depth, the format as formatForDepth says). After resetCanvases(): the start screen
// (setStartScreen).
void setScreen(platform::Size size, std::int32_t bitsPerPixel);
// A canvas on the screen's pixels for tests to look at (and draw on), valid until the next
// setScreen or resetCanvases.
[[nodiscard]] platform::CanvasHandle screen();

// The client size that clientRect reports for `window`. Whoever creates a window on the
// software canvas registers it here; a window never registered, or forgotten, has an empty client
// rect. Every window's canvas is the screen, whatever its size.
void setWindowClientSize(platform::WindowHandle window, platform::Size size);
void forgetWindow(platform::WindowHandle window);
// Whether `canvas` draws on the screen's pixels (the screen's own canvas or a window's), so that
// a present of it has something to show; false for frames, test canvases and unknown handles.
[[nodiscard]] bool drawsOnScreen(platform::CanvasHandle canvas);

// Keeps the screen's pixels in memory of the backend's (a desktop window's own pixels, say), rows
// `pitch` bytes apart, so that showing them needs no copy: what the screen shows is copied there
// and every drawing on the screen goes there from now on. Only a 32-bit screen can, into rows of
// at least its width's pixels on a 4-byte boundary; false, with nothing changed, otherwise. The
// memory must stay valid until the screen moves home: moveScreenHome, setScreen (which moves the
// old screen home first, for canvases still held on it) or resetCanvases.
[[nodiscard]] bool moveScreenTo(std::uint8_t* pixels, std::size_t pitch);
// Copies the screen's pixels back into a block of the canvas's own; nothing when they are there.
void moveScreenHome();
// The memory given to moveScreenTo while the screen's pixels are kept there; nullptr otherwise.
[[nodiscard]] const std::uint8_t* screenPixelsElsewhere();

// --- Canvases for tests// --- Canvases for tests
// --------------------------------------------------------------------------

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
// The colour the display shows at `p`; black outside the surface or for an unknown handle.
[[nodiscard]] Rgb pixel(platform::CanvasHandle canvas, platform::Point p);
// What the surface stores at `p`: the palette index, the 16-bit word, or 0xRRGGBB.
[[nodiscard]] std::uint32_t storedValue(platform::CanvasHandle canvas, platform::Point p);
// Draws one pixel of `colour` as a fill would; does nothing outside the surface.
void setPixel(platform::CanvasHandle canvas, platform::Point p, Rgb colour);
// What the display shows of every pixel, rows top first, width × height values.
[[nodiscard]] std::vector<Rgb> snapshot(platform::CanvasHandle canvas);
// The same written to `to`, whose rows lie `pixelsPerRow` values apart (at least the canvas's
// width), for a backend that copies the screen into a window's texture. Nothing for an unknown
// handle.
void readShown(platform::CanvasHandle canvas, std::uint32_t* to, std::size_t pixelsPerRow);
// The same for the part of the canvas inside `area` only: `to` receives the first shown pixel of
// that part, rows `pixelsPerRow` values apart, so a backend that knows what changed copies no more.
void readShown(platform::CanvasHandle canvas, platform::Rect area, std::uint32_t* to,
               std::size_t pixelsPerRow);

// --- Drawing objects ---------------------------------------------------------------------------

// The colours the display shows for each index of an 8-bit surface.
[[nodiscard]] std::array<platform::PaletteEntry, 256> systemPalette();
// The stock objects a fresh canvas holds: the 20-colour default palette and a 1-pixel black pen.
[[nodiscard]] platform::PaletteHandle defaultPalette();
[[nodiscard]] platform::PenHandle defaultPen();
[[nodiscard]] platform::PenHandle selectedPen(platform::CanvasHandle canvas);
// The next createPalette fails (returns PaletteHandle::None), once.
void failNextPalette();

// Objects made through the seam and not yet given back (stock objects and test canvases not
// counted), so tests can see that every handle is released.
struct LiveObjects {
    int windowCanvases = 0;
    int frames = 0; // memory canvases of off-screen frames
    int bitmaps = 0;
    int palettes = 0;
    int pens = 0;
    int brushes = 0;

    friend bool operator==(const LiveObjects&, const LiveObjects&) = default;
};
[[nodiscard]] LiveObjects liveObjects();
// The places kept for canvases and drawing objects, live or given back (stock objects and test
// canvases counted): the place of an object given back is taken by the next one made, so a run
// that takes and gives back objects all the time keeps no more places than it holds at once.
[[nodiscard]] std::size_t objectPlaces();

// Forgets every canvas, drawing object and window and puts the start screen back; the observer
// stays attached.
void resetCanvases();
// The screen that resetCanvases() puts back: 640 x 480, 32 bits, unless set here. Kept across
// resetCanvases(). A program that resets thousands of times and sets its own screen after each
// reset (a fuzz target) makes it small, so that no reset fills a screen nobody looks at.
void setStartScreen(platform::Size size, std::int32_t bitsPerPixel);

// --- Watching the drawing ----------------------------------------------------------------------

enum class OperationKind {
    Copy, // copyRect
    Fill, // fillRect
    Rows, // drawPixelRows
    Line, // lineTo
    SelectPalette,
    RealizePalette,
    GetWindowCanvas,
    ReleaseWindowCanvas,
    Present, // present
    Text,    // drawTextLine
    // Never a canvas's: a backend that logs the drawing logs these calls of its own beside it.
    MouseTest, // peekMouseMove
    Sleep,     // sleepMs
};

// One drawing call: what it asked for (the requested rectangle) and what the device did with it
// (the pixels written after clipping), so that a copy that was made but drew nothing can be told
// from one that was never made.
struct CanvasOperation {
    OperationKind kind = OperationKind::Copy;
    // Copy: destination and source canvases, the requested destination rectangle, the source
    // point, and the destination pixels actually written (empty when nothing was drawn).
    // Fill and Rows: the canvas, the requested rectangle and the pixels written; Line: the canvas,
    // its two end points (`from`, `to`) and the box around the pixels its pen wrote. Palette
    // operations, window canvases and presents: the canvas.
    platform::CanvasHandle canvas = platform::CanvasHandle::None;
    platform::CanvasHandle source = platform::CanvasHandle::None;
    platform::Rect rect;
    platform::Point from;
    platform::Rect drawn;
    // Fill and Line: the brush's or pen's colour. Rows: 24 or 8, the bits per pixel drawn.
    platform::ColourRef colour = 0;
    std::int32_t bitsPerPixel = 0;
    platform::Point to;
    // SelectPalette: the palette selected, and as which.
    platform::PaletteHandle palette = platform::PaletteHandle::None;
    platform::PaletteRole paletteRole = platform::PaletteRole::Background;
    // Text: the line, its area in `rect` and its colour in `colour`.
    std::string text;
};

class CanvasObserver {
  public:
    virtual ~CanvasObserver() = default;
    // Called after each drawing call, in the order the calls were made. A window canvas is
    // reported when it has been taken and before it is given back.
    virtual void canvasOperation(const CanvasOperation& operation) = 0;

  protected:
    CanvasObserver() = default;
    CanvasObserver(const CanvasObserver&) = default;
    CanvasObserver& operator=(const CanvasObserver&) = default;
};

// Attaches `observer` (nullptr: none) in place of the one attached before.
void setCanvasObserver(CanvasObserver* observer);

} // namespace showsaver::software
