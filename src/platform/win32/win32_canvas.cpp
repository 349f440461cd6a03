// Canvases on Win32: device contexts, drawn on with GDI.
//
// Implements: copyRect (BitBlt with SRCCOPY), present (GdiFlush, and PeekMessageA with
// PM_QS_SENDMESSAGE at most once a look interval, a look skipped made up at ReleaseDC), the
// desktop's depth (GetDesktopWindow, GetDC, GetDeviceCaps with BITSPIXEL, ReleaseDC), window
// canvases (GetDC, ReleaseDC, GetClientRect), off-screen frames (CreateCompatibleBitmap, or on a
// palette screen CreateDIBSection of 8 bits, CreateCompatibleDC, SelectObject; SelectObject,
// DeleteDC, DeleteObject), palettes (CreatePalette, SelectPalette, RealizePalette, in a frame
// SetDIBColorTable, GetCurrentObject with OBJ_PAL, GetPaletteEntries, DeleteObject), pixel rows
// (SetDIBitsToDevice), brushes (CreateSolidBrush, FillRect, DeleteObject) and pens (CreatePen,
// SelectObject, MoveToEx, LineTo, DeleteObject) and text lines (GetStockObject with
// DEFAULT_GUI_FONT, SetBkMode, SetTextColor, DrawTextA).
#include "platform/canvas.h"

#include "platform/software/pixel_kernels.h"
#include "platform/win32/handles.h"
#include "platform/win32/win32.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

namespace showsaver {
namespace {

using win32::fromGdi;
using win32::toDc;
using win32::toGdi;

// The header of device-independent rows followed by a full colour table, which 24-bit rows do
// not use.
struct RowsInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
};

// The rows' stride in a device-independent bitmap: each row padded to 4 bytes.
std::size_t systemStride(std::int32_t width, int bitsPerPixel) {
    return (std::size_t(width) * std::size_t(bitsPerPixel) + 31) / 32 * 4;
}

// 24-bit rows onto a 32-bit device: converted here, a band of rows at a time that stays in the
// cache, and handed over as 32-bit rows, which a device of that depth takes as they are. Some
// systems (Wine) convert 24-bit rows a pixel at a time, several times slower than the vector
// kernels; the pixels are the same either way.
void drawRowsAs32(HDC dc, platform::Point at, std::int32_t width, std::int32_t lines,
                  const platform::PixelRows& rows) {
    constexpr std::int32_t BandBytes = 256 * 1024;
    const std::int32_t band = std::max<std::int32_t>(1, BandBytes / (width * 4));
    static std::vector<std::uint8_t> converted;
    converted.resize(std::size_t(width) * 4 * std::size_t(std::min(band, lines)));
    const software::RowConversion convert = software::pixelKernels().bgr24ToBgrx32;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    for (std::int32_t top = 0; top < lines; top += band) {
        const std::int32_t n = std::min(band, lines - top);
        for (std::int32_t y = 0; y < n; ++y)
            convert(converted.data() + std::size_t(y) * std::size_t(width) * 4,
                    rows.bits + std::size_t(top + y) * rows.stride, width);
        info.bmiHeader.biHeight = -n; // top-down
        (void)SetDIBitsToDevice(dc, at.x, at.y + top, DWORD(width), DWORD(n), 0, 0, 0, UINT(n),
                                converted.data(), &info, DIB_RGB_COLORS);
    }
}

void drawRows(platform::CanvasHandle canvas, platform::Point at, platform::Size size,
              const platform::PixelRows& rows) {
    if (rows.bits == nullptr || rows.width <= 0 || rows.height <= 0 || size.width <= 0 ||
        size.height <= 0)
        return;
    const bool indexed = rows.format == platform::PixelRowFormat::Indexed8;
    if (!indexed && GetDeviceCaps(toDc(canvas), BITSPIXEL) == 32) {
        // The device draws what lies within both the rows and the size asked for.
        drawRowsAs32(toDc(canvas), at, std::min(size.width, rows.width),
                     std::min(size.height, rows.height), rows);
        return;
    }
    RowsInfo info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = rows.width;
    info.header.biHeight = -rows.height; // top-down
    info.header.biPlanes = 1;
    info.header.biBitCount = indexed ? 8 : 24;
    info.header.biCompression = BI_RGB;
    info.header.biXPelsPerMeter = 1000;
    info.header.biYPelsPerMeter = 1000;
    if (indexed)
        for (std::size_t i = 0; i < rows.colours.size() && i < 256; ++i)
            info.colours[i] = {rows.colours[i].blue, rows.colours[i].green, rows.colours[i].red, 0};
    const auto* bitmapInfo = reinterpret_cast<const BITMAPINFO*>(&info);
    HDC dc = toDc(canvas);
    // Never more rows than there are, so the system reads only the caller's block.
    const std::int32_t lines = std::min(size.height, rows.height);
    if (rows.stride == systemStride(rows.width, info.header.biBitCount)) {
        (void)SetDIBitsToDevice(dc, at.x, at.y, DWORD(size.width), DWORD(size.height), 0, 0, 0,
                                UINT(lines), rows.bits, bitmapInfo, DIB_RGB_COLORS);
        return;
    }
    // Rows laid out otherwise go one at a time, each described as a block of one row.
    info.header.biHeight = -1;
    for (std::int32_t y = 0; y < lines; ++y)
        (void)SetDIBitsToDevice(dc, at.x, at.y + y, DWORD(size.width), 1, 0, 0, 0, 1,
                                rows.bits + std::size_t(y) * rows.stride, bitmapInfo,
                                DIB_RGB_COLORS);
}

bool isPaletteDevice(HDC dc) {
    return dc != nullptr && (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) != 0 &&
           GetDeviceCaps(dc, BITSPIXEL) <= 8;
}

// An off-screen frame for a palette screen: 8-bit rows with a colour table of their own (the
// screen's palette for now; realizing the show's palette in the frame replaces it). A bitmap
// merely compatible with such a screen keeps its pixels against the system's fixed colours on
// some systems (Wine's, whose blit then shows a picture in about half its colours), so the
// frame's colours are made the show's own.
HBITMAP createIndexedFrameBitmap(HDC screenDc, platform::Size size) {
    RowsInfo info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = size.width;
    info.header.biHeight = -size.height; // top-down
    info.header.biPlanes = 1;
    info.header.biBitCount = 8;
    info.header.biCompression = BI_RGB;
    PALETTEENTRY entries[256];
    const UINT n =
        GetPaletteEntries(HPALETTE(GetCurrentObject(screenDc, OBJ_PAL)), 0, 256, entries);
    for (UINT i = 0; i < n; ++i)
        info.colours[i] = {entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
    void* bits = nullptr;
    return CreateDIBSection(screenDc, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS,
                            &bits, nullptr, 0);
}

} // namespace

void platform::copyRect(CanvasHandle destination, Rect destinationRect, CanvasHandle source,
                        Point sourceOrigin) {
    // The seam promises that a rectangle with no pixels draws nothing. GDI agrees for a width or
    // height of 0, but some implementations take negative extents as a mirrored rectangle on the
    // other side of the origin, so those are kept from it.
    if (destinationRect.isEmpty())
        return;
    // The result is not looked at: a copy that fails leaves the screen as it was.
    (void)BitBlt(win32::toDc(destination), destinationRect.x, destinationRect.y,
                 destinationRect.width, destinationRect.height, win32::toDc(source), sourceOrigin.x,
                 sourceOrigin.y, SRCCOPY);
}

namespace {

// A look into the queue for a message nobody posts: it finds and removes nothing, but a system
// that keeps the window's pixels and hands them to its display in batches (Wine's X11 driver
// sends them when a look into the queue finds it empty) sends them now, so that each step of an
// effect is seen rather than only every few. Only sent messages are looked at: taking in the
// display's own events here (Wine turns a late expose into a repaint that erases the window to
// black) would let them undo a frame just drawn.
void lookForDisplay() {
    MSG message;
    (void)PeekMessageA(&message, nullptr, WM_NULL, WM_NULL, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

} // namespace

platform::LookPace win32::presentLooks;

void platform::present(CanvasHandle) {
    // GDI draws straight to the window; flushing its batch puts what is queued on the screen now
    // rather than at the thread's next GDI call.
    (void)GdiFlush();
    // Each look sends the whole box changed since the last, and costs a round trip besides: an
    // unpaced effect, which presents every few cells, looks once an interval, and the cells of
    // that interval go out together.
    if (win32::presentLooks.lookNow(win32::counterMicroseconds()))
        lookForDisplay();
}

std::int32_t platform::desktopBitsPerPixel() {
    HWND desktop = GetDesktopWindow();
    HDC dc = GetDC(desktop);
    const int bits = GetDeviceCaps(dc, BITSPIXEL);
    ReleaseDC(desktop, dc);
    return bits;
}

platform::CanvasHandle platform::getWindowCanvas(WindowHandle window) {
    HWND hwnd = win32::toHwnd(window);
    HDC dc = GetDC(hwnd);
    if (dc != nullptr && hwnd == win32::showArea.window) {
        // Logical (0, 0) becomes the area's corner; the clip is given in logical units.
        const Rect& area = win32::showArea.area;
        SetViewportOrgEx(dc, area.x, area.y, nullptr);
        IntersectClipRect(dc, 0, 0, area.width, area.height);
    }
    return win32::toCanvas(dc);
}

void platform::releaseWindowCanvas(WindowHandle window, CanvasHandle canvas) {
    // The show releases the window's canvas when it has drawn what it means to leave on the
    // screen (an effect's end, a first frame): a look a present skipped is made now.
    if (win32::presentLooks.settleOwed(win32::counterMicroseconds()))
        lookForDisplay();
    (void)ReleaseDC(win32::toHwnd(window), toDc(canvas));
}

platform::Rect platform::clientRect(WindowHandle window) {
    if (win32::toHwnd(window) == win32::showArea.window && window != 0)
        return Rect({0, 0}, win32::showArea.area.size());
    RECT r{};
    if (!GetClientRect(win32::toHwnd(window), &r))
        return {};
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

platform::CompatibleFrame platform::createCompatibleFrame(CanvasHandle screen, Size size) {
    HDC screenDc = toDc(screen);
    HBITMAP bitmap = isPaletteDevice(screenDc) ? createIndexedFrameBitmap(screenDc, size)
                                               : CreateCompatibleBitmap(screenDc, size.width,
                                                                        size.height);
    HDC frameDc = CreateCompatibleDC(screenDc);
    CompatibleFrame frame;
    frame.canvas = win32::toCanvas(frameDc);
    frame.bitmap = fromGdi<BitmapHandle>(bitmap);
    if (frameDc != nullptr && bitmap != nullptr)
        frame.previous = fromGdi<BitmapHandle>(SelectObject(frameDc, bitmap));
    return frame;
}

void platform::releaseCompatibleFrame(const CompatibleFrame& frame) {
    HDC frameDc = toDc(frame.canvas);
    if (frameDc != nullptr && frame.previous != BitmapHandle::None)
        SelectObject(frameDc, toGdi<HGDIOBJ>(frame.previous));
    if (frameDc != nullptr)
        DeleteDC(frameDc);
    if (frame.bitmap != BitmapHandle::None)
        DeleteObject(toGdi<HGDIOBJ>(frame.bitmap));
}

platform::PaletteHandle platform::createPalette(std::span<const PaletteEntry> entries) {
    if (entries.empty() || entries.size() > 256)
        return PaletteHandle::None;
    // LOGPALETTE declares one entry; the others follow it in the same block.
    std::vector<std::byte> block(sizeof(LOGPALETTE) + (entries.size() - 1) * sizeof(PALETTEENTRY));
    auto* logical = reinterpret_cast<LOGPALETTE*>(block.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = WORD(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        logical->palPalEntry[i] = {entries[i].red, entries[i].green, entries[i].blue,
                                   entries[i].flags};
    return fromGdi<PaletteHandle>(CreatePalette(logical));
}

platform::PaletteHandle platform::selectBackgroundPalette(CanvasHandle canvas,
                                                          PaletteHandle palette) {
    return fromGdi<PaletteHandle>(SelectPalette(toDc(canvas), toGdi<HPALETTE>(palette), TRUE));
}

platform::PaletteHandle platform::selectForegroundPalette(CanvasHandle canvas,
                                                          PaletteHandle palette) {
    return fromGdi<PaletteHandle>(SelectPalette(toDc(canvas), toGdi<HPALETTE>(palette), FALSE));
}

void platform::realizePalette(CanvasHandle canvas) {
    HDC dc = toDc(canvas);
    (void)RealizePalette(dc);
    // A frame's pixels are indices into its own colour table: realizing a palette there makes
    // that table the palette, so that each index the show draws is that palette entry's colour
    // when the frame is copied to the screen. (Fails, changing nothing, on any other canvas.)
    if (GetObjectType(dc) == OBJ_MEMDC) {
        PALETTEENTRY entries[256];
        const UINT n =
            GetPaletteEntries(HPALETTE(GetCurrentObject(dc, OBJ_PAL)), 0, 256, entries);
        RGBQUAD table[256];
        for (UINT i = 0; i < n; ++i)
            table[i] = {entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
        if (n > 0)
            (void)SetDIBColorTable(dc, 0, n, table);
    }
}

platform::PaletteHandle platform::currentPalette(CanvasHandle canvas) {
    return fromGdi<PaletteHandle>(GetCurrentObject(toDc(canvas), OBJ_PAL));
}

std::uint32_t platform::paletteEntries(PaletteHandle palette, std::uint32_t first,
                                       std::span<PaletteEntry> entries) {
    if (entries.empty())
        return 0;
    std::vector<PALETTEENTRY> read(entries.size());
    const UINT n =
        GetPaletteEntries(toGdi<HPALETTE>(palette), first, UINT(entries.size()), read.data());
    for (UINT i = 0; i < n && i < entries.size(); ++i)
        entries[i] = {read[i].peRed, read[i].peGreen, read[i].peBlue, read[i].peFlags};
    return n;
}

void platform::deletePalette(PaletteHandle palette) {
    (void)DeleteObject(toGdi<HGDIOBJ>(palette));
}

void platform::drawPixelRows(CanvasHandle canvas, Point at, Size size, const PixelRows& rows) {
    drawRows(canvas, at, size, rows);
}

platform::BrushHandle platform::createSolidBrush(ColourRef colour) {
    return fromGdi<BrushHandle>(CreateSolidBrush(colour));
}

void platform::fillRect(CanvasHandle canvas, Rect rect, BrushHandle brush) {
    if (rect.isEmpty())
        return;
    const RECT r{rect.x, rect.y, LONG(rect.right()), LONG(rect.bottom())};
    (void)FillRect(toDc(canvas), &r, toGdi<HBRUSH>(brush));
}

void platform::deleteBrush(BrushHandle brush) {
    (void)DeleteObject(toGdi<HGDIOBJ>(brush));
}

platform::PenHandle platform::createSolidPen(std::int32_t width, ColourRef colour) {
    return fromGdi<PenHandle>(CreatePen(PS_SOLID, width, colour));
}

platform::PenHandle platform::selectPen(CanvasHandle canvas, PenHandle pen) {
    return fromGdi<PenHandle>(SelectObject(toDc(canvas), toGdi<HGDIOBJ>(pen)));
}

void platform::moveTo(CanvasHandle canvas, Point to) {
    (void)MoveToEx(toDc(canvas), to.x, to.y, nullptr);
}

void platform::lineTo(CanvasHandle canvas, Point to) {
    (void)LineTo(toDc(canvas), to.x, to.y);
}

void platform::drawTextLine(CanvasHandle canvas, Rect area, std::string_view text,
                            ColourRef colour) {
    const HDC dc = toDc(canvas);
    RECT r{area.x, area.y, LONG(area.right()), LONG(area.bottom())};
    const HGDIOBJ font = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    const int mode = SetBkMode(dc, TRANSPARENT);
    const COLORREF previous = SetTextColor(dc, colour);
    (void)DrawTextA(dc, text.data(), int(text.size()), &r,
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    (void)SetTextColor(dc, previous);
    (void)SetBkMode(dc, mode);
    (void)SelectObject(dc, font);
}

void platform::deletePen(PenHandle pen) {
    (void)DeleteObject(toGdi<HGDIOBJ>(pen));
}

} // namespace showsaver
