// Canvases: the device contexts the show draws on, the saver window's or an off-screen frame's.
//
// A canvas is named by an opaque handle, as the system hands out device contexts; the backend
// that made it knows what lies behind it. Canvases are made and released by the operations that
// own them (the window's for one frame, the off-screen frame for one picture), never kept.
#pragma once

#include "platform/geometry.h"

#include <cstdint>

namespace showsaver::platform {

enum class CanvasHandle : std::uintptr_t { None = 0 };

// Copies the pixels of `source` starting at `sourceOrigin` onto `destination`'s rectangle
// `destinationRect`, pixel for pixel (a plain source copy, no blending). The device clips: only
// pixels inside the destination's surface that come from inside the source's surface are drawn,
// and a rectangle with a width or height of 0 or less draws nothing. Source and destination may
// be the same canvas, with overlapping rectangles; the result is as if the source had been read
// completely before anything was written. Failures are not reported: the show ignores them.
void copyRect(CanvasHandle destination, Rect destinationRect, CanvasHandle source,
              Point sourceOrigin);

} // namespace showsaver::platform
