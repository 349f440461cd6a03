#include "platform/sdl/sdl_wayland.h"

#include <wayland-client.h>

#include <cstdint>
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
