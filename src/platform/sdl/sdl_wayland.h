// What the SDL backend asks of a Wayland compositor itself, apart from the rest so that
// libwayland's names stay here.
#pragma once

namespace showsaver::sdl {

// Whether a Wayland compositor can be reached (as SDL would reach it: $WAYLAND_DISPLAY, else
// wayland-0 in $XDG_RUNTIME_DIR) and offers no input seat, as a headless one does. SDL 2.26's
// Wayland driver crashes while starting on such a compositor, so SDL must not be let use it.
[[nodiscard]] bool waylandWithoutSeat();

} // namespace showsaver::sdl
