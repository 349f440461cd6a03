#include "platform/software/software_canvas.h"

#include "platform/software/changed_area.h"
#include "platform/software/pixel_kernels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

namespace showsaver {
namespace {

using platform::BitmapHandle;
using platform::BrushHandle;
using platform::CanvasHandle;
using platform::ColourRef;
using platform::PaletteEntry;
using platform::PaletteHandle;
using platform::PenHandle;
using platform::Point;
using platform::Rect;
using platform::Size;
using software::CanvasOperation;
using software::OperationKind;
using software::PixelFormat;
using software::Rgb;

std::size_t bytesPerPixel(PixelFormat format) {
    switch (format) {
    case PixelFormat::Indexed8:
        return 1;
    case PixelFormat::Rgb555:
    case PixelFormat::Rgb565:
        return 2;
    case PixelFormat::Bgr24:
        return 3;
    case PixelFormat::Bgrx32:
        break;
    }
    return 4;
}

// A block of pixels, top row first, held through shared pointers by the canvases and bitmaps that
// use it. Since they all reach the pixels through this one object, moving the pixels moves them
// for each holder at once.
struct Surface {
    std::int32_t width = 0;
    std::int32_t height = 0;
    PixelFormat format = PixelFormat::Bgrx32;
    std::size_t bytesPerPixel = 4;
    std::size_t stride = 0;
    std::vector<std::uint8_t> bytes;
    // The first row: in `bytes`, or in memory a backend lent (see moveScreenTo), then `bytes` is
    // empty.
    std::uint8_t* pixels = nullptr;

    Surface(Size size, PixelFormat f) : format(f), bytesPerPixel(showsaver::bytesPerPixel(f)) {
        // An empty size leaves a 0 x 0 surface with null pixels; its bounds are empty, so clipping
        // keeps the drawing code from touching it.
        if (size.isEmpty())
            return;
        width = size.width;
        height = size.height;
        // Rows follow each other without padding: 3 pixels of Bgr24 take 9 bytes. Only moveTo can
        // bring in a wider stride.
        stride = std::size_t(width) * bytesPerPixel;
        bytes.assign(stride * std::size_t(height), 0);
        pixels = bytes.data();
    }
    // A copy's `pixels` would still point into the block of the surface it was copied from.
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    [[nodiscard]] Rect bounds() const { return {0, 0, width, height}; }
    // Checks nothing: the caller has already clipped the point to bounds().
    std::uint8_t* at(std::int32_t x, std::int32_t y) {
        return pixels + std::size_t(y) * stride + std::size_t(x) * bytesPerPixel;
    }
    // Both tests are needed, as an empty surface has no bytes either, but its pixels are null.
    [[nodiscard]] bool elsewhere() const { return pixels != nullptr && bytes.empty(); }

    // Keeps the pixels in `to` from now on, rows `pitch` bytes apart, taking what they are along.
    void moveTo(std::uint8_t* to, std::size_t pitch) {
        // The rows are copied out with the old `pixels` and `stride`, so this comes before both
        // change.
        copyRows(to, pitch);
        pixels = to;
        stride = pitch;
        // Swapping with an empty vector gives the memory back and leaves `bytes` empty, which is
        // how elsewhere() knows that the pixels are lent.
        std::vector<std::uint8_t>().swap(bytes);
    }
    // Keeps the pixels in a block of its own again, taking what they are along.
    void moveHome() {
        // The lent memory is read below, so it must still be there when this is called. For a
        // surface that is already at home nothing happens.
        if (!elsewhere())
            return;
        std::vector<std::uint8_t> own(std::size_t(width) * bytesPerPixel * std::size_t(height));
        Surface::copyRows(own.data(), std::size_t(width) * bytesPerPixel);
        bytes = std::move(own);
        // Set after the move into `bytes`, so that it points at the block the surface keeps.
        pixels = bytes.data();
        stride = std::size_t(width) * bytesPerPixel;
    }
    // Goes row by row because the two strides may differ; the padding behind each target row is
    // left as it was. The two blocks must not overlap.
    void copyRows(std::uint8_t* to, std::size_t pitch) const {
        const std::size_t rowBytes = std::size_t(width) * bytesPerPixel;
        for (std::int32_t y = 0; y < height; ++y)
            std::memcpy(to + std::size_t(y) * pitch, pixels + std::size_t(y) * stride, rowBytes);
    }

    // Writes single bytes, low byte first, so `q` needs no alignment and the layout does not
    // depend on the machine.
    void store(std::uint8_t* q, std::uint32_t value) const {
        switch (format) {
        case PixelFormat::Indexed8:
            q[0] = std::uint8_t(value);
            return;
        case PixelFormat::Rgb555:
        case PixelFormat::Rgb565:
            q[0] = std::uint8_t(value);
            q[1] = std::uint8_t(value >> 8);
            return;
        case PixelFormat::Bgr24:
        case PixelFormat::Bgrx32:
            q[0] = std::uint8_t(value);
            q[1] = std::uint8_t(value >> 8);
            q[2] = std::uint8_t(value >> 16);
            // readShown copies whole 32-bit pixels, so the unused byte has to be 0 for them to
            // compare equal to plain colours.
            if (format == PixelFormat::Bgrx32)
                q[3] = 0;
            return;
        }
    }
    // The reverse of store; the fourth byte of a Bgrx32 pixel is not read.
    std::uint32_t load(const std::uint8_t* q) const {
        switch (format) {
        case PixelFormat::Indexed8:
            return q[0];
        case PixelFormat::Rgb555:
        case PixelFormat::Rgb565:
            return std::uint32_t(q[0]) | std::uint32_t(q[1]) << 8;
        case PixelFormat::Bgr24:
        case PixelFormat::Bgrx32:
            break;
        }
        return std::uint32_t(q[0]) | std::uint32_t(q[1]) << 8 | std::uint32_t(q[2]) << 16;
    }
};

// Says which call may remove a canvas: destroyCanvas takes Test, releaseWindowCanvas takes Window
// and releaseCompatibleFrame takes Frame. The Screen canvas goes when setScreen replaces it.
enum class CanvasKind { Test, Screen, Window, Frame };

// The drawing state behind a canvas handle. Pen and palette are kept as handles, not pointers, so
// one that is deleted while selected is noticed at the next lookup instead of dangling.
struct Canvas {
    std::shared_ptr<Surface> surface;
    CanvasKind kind = CanvasKind::Test;
    PaletteHandle palette = PaletteHandle::None;
    PenHandle pen = PenHandle::None;
    BitmapHandle bitmap = BitmapHandle::None;
    // Where the next lineTo starts; it may lie outside the surface.
    Point position;
};

struct Palette {
    std::vector<PaletteEntry> entries; // fixed once the palette is made
    // The entry each colour drawn with the palette matched, kept for the palette's life: an 8-bit
    // row's table of 256 colours is matched anew at every draw, and the floating mode draws the
    // picture a thousand times a second.
    std::unordered_map<Rgb, std::uint8_t> matched;
};
struct Pen {
    std::int32_t width = 1;
    ColourRef colour = 0;
};
struct Brush {
    ColourRef colour = 0;
};
struct Bitmap {
    std::shared_ptr<Surface> surface;
};

// A handle is its object's place in a table plus one, in the low bits, and how many objects that
// place had held before, above them: a released object's place is taken again (the floating mode
// takes a window canvas and a pen on every step, a thousand a second, and the table would grow
// by both for as long as the show runs), while its handle stays dead, since the place's count has
// moved on. Entry 0 of the palette, pen and bitmap tables is the stock object.
template <typename T> struct Table {
    // 65,535 objects at once and as many uses of a place with 32-bit handles (a minute of
    // floating steps before a handle comes round again); more with 64-bit ones.
    static constexpr unsigned PlaceBits = sizeof(std::uintptr_t) >= 8 ? 24 : 16;
    static constexpr std::uintptr_t PlaceMask = (std::uintptr_t(1) << PlaceBits) - 1;
    static constexpr std::uintptr_t UseMask = ~std::uintptr_t(0) >> PlaceBits;

    std::vector<std::unique_ptr<T>> entries;
    std::vector<std::uintptr_t> uses;     // for each place, the objects it held before
    std::vector<std::size_t> freePlaces; // places of released objects

    std::uintptr_t add(std::unique_ptr<T> object) {
        std::size_t place = entries.size();
        if (!freePlaces.empty()) {
            place = freePlaces.back();
            freePlaces.pop_back();
        } else if (place >= PlaceMask) {
            return 0; // as a device out of handles
        } else {
            entries.emplace_back();
            uses.push_back(0);
        }
        entries[place] = std::move(object);
        return uses[place] << PlaceBits | (place + 1);
    }
    T* find(std::uintptr_t handle) {
        const std::uintptr_t place = handle & PlaceMask;
        if (place == 0 || place > entries.size() || handle >> PlaceBits != uses[place - 1])
            return nullptr;
        return entries[place - 1].get();
    }
    void remove(std::uintptr_t handle) {
        if (find(handle) == nullptr)
            return;
        const std::size_t place = (handle & PlaceMask) - 1;
        entries[place].reset();
        uses[place] = (uses[place] + 1) & UseMask;
        freePlaces.push_back(place);
    }
    [[nodiscard]] int live(std::uintptr_t stock) const {
        int n = 0;
        for (std::size_t i = 0; i < entries.size(); ++i)
            n += entries[i] != nullptr && i + 1 != (stock & PlaceMask);
        return n;
    }
};

// The 20 colours of the system's default palette.
constexpr std::array<Rgb, 20> DefaultColours = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080,
    0xC0C0C0, 0xC0DCC0, 0xA6CAF0, 0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000,
    0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// An Rgb holds red in bits 16-23, green in 8-15 and blue in 0-7.
PaletteEntry entryOf(Rgb colour) {
    return {std::uint8_t(colour >> 16), std::uint8_t(colour >> 8), std::uint8_t(colour), 0};
}
Rgb rgbOf(const PaletteEntry& e) {
    return Rgb(e.red) << 16 | Rgb(e.green) << 8 | Rgb(e.blue);
}
// A ColourRef has red in its low byte, so red and blue change places: 0x0000FF becomes 0xFF0000.
Rgb rgbOf(ColourRef c) {
    return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

// A copy between two surfaces that has been asked for and not yet made: its destination pixels
// (already clipped) and where their source lies.
struct PendingCopy {
    std::shared_ptr<Surface> to, from;
    Rect drawn;
    Point source;
};

struct StartScreen {
    Size size{640, 480};
    std::int32_t bits = 32;
};
StartScreen& startScreen() {
    static StartScreen start;
    return start;
}

struct Drawing {
    Table<Canvas> canvases;
    Table<Palette> palettes;
    Table<Pen> pens;
    Table<Brush> brushes;
    Table<Bitmap> bitmaps;
    PaletteHandle stockPalette = PaletteHandle::None;
    PenHandle stockPen = PenHandle::None;
    BitmapHandle stockBitmap = BitmapHandle::None;
    std::shared_ptr<Surface> screen;
    std::int32_t screenBits = 32;
    CanvasHandle screenCanvas = CanvasHandle::None;
    std::map<platform::WindowHandle, Size> windows;
    std::array<PaletteEntry, 256> system{};
    bool failNextPalette = false;
    software::CanvasObserver* observer = nullptr;
    // Copies from surfaces that none of them writes, waiting to be made together; see
    // makePendingCopies.
    std::vector<PendingCopy> pending;

    Drawing() {
        auto stock = std::make_unique<Palette>();
        for (Rgb c : DefaultColours)
            stock->entries.push_back(entryOf(c));
        for (std::size_t i = 0; i < DefaultColours.size(); ++i)
            system[i] = stock->entries[i];
        stockPalette = PaletteHandle(palettes.add(std::move(stock)));
        stockPen = PenHandle(pens.add(std::make_unique<Pen>()));
        stockBitmap = BitmapHandle(bitmaps.add(std::make_unique<Bitmap>(
            Bitmap{std::make_shared<Surface>(Size{1, 1}, PixelFormat::Bgrx32)})));
        setScreen(startScreen().size, startScreen().bits);
    }

    // Each canvas starts with the stock palette and pen, so drawing works before anything is
    // selected.
    CanvasHandle addCanvas(std::shared_ptr<Surface> surface, CanvasKind kind) {
        auto canvas = std::make_unique<Canvas>();
        canvas->surface = std::move(surface);
        canvas->kind = kind;
        canvas->palette = stockPalette;
        canvas->pen = stockPen;
        return CanvasHandle(canvases.add(std::move(canvas)));
    }

    void setScreen(Size size, std::int32_t bits) {
        // A window canvas still held keeps the old surface: its pixels must not stay in memory
        // the backend is about to take back.
        if (screen != nullptr)
            screen->moveHome();
        // The old screen handle is dead from here on. On the first call it is None, which remove
        // ignores.
        canvases.remove(std::uintptr_t(screenCanvas));
        // The new screen starts zeroed; nothing of the old picture is carried over.
        screen = std::make_shared<Surface>(size, software::formatForDepth(bits));
        screenBits = bits;
        screenCanvas = addCanvas(screen, CanvasKind::Screen);
    }
};

// Built on first use. resetCanvases assigns into this same object, so references to it outlast a
// reset, while pointers to the objects in its tables do not.
Drawing& drawing() {
    static Drawing state;
    return state;
}

// The canvas as it is, with copies still pending: only for what looks at no pixels.
Canvas* canvasAsListed(CanvasHandle handle) {
    return drawing().canvases.find(std::uintptr_t(handle));
}

// An effect step copies strips and bands of a frame that together may cover the screen several
// times; at 3840 x 2160 a whole-height strip leaves the processor's cache before the next strip
// over the same pixels comes. So copies between distinct surfaces are kept until anything else
// looks at or changes a surface, and then made a band of rows at a time, every copy in its
// order within each band: a band's rows are written by those copies alone and read from
// surfaces none of them writes, so the pixels come out as if each copy had been made when it was
// asked for. A copy whose pixels a later one writes again entirely (the positions of a strip
// before its last, within one step) is not made at all: nothing could have seen them.
constexpr std::size_t BandBytes = 128 * 1024; // of one surface's rows; source and destination fit
constexpr std::size_t MaxPendingCopies = 512;

// One copy's rows from `first` up to (not including) `last`, which lie inside it.
void copyRows(const PendingCopy& c, std::int32_t first, std::int32_t last) {
    const std::size_t rowBytes = std::size_t(c.drawn.width) * c.to->bytesPerPixel;
    for (std::int32_t y = first; y < last; ++y)
        std::memcpy(c.to->at(c.drawn.x, y), c.from->at(c.source.x, c.source.y + (y - c.drawn.y)),
                    rowBytes);
}

void makePendingCopies() {
    std::vector<PendingCopy>& pending = drawing().pending;
    if (pending.empty())
        return;
    // Copies that write less than a band (scattered cells) stay in the cache as they are.
    std::size_t bytes = 0;
    for (const PendingCopy& c : pending)
        bytes += std::size_t(c.drawn.area()) * c.to->bytesPerPixel;
    if (bytes <= BandBytes) {
        for (const PendingCopy& c : pending)
            copyRows(c, c.drawn.y, c.drawn.y + c.drawn.height);
        pending.clear();
        return;
    }
    // Kept in order; decided before any is removed, against every later copy.
    std::vector<bool> overwritten(pending.size());
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const PendingCopy& c = pending[i];
        const Rect& r = c.drawn;
        overwritten[i] = std::any_of(pending.begin() + std::ptrdiff_t(i) + 1, pending.end(),
                                     [&](const PendingCopy& later) {
                                         const Rect& l = later.drawn;
                                         return later.to == c.to && l.x <= r.x && l.y <= r.y &&
                                                l.right() >= r.right() && l.bottom() >= r.bottom();
                                     });
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < pending.size(); ++i)
        if (!overwritten[i])
            pending[kept++] = std::move(pending[i]);
    pending.resize(kept);
    std::int32_t top = pending.front().drawn.y, bottom = top;
    std::size_t widestRow = 1;
    for (const PendingCopy& c : pending) {
        top = std::min(top, c.drawn.y);
        bottom = std::max(bottom, c.drawn.y + c.drawn.height);
        widestRow = std::max(widestRow, std::size_t(c.to->width) * c.to->bytesPerPixel);
    }
    const auto band = std::int32_t(std::max<std::size_t>(1, BandBytes / widestRow));
    for (std::int32_t y0 = top; y0 < bottom; y0 += band) {
        const std::int32_t y1 = std::min(bottom, y0 + band);
        for (const PendingCopy& c : pending)
            copyRows(c, std::max(y0, c.drawn.y), std::min(y1, c.drawn.y + c.drawn.height));
    }
    pending.clear();
}

// The canvas with every pending copy made, for whatever reads or writes its pixels.
Canvas* findCanvas(CanvasHandle handle) {
    makePendingCopies();
    return canvasAsListed(handle);
}
Surface* surfaceOf(CanvasHandle handle) {
    Canvas* c = findCanvas(handle);
    return c != nullptr ? c->surface.get() : nullptr;
}

constexpr std::size_t MaxMatchedColours = 1 << 16;

// Matches colours to the palette selected into a canvas, remembering what it has matched.
class PaletteMatcher {
  public:
    explicit PaletteMatcher(const Canvas& canvas) {
        Palette* p = drawing().palettes.find(std::uintptr_t(canvas.palette));
        if (p == nullptr)
            p = drawing().palettes.find(std::uintptr_t(drawing().stockPalette));
        entries_ = &p->entries;
        cache_ = &p->matched;
    }

    std::uint8_t nearest(Rgb colour) {
        const auto known = cache_->find(colour);
        if (known != cache_->end())
            return known->second;
        const int r = int(colour >> 16 & 0xFF), g = int(colour >> 8 & 0xFF), b = int(colour & 0xFF);
        std::size_t best = 0;
        long bestDistance = -1;
        for (std::size_t i = 0; i < entries_->size() && i < 256; ++i) {
            const PaletteEntry& e = (*entries_)[i];
            const long dr = e.red - r, dg = e.green - g, db = e.blue - b;
            const long distance = dr * dr + dg * dg + db * db;
            if (bestDistance < 0 || distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
        // A 24-bit picture drawn on an 8-bit screen can bring colours without end; a palette
        // keeps the most recent of them only.
        if (cache_->size() >= MaxMatchedColours)
            cache_->clear();
        cache_->emplace(colour, std::uint8_t(best));
        return std::uint8_t(best);
    }

  private:
    const std::vector<PaletteEntry>* entries_;
    std::unordered_map<Rgb, std::uint8_t>* cache_;
};

// Turns colours into what a canvas's surface stores for them.
class Encoder {
  public:
    explicit Encoder(const Canvas& canvas) : format_(canvas.surface->format) {
        // Made for indexed surfaces alone, which is why the call operator uses matcher_ without a
        // check in that case.
        if (format_ == PixelFormat::Indexed8)
            matcher_ = std::make_unique<PaletteMatcher>(canvas);
    }

    std::uint32_t operator()(Rgb c) {
        switch (format_) {
        case PixelFormat::Indexed8:
            return matcher_->nearest(c);
        case PixelFormat::Rgb555:
            // The low bits of each channel are cut off, not rounded: 0xFF8040 has the channels 31,
            // 16 and 8 and becomes 0x7E08.
            return (c >> 19 & 0x1F) << 10 | (c >> 11 & 0x1F) << 5 | (c >> 3 & 0x1F);
        case PixelFormat::Rgb565:
            // Green keeps six bits here: 0xFF8040 has the channels 31, 32 and 8 and becomes
            // 0xFC08.
            return (c >> 19 & 0x1F) << 11 | (c >> 10 & 0x3F) << 5 | (c >> 3 & 0x1F);
        case PixelFormat::Bgr24:
        case PixelFormat::Bgrx32:
            break;
        }
        return c & 0xFFFFFF;
    }

  private:
    PixelFormat format_;
    std::unique_ptr<PaletteMatcher> matcher_;
};

Rgb shown555(std::uint32_t value) {
    return (value >> 10 & 0x1F) << 19 | (value >> 5 & 0x1F) << 11 | (value & 0x1F) << 3;
}
Rgb shown565(std::uint32_t value) {
    return (value >> 11 & 0x1F) << 19 | (value >> 5 & 0x3F) << 10 | (value & 0x1F) << 3;
}

Rgb shown(const Surface& s, std::uint32_t value) {
    switch (s.format) {
    case PixelFormat::Indexed8:
        return rgbOf(drawing().system[value & 0xFF]);
    case PixelFormat::Rgb555:
        return shown555(value);
    case PixelFormat::Rgb565:
        return shown565(value);
    case PixelFormat::Bgr24:
    case PixelFormat::Bgrx32:
        break;
    }
    return value;
}

// The destination pixels a copy may write: inside the destination rectangle and the
// destination's surface, and fed from inside the source's surface. `dx`, `dy` lead from a
// destination pixel to its source pixel. 64-bit edges keep far-off rectangles from overflowing.
Rect clipCopy(const Rect& rect, const Surface& destination, std::int64_t sourceWidth,
              std::int64_t sourceHeight, std::int64_t dx, std::int64_t dy) {
    if (rect.isEmpty())
        return {};
    // A source column is x + dx and must not be negative, hence -dx. With rect.x 10, width 20, dx
    // -15, a source 8 wide and a destination 100 wide, left is 15 and right is min(30, 100, 23) =
    // 23, so 8 pixels remain.
    const std::int64_t left = std::max({std::int64_t(rect.x), std::int64_t(0), -dx});
    const std::int64_t top = std::max({std::int64_t(rect.y), std::int64_t(0), -dy});
    const std::int64_t right =
        std::min({rect.right(), std::int64_t(destination.width), sourceWidth - dx});
    const std::int64_t bottom =
        std::min({rect.bottom(), std::int64_t(destination.height), sourceHeight - dy});
    if (right <= left || bottom <= top)
        return {};
    // The edges now lie between 0 and the destination's size, so they fit 32 bits again.
    return {std::int32_t(left), std::int32_t(top), std::int32_t(right - left),
            std::int32_t(bottom - top)};
}

// Fills `r` (inside the surface) with one stored value. The first row is built by doubling:
// one pixel, then copies of what is there already; every other row is a copy of the first.
void fillPixels(Surface& s, const Rect& r, std::uint32_t value) {
    // Room for the largest pixel. `r` must not be empty, since the first pixel is written without
    // a test.
    std::uint8_t pattern[4];
    s.store(pattern, value);
    const std::size_t rowBytes = std::size_t(r.width) * s.bytesPerPixel;
    std::uint8_t* first = s.at(r.x, r.y);
    if (s.bytesPerPixel == 1) {
        for (std::int32_t y = r.y; y < r.y + r.height; ++y)
            std::memset(s.at(r.x, y), pattern[0], rowBytes);
        return;
    }
    std::memcpy(first, pattern, s.bytesPerPixel);
    // A row of five 4-byte pixels grows from 4 to 8 to 16 bytes and then takes the last 4. No copy
    // is longer than what is already there, so source and target do not overlap.
    for (std::size_t done = s.bytesPerPixel; done < rowBytes; done *= 2)
        std::memcpy(first + done, first, std::min(done, rowBytes - done));
    for (std::int32_t y = r.y + 1; y < r.y + r.height; ++y)
        std::memcpy(s.at(r.x, y), first, rowBytes);
}

CanvasOperation operation(OperationKind kind, CanvasHandle canvas) {
    CanvasOperation op;
    op.kind = kind;
    op.canvas = canvas;
    return op;
}

// Tells the attached observer what was just done.
void report(const CanvasOperation& op) {
    // Most calls report after their work and also when they drew nothing, so the observer sees the
    // request as it was made.
    if (software::CanvasObserver* observer = drawing().observer)
        observer->canvasOperation(op);
}

// Draws picture rows as the device would.
void drawRows(CanvasHandle handle, Point at, Size size, const platform::PixelRows& rows) {
    const bool indexed = rows.format == platform::PixelRowFormat::Indexed8;
    CanvasOperation op = operation(OperationKind::Rows, handle);
    op.rect = Rect(at, size);
    op.bitsPerPixel = indexed ? 8 : 24;
    Canvas* canvas = findCanvas(handle);
    const std::int64_t rowsWidth = rows.width;
    const std::int64_t rowsHeight = rows.height;
    if (canvas != nullptr && rows.bits != nullptr && rowsWidth > 0 && rowsHeight > 0) {
        Surface& s = *canvas->surface;
        // The source rectangle starts at the rows' top-left pixel.
        op.drawn =
            clipCopy(op.rect, s, rowsWidth, rowsHeight, -std::int64_t(at.x), -std::int64_t(at.y));
        if (!op.drawn.isEmpty()) {
            Encoder encode(*canvas);
            // Indexes past the colours given show black, as the zeros of a short colour table.
            std::array<std::uint32_t, 256> table{};
            if (indexed)
                for (std::size_t i = 0; i < 256; ++i) {
                    const PaletteEntry e =
                        i < rows.colours.size() ? rows.colours[i] : PaletteEntry{};
                    table[i] = encode(rgbOf(e));
                }
            // On an 8-bit surface: the indices stored, and how many of the first give themselves.
            std::array<std::uint8_t, 256> indices{};
            std::uint32_t kept = 0;
            if (indexed && s.format == PixelFormat::Indexed8) {
                for (std::size_t i = 0; i < indices.size(); ++i)
                    indices[i] = std::uint8_t(table[i]);
                while (kept < indices.size() && indices[kept] == kept)
                    ++kept;
            }
            // A copy, so that the loops keep their bounds in registers: the byte stores below
            // could otherwise alias the operation record.
            const Rect d = op.drawn;
            const software::PixelKernels& kernels = software::pixelKernels();
            for (std::int32_t y = d.y; y < d.y + d.height; ++y) {
                const std::uint8_t* from = rows.bits + std::size_t(y - at.y) * rows.stride;
                std::uint8_t* q = s.at(d.x, y);
                const std::int64_t first = std::int64_t(d.x) - at.x;
                // The formats a screen has get loops of their own: the floating mode redraws the
                // whole picture on every step.
                if (indexed) {
                    from += first;
                    if (s.format == PixelFormat::Indexed8)
                        kernels.indexedToIndexed(q, from, d.width, indices.data(), kept);
                    else
                        for (std::int32_t x = 0; x < d.width; ++x, q += s.bytesPerPixel)
                            s.store(q, table[from[x]]);
                } else if (s.format == PixelFormat::Bgrx32) {
                    kernels.bgr24ToBgrx32(q, from + 3 * first, d.width);
                } else if (s.format == PixelFormat::Bgr24) {
                    std::memcpy(q, from + 3 * first, 3 * std::size_t(d.width));
                } else if (s.format == PixelFormat::Rgb555 || s.format == PixelFormat::Rgb565) {
                    if (s.format == PixelFormat::Rgb565)
                        kernels.bgr24To565(q, from + 3 * first, d.width);
                    else
                        kernels.bgr24To555(q, from + 3 * first, d.width);
                } else {
                    from += 3 * first;
                    for (std::int32_t x = 0; x < d.width; ++x, q += s.bytesPerPixel, from += 3)
                        s.store(q, encode(Rgb(from[2]) << 16 | Rgb(from[1]) << 8 | from[0]));
                }
            }
        }
    }
    report(op);
}

} // namespace

// Each depth finds a format: 8 and below is indexed, 9 to 15 is 5-5-5, 17 to 24 takes three bytes
// and anything above takes four.
PixelFormat software::formatForDepth(std::int32_t bitsPerPixel) {
    if (bitsPerPixel <= 8)
        return PixelFormat::Indexed8;
    if (bitsPerPixel <= 15)
        return PixelFormat::Rgb555;
    if (bitsPerPixel == 16)
        return PixelFormat::Rgb565;
    if (bitsPerPixel <= 24)
        return PixelFormat::Bgr24;
    return PixelFormat::Bgrx32;
}

void software::setScreen(Size size, std::int32_t bitsPerPixel) {
    makePendingCopies();
    drawing().setScreen(size, bitsPerPixel);
}
CanvasHandle software::screen() {
    return drawing().screenCanvas;
}

// Only remembers the size for clientRect; it neither moves nor limits what window canvases draw.
void software::setWindowClientSize(platform::WindowHandle window, Size size) {
    drawing().windows[window] = size;
}
void software::forgetWindow(platform::WindowHandle window) {
    drawing().windows.erase(window);
}

bool software::drawsOnScreen(CanvasHandle canvas) {
    const Canvas* c = canvasAsListed(canvas);
    return c != nullptr && c->surface == drawing().screen;
}

CanvasHandle software::createCanvas(Size size, PixelFormat format) {
    return drawing().addCanvas(std::make_shared<Surface>(size, format), CanvasKind::Test);
}

// Canvases of the other kinds are left alone, so the screen cannot be destroyed through here.
void software::destroyCanvas(CanvasHandle canvas) {
    Canvas* c = findCanvas(canvas);
    if (c != nullptr && c->kind == CanvasKind::Test)
        drawing().canvases.remove(std::uintptr_t(canvas));
}

Size software::canvasSize(CanvasHandle canvas) {
    const Surface* s = surfaceOf(canvas);
    return s != nullptr ? Size{s->width, s->height} : Size{};
}

// The raw value: a palette index, a packed 16-bit colour or 24 bits. A dead canvas or a point
// outside gives 0, which a real pixel can hold too.
std::uint32_t software::storedValue(CanvasHandle canvas, Point p) {
    Surface* s = surfaceOf(canvas);
    if (s == nullptr || !s->bounds().contains(p))
        return 0;
    return s->load(s->at(p.x, p.y));
}

Rgb software::pixel(CanvasHandle canvas, Point p) {
    Surface* s = surfaceOf(canvas);
    if (s == nullptr || !s->bounds().contains(p))
        return 0;
    return shown(*s, s->load(s->at(p.x, p.y)));
}

void software::setPixel(CanvasHandle canvas, Point p, Rgb colour) {
    Canvas* c = findCanvas(canvas);
    if (c == nullptr || !c->surface->bounds().contains(p))
        return;
    Surface& s = *c->surface;
    // Needs no Encoder, since the colour is stored as it is.
    if (s.format == PixelFormat::Bgrx32) { // the common case, kept cheap for big test pictures
        s.store(s.at(p.x, p.y), colour & 0xFFFFFF);
        return;
    }
    // Built anew for each call, so on an 8-bit surface every call searches the palette again.
    Encoder encode(*c);
    s.store(s.at(p.x, p.y), encode(colour));
}

std::vector<Rgb> software::snapshot(CanvasHandle canvas) {
    const Surface* s = surfaceOf(canvas);
    if (s == nullptr)
        return {};
    // One entry per pixel, the rows following each other without a gap.
    std::vector<Rgb> pixels(std::size_t(s->width) * std::size_t(s->height));
    readShown(canvas, pixels.data(), std::size_t(s->width));
    return pixels;
}

void software::readShown(CanvasHandle canvas, std::uint32_t* to, std::size_t pixelsPerRow) {
    const Surface* s = surfaceOf(canvas);
    if (s != nullptr)
        readShown(canvas, s->bounds(), to, pixelsPerRow);
}

void software::readShown(CanvasHandle canvas, Rect area, std::uint32_t* to,
                         std::size_t pixelsPerRow) {
    Surface* s = surfaceOf(canvas);
    if (s == nullptr)
        return;
    const Rect part = area.intersected(s->bounds());
    if (part.isEmpty())
        return;
    // `to` stands for the area's first pixel, which may lie outside the surface.
    to += std::size_t(part.y - area.y) * pixelsPerRow + std::size_t(part.x - area.x);
    // The colour each index shows, looked up once: a preview reads a whole 8-bit screen for
    // every frame it shows.
    std::array<Rgb, 256> indexColours{};
    if (s->format == PixelFormat::Indexed8)
        for (std::size_t i = 0; i < indexColours.size(); ++i)
            indexColours[i] = rgbOf(drawing().system[i]);
    for (std::int32_t y = part.y; y < part.y + part.height; ++y, to += pixelsPerRow) {
        const std::uint8_t* q = s->at(part.x, y);
        switch (s->format) {
        case PixelFormat::Bgrx32: // stored as shown, the unused byte always 0
            std::memcpy(to, q, std::size_t(part.width) * 4);
            break;
        case PixelFormat::Indexed8:
            for (std::int32_t x = 0; x < part.width; ++x)
                to[x] = indexColours[q[x]];
            break;
        case PixelFormat::Rgb565: // loops of their own, which the compiler makes into vectors
            for (std::int32_t x = 0; x < part.width; ++x)
                to[x] = shown565(std::uint32_t(q[2 * x]) | std::uint32_t(q[2 * x + 1]) << 8);
            break;
        case PixelFormat::Rgb555:
            for (std::int32_t x = 0; x < part.width; ++x)
                to[x] = shown555(std::uint32_t(q[2 * x]) | std::uint32_t(q[2 * x + 1]) << 8);
            break;
        case PixelFormat::Bgr24:
            for (std::int32_t x = 0; x < part.width; ++x, q += s->bytesPerPixel)
                to[x] = shown(*s, s->load(q));
            break;
        }
    }
}

bool software::moveScreenTo(std::uint8_t* pixels, std::size_t pitch) {
    makePendingCopies();
    Surface& s = *drawing().screen;
    if (pixels == nullptr || s.pixels == nullptr || s.format != PixelFormat::Bgrx32 ||
        pitch < std::size_t(s.width) * 4 || pitch % 4 != 0 ||
        reinterpret_cast<std::uintptr_t>(pixels) % 4 != 0)
        return false;
    if (s.pixels != pixels)
        s.moveTo(pixels, pitch);
    return true;
}

void software::moveScreenHome() {
    makePendingCopies();
    drawing().screen->moveHome();
}

const std::uint8_t* software::screenPixelsElsewhere() {
    makePendingCopies();
    const Surface& s = *drawing().screen;
    return s.elsewhere() ? s.pixels : nullptr;
}

std::array<PaletteEntry, 256> software::systemPalette() {
    return drawing().system;
}
PaletteHandle software::defaultPalette() {
    return drawing().stockPalette;
}
PenHandle software::defaultPen() {
    return drawing().stockPen;
}
// Gives the handle as selected, even if that pen has since been deleted.
PenHandle software::selectedPen(CanvasHandle canvas) {
    const Canvas* c = findCanvas(canvas);
    return c != nullptr ? c->pen : PenHandle::None;
}
void software::failNextPalette() {
    drawing().failNextPalette = true;
}

software::LiveObjects software::liveObjects() {
    Drawing& d = drawing();
    LiveObjects live;
    // Screen and Test canvases are not counted, nor are the stock objects below, so the counts
    // show what callers have yet to release.
    for (const auto& c : d.canvases.entries)
        if (c != nullptr) {
            live.windowCanvases += c->kind == CanvasKind::Window;
            live.frames += c->kind == CanvasKind::Frame;
        }
    live.bitmaps = d.bitmaps.live(std::uintptr_t(d.stockBitmap));
    live.palettes = d.palettes.live(std::uintptr_t(d.stockPalette));
    live.pens = d.pens.live(std::uintptr_t(d.stockPen));
    // There is no stock brush to leave out.
    live.brushes = d.brushes.live(0);
    return live;
}

std::size_t software::objectPlaces() {
    const Drawing& d = drawing();
    return d.canvases.entries.size() + d.palettes.entries.size() + d.pens.entries.size() +
           d.brushes.entries.size() + d.bitmaps.entries.size();
}

void software::resetCanvases() {
    makePendingCopies();
    software::CanvasObserver* const observer = drawing().observer;
    drawing() = Drawing{};
    drawing().observer = observer;
}

void software::setStartScreen(Size size, std::int32_t bitsPerPixel) {
    startScreen() = {size, bitsPerPixel};
}

// The observer is not owned and must live until it is replaced; null detaches it.
void software::setCanvasObserver(CanvasObserver* observer) {
    drawing().observer = observer;
}

// --- The seam --------------------------------------------------------------------------------

void platform::copyRect(CanvasHandle destination, Rect destinationRect, CanvasHandle source,
                        Point sourceOrigin) {
    CanvasOperation op = operation(OperationKind::Copy, destination);
    op.source = source;
    op.rect = destinationRect;
    op.from = sourceOrigin;

    Canvas* toCanvas = canvasAsListed(destination);
    Canvas* fromCanvas = canvasAsListed(source);
    Surface* to = toCanvas != nullptr ? toCanvas->surface.get() : nullptr;
    Surface* from = fromCanvas != nullptr ? fromCanvas->surface.get() : nullptr;
    if (to != nullptr && from != nullptr && to->format == from->format) {
        const std::int64_t dx = std::int64_t(sourceOrigin.x) - destinationRect.x;
        const std::int64_t dy = std::int64_t(sourceOrigin.y) - destinationRect.y;
        op.drawn = clipCopy(destinationRect, *to, from->width, from->height, dx, dy);
        std::vector<PendingCopy>& pending = drawing().pending;
        // A copy joins the pending ones while no surface among them is both written and read.
        const bool joins = to != from && pending.size() < MaxPendingCopies &&
                           std::none_of(pending.begin(), pending.end(), [&](const PendingCopy& c) {
                               return c.to.get() == from || c.from.get() == to;
                           });
        if (!joins)
            makePendingCopies();
        if (!op.drawn.isEmpty() && joins) {
            pending.push_back({toCanvas->surface,
                               fromCanvas->surface,
                               op.drawn,
                               {std::int32_t(op.drawn.x + dx), std::int32_t(op.drawn.y + dy)}});
        } else if (!op.drawn.isEmpty()) {
            const Rect& d = op.drawn;
            const auto sx = std::int32_t(d.x + dx);
            const auto sy = std::int32_t(d.y + dy);
            const std::size_t rowBytes = std::size_t(d.width) * to->bytesPerPixel;
            // A copy within one surface whose source lies above its destination runs bottom up,
            // so that no source row is overwritten before it has been read; memmove takes care
            // of overlap within a row.
            if (to == from && dy < 0) {
                for (std::int32_t row = d.height - 1; row >= 0; --row)
                    std::memmove(to->at(d.x, d.y + row), from->at(sx, sy + row), rowBytes);
            } else {
                for (std::int32_t row = 0; row < d.height; ++row)
                    std::memmove(to->at(d.x, d.y + row), from->at(sx, sy + row), rowBytes);
            }
        }
    }
    report(op);
}

void platform::drawTextLine(CanvasHandle canvas, Rect area, std::string_view text,
                            ColourRef colour) {
    CanvasOperation op = operation(OperationKind::Text, canvas);
    op.rect = area;
    op.colour = colour;
    op.text = std::string(text);
    report(op);
}

void platform::present(CanvasHandle canvas) {
    makePendingCopies();
    report(operation(OperationKind::Present, canvas));
}

std::int32_t platform::desktopBitsPerPixel() {
    return drawing().screenBits;
}

// The window is not looked at: the canvas covers the whole screen surface, with a pen, palette and
// position of its own. Each call adds a canvas that stays until it is released.
CanvasHandle platform::getWindowCanvas(WindowHandle) {
    Drawing& d = drawing();
    const CanvasHandle canvas = d.addCanvas(d.screen, CanvasKind::Window);
    report(operation(OperationKind::GetWindowCanvas, canvas));
    return canvas;
}

void platform::releaseWindowCanvas(WindowHandle, CanvasHandle canvas) {
    // Reported before the removal, so the observer can still look the canvas up.
    report(operation(OperationKind::ReleaseWindowCanvas, canvas));
    const Canvas* c = findCanvas(canvas);
    if (c != nullptr && c->kind == CanvasKind::Window)
        drawing().canvases.remove(std::uintptr_t(canvas));
}

Rect platform::clientRect(WindowHandle window) {
    const auto& windows = drawing().windows;
    const auto found = windows.find(window);
    // A window with no size recorded gets an empty rectangle.
    return found != windows.end() ? Rect({0, 0}, found->second) : Rect{};
}

platform::CompatibleFrame platform::createCompatibleFrame(CanvasHandle screen, Size size) {
    const Surface* model = surfaceOf(screen);
    if (model == nullptr)
        return {};
    Drawing& d = drawing();
    // Takes the format of the model canvas, without which copyRect would refuse to copy between
    // the two.
    auto surface = std::make_shared<Surface>(size, model->format);
    CompatibleFrame frame;
    // Bitmap and canvas share the surface, so the pixels last until both are gone.
    frame.bitmap = BitmapHandle(d.bitmaps.add(std::make_unique<Bitmap>(Bitmap{surface})));
    frame.canvas = d.addCanvas(surface, CanvasKind::Frame);
    findCanvas(frame.canvas)->bitmap = frame.bitmap;
    // Stands for the bitmap a new canvas would have had selected before this one.
    frame.previous = d.stockBitmap;
    return frame;
}

void platform::releaseCompatibleFrame(const CompatibleFrame& frame) {
    Drawing& d = drawing();
    const Canvas* c = findCanvas(frame.canvas);
    if (c != nullptr && c->kind == CanvasKind::Frame)
        d.canvases.remove(std::uintptr_t(frame.canvas));
    // The stock bitmap must survive, as later frames hand it out as their previous one.
    if (frame.bitmap != d.stockBitmap)
        d.bitmaps.remove(std::uintptr_t(frame.bitmap));
}

PaletteHandle platform::createPalette(std::span<const PaletteEntry> entries) {
    Drawing& d = drawing();
    if (d.failNextPalette || entries.empty() || entries.size() > 256) {
        // Cleared by whichever call comes next, even one that would have failed anyway.
        d.failNextPalette = false;
        return PaletteHandle::None;
    }
    auto palette = std::make_unique<Palette>();
    // The entries are copied, so the caller's array may go away.
    palette->entries.assign(entries.begin(), entries.end());
    return PaletteHandle(d.palettes.add(std::move(palette)));
}

namespace {

PaletteHandle selectPalette(CanvasHandle canvas, PaletteHandle palette,
                            platform::PaletteRole role) {
    CanvasOperation op = operation(OperationKind::SelectPalette, canvas);
    op.palette = palette;
    op.paletteRole = role;
    report(op);
    Canvas* c = findCanvas(canvas);
    if (c == nullptr || drawing().palettes.find(std::uintptr_t(palette)) == nullptr)
        return PaletteHandle::None;
    const PaletteHandle previous = c->palette;
    c->palette = palette;
    return previous;
}

} // namespace

// The model has one window and realizes every palette into the system palette, so both roles
// draw alike; the role is only reported.
PaletteHandle platform::selectBackgroundPalette(CanvasHandle canvas, PaletteHandle palette) {
    return selectPalette(canvas, palette, PaletteRole::Background);
}

PaletteHandle platform::selectForegroundPalette(CanvasHandle canvas, PaletteHandle palette) {
    return selectPalette(canvas, palette, PaletteRole::Foreground);
}

void platform::realizePalette(CanvasHandle canvas) {
    report(operation(OperationKind::RealizePalette, canvas));
    const Canvas* c = findCanvas(canvas);
    // The other formats store colours directly and have no use for the system palette.
    if (c == nullptr || c->surface->format != PixelFormat::Indexed8)
        return;
    const Palette* p = drawing().palettes.find(std::uintptr_t(c->palette));
    if (p == nullptr)
        return;
    // Replaces as many entries as the palette has: one of 16 colours changes 0 to 15 and leaves 16
    // to 255. Stored pixels stay, but they are shown in the new colours at once.
    std::copy_n(p->entries.begin(), std::min<std::size_t>(p->entries.size(), 256),
                drawing().system.begin());
}

PaletteHandle platform::currentPalette(CanvasHandle canvas) {
    const Canvas* c = findCanvas(canvas);
    return c != nullptr ? c->palette : PaletteHandle::None;
}

std::uint32_t platform::paletteEntries(PaletteHandle palette, std::uint32_t first,
                                       std::span<PaletteEntry> entries) {
    const Palette* p = drawing().palettes.find(std::uintptr_t(palette));
    // Also keeps the subtraction below from wrapping. With 20 entries, `first` 16 and room for 10,
    // it copies 4.
    if (p == nullptr || first >= p->entries.size())
        return 0;
    const std::size_t n = std::min(entries.size(), p->entries.size() - first);
    std::copy_n(p->entries.begin() + first, n, entries.begin());
    return std::uint32_t(n);
}

// A canvas may still have the palette selected; matching then falls back to the stock palette, and
// realizing does nothing.
void platform::deletePalette(PaletteHandle palette) {
    if (palette != drawing().stockPalette)
        drawing().palettes.remove(std::uintptr_t(palette));
}

void platform::drawPixelRows(CanvasHandle canvas, Point at, Size size, const PixelRows& rows) {
    drawRows(canvas, at, size, rows);
}

BrushHandle platform::createSolidBrush(ColourRef colour) {
    return BrushHandle(drawing().brushes.add(std::make_unique<Brush>(Brush{colour})));
}

// A dead canvas or brush draws nothing, and the call is still reported.
void platform::fillRect(CanvasHandle canvas, Rect rect, BrushHandle brush) {
    CanvasOperation op = operation(OperationKind::Fill, canvas);
    op.rect = rect;
    Canvas* c = findCanvas(canvas);
    const Brush* b = drawing().brushes.find(std::uintptr_t(brush));
    if (c != nullptr && b != nullptr) {
        op.colour = b->colour;
        op.drawn = rect.intersected(c->surface->bounds());
        if (!op.drawn.isEmpty()) {
            // The colour is encoded once and the same stored value fills the whole rectangle.
            Encoder encode(*c);
            fillPixels(*c->surface, op.drawn, encode(rgbOf(b->colour)));
        }
    }
    report(op);
}

void platform::deleteBrush(BrushHandle brush) {
    drawing().brushes.remove(std::uintptr_t(brush));
}

// The width is kept as given; lineTo draws anything below 1 as 1.
PenHandle platform::createSolidPen(std::int32_t width, ColourRef colour) {
    return PenHandle(drawing().pens.add(std::make_unique<Pen>(Pen{width, colour})));
}

PenHandle platform::selectPen(CanvasHandle canvas, PenHandle pen) {
    Canvas* c = findCanvas(canvas);
    // A refused pen leaves the selected one in place, and None tells the caller so.
    if (c == nullptr || drawing().pens.find(std::uintptr_t(pen)) == nullptr)
        return PenHandle::None;
    const PenHandle previous = c->pen;
    c->pen = pen;
    return previous;
}

// Draws nothing and is not reported; the next lineTo carries the position in its record.
void platform::moveTo(CanvasHandle canvas, Point to) {
    if (Canvas* c = findCanvas(canvas))
        c->position = to;
}

void platform::lineTo(CanvasHandle canvas, Point to) {
    CanvasOperation op = operation(OperationKind::Line, canvas);
    op.to = to;
    Canvas* c = findCanvas(canvas);
    if (c != nullptr) {
        op.from = c->position;
        const Pen* pen = drawing().pens.find(std::uintptr_t(c->pen));
        if (pen == nullptr)
            pen = drawing().pens.find(std::uintptr_t(drawing().stockPen));
        op.colour = pen->colour;
        Surface& s = *c->surface;
        Encoder encode(*c);
        const std::uint32_t value = encode(rgbOf(pen->colour));
        const std::int64_t w = std::max(pen->width, 1);
        const std::int64_t lead = w / 2;
        const Rect bounds = s.bounds();
        const auto stamp = [&](std::int64_t left, std::int64_t top, std::int64_t right,
                               std::int64_t bottom) {
            left = std::max<std::int64_t>(left, 0);
            top = std::max<std::int64_t>(top, 0);
            right = std::min<std::int64_t>(right, bounds.width);
            bottom = std::min<std::int64_t>(bottom, bounds.height);
            if (left < right && top < bottom) {
                const Rect square{std::int32_t(left), std::int32_t(top), std::int32_t(right - left),
                                  std::int32_t(bottom - top)};
                fillPixels(s, square, value);
                op.drawn = software::enclosing(op.drawn, square);
            }
        };
        std::int64_t x = c->position.x, y = c->position.y;
        const std::int64_t x1 = to.x, y1 = to.y;
        if (x == x1 || y == y1) {
            // Straight lines stamp one rectangle: the squares of all their points together.
            std::int64_t x0 = std::min(x, x1), xEnd = std::max(x, x1) + 1;
            std::int64_t y0 = std::min(y, y1), yEnd = std::max(y, y1) + 1;
            if (w == 1) { // without the last point
                if (x1 > x)
                    --xEnd;
                else if (x1 < x)
                    ++x0;
                else if (y1 > y)
                    --yEnd;
                else if (y1 < y)
                    ++y0;
                else
                    xEnd = x0;
            }
            stamp(x0 - lead, y0 - lead, xEnd - lead + w - 1, yEnd - lead + w - 1);
            c->position = to;
            report(op);
            return;
        }
        // Bresenham over 64-bit coordinates; each point stamps a w x w square.
        const std::int64_t dx = std::abs(x1 - x), dy = -std::abs(y1 - y);
        const std::int64_t sx = x < x1 ? 1 : -1, sy = y < y1 ? 1 : -1;
        std::int64_t error = dx + dy;
        for (;;) {
            const bool last = x == x1 && y == y1;
            if (last && w == 1)
                break; // a cosmetic line leaves out its last point
            stamp(x - lead, y - lead, x - lead + w, y - lead + w);
            if (last)
                break;
            const std::int64_t e2 = 2 * error;
            if (e2 >= dy) {
                error += dy;
                x += sx;
            }
            if (e2 <= dx) {
                error += dx;
                y += sy;
            }
        }
        c->position = to;
    }
    report(op);
}

// A canvas may still have the pen selected and then draws with the stock pen, which is why that
// one is kept.
void platform::deletePen(PenHandle pen) {
    if (pen != drawing().stockPen)
        drawing().pens.remove(std::uintptr_t(pen));
}

} // namespace showsaver
