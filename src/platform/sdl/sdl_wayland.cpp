#include "platform/sdl/sdl_wayland.h"

#include <wayland-client.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void announced(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
    if (std::strcmp(interface, wl_seat_interface.name) == 0)
        *static_cast<bool*>(data) = true;
}

void withdrawn(void*, wl_registry*, std::uint32_t) {}

constexpr wl_registry_listener RegistryListener{announced, withdrawn};

} // namespace

bool showsaver::sdl::waylandWithoutSeat() {
    // Without a runtime folder only an absolute $WAYLAND_DISPLAY names a compositor; libwayland
    // would say on stderr that the folder is missing, where SDL on X11 never asks.
    const char* const runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* const name = std::getenv("WAYLAND_DISPLAY");
    if ((runtime == nullptr || *runtime == '\0') && (name == nullptr || *name != '/'))
        return false;
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr)
        return false;
    bool seat = false;
    wl_registry* registry = wl_display_get_registry(display);
    bool answered = false;
    if (registry != nullptr) {
        wl_registry_add_listener(registry, &RegistryListener, &seat);
        // One round trip: the compositor has announced every global it has by its answer.
        answered = wl_display_roundtrip(display) >= 0;
        wl_registry_destroy(registry);
    }
    wl_display_disconnect(display);
    return answered && !seat;
}
