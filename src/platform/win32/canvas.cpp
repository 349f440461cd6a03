// Canvases on Win32: device contexts, drawn on with GDI.
//
// Implements: copyRect (BitBlt with SRCCOPY).
#include "platform/canvas.h"

#include "platform/win32/handles.h"

namespace showsaver {

void platform::copyRect(CanvasHandle destination, Rect destinationRect, CanvasHandle source,
                        Point sourceOrigin) {
    // The seam promises that a rectangle with no pixels draws nothing. GDI agrees for a width or
    // height of 0, but some implementations take negative extents as a mirrored rectangle on the
    // other side of the origin, so those are kept from it.
    if (destinationRect.isEmpty())
        return;
    // The result is not looked at: a copy that fails leaves the screen as it was.
    (void)BitBlt(win32::toDc(destination), destinationRect.x, destinationRect.y,
                 destinationRect.width, destinationRect.height, win32::toDc(source),
                 sourceOrigin.x, sourceOrigin.y, SRCCOPY);
}

} // namespace showsaver
