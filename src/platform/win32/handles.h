// Conversions between the seam's opaque handles and the Win32 handles behind them. A handle
// crosses the seam as its numeric value; nothing here owns anything.
#pragma once

#include "platform/canvas.h"
#include "platform/platform.h"

#include <windows.h>

namespace showsaver::win32 {

inline HDC toDc(platform::CanvasHandle canvas) {
    return reinterpret_cast<HDC>(static_cast<std::uintptr_t>(canvas));
}
inline platform::CanvasHandle toCanvas(HDC dc) {
    return platform::CanvasHandle(reinterpret_cast<std::uintptr_t>(dc));
}
inline HWND toHwnd(platform::WindowHandle window) {
    return reinterpret_cast<HWND>(window);
}

// GDI objects: the seam's handle types carry the object handle's value.
template <typename Handle, typename Seam> Handle toGdi(Seam handle) {
    return reinterpret_cast<Handle>(static_cast<std::uintptr_t>(handle));
}
template <typename Seam, typename Handle> Seam fromGdi(Handle handle) {
    return Seam(reinterpret_cast<std::uintptr_t>(handle));
}

} // namespace showsaver::win32
