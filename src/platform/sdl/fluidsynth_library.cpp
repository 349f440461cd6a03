/*
 * Binds the FluidSynth functions the show uses while the program runs: load opens the shared
 * library and fills a table of function pointers through find, and fluidSynthLibrary keeps the
 * outcome for the calls after it. The table is handed out only when complete, so a caller holding
 * a non-null pointer can call through each member without testing it.
 */
#include "platform/sdl/fluidsynth_library.h"

#include <dlfcn.h>

#include <optional>

namespace showsaver::sdl {
namespace {

// The soname of the FluidSynth the program was built against, whose functions' types it knows
// (read from the library at configure time).
constexpr const char* LibraryName = SHOWSAVER_FLUIDSYNTH_SONAME;

// The cast takes its type from the member passed in, so the name and the member must agree in each
// call below: the compiler cannot notice a mismatch.
template <class Function> bool find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

std::optional<FluidSynthLibrary> load() {
    // RTLD_NOW makes an unresolved symbol fail here, not in the middle of a sound.
    void* const library = dlopen(LibraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return std::nullopt;
    FluidSynthLibrary f{};
    // The chain stops at the first name not found.
    const bool all =
        find(library, "new_fluid_settings", f.new_fluid_settings) &&
        find(library, "delete_fluid_settings", f.delete_fluid_settings) &&
        find(library, "fluid_settings_setnum", f.fluid_settings_setnum) &&
        find(library, "fluid_settings_setstr", f.fluid_settings_setstr) &&
        find(library, "fluid_settings_setint", f.fluid_settings_setint) &&
        find(library, "new_fluid_synth", f.new_fluid_synth) &&
        find(library, "delete_fluid_synth", f.delete_fluid_synth) &&
        find(library, "fluid_synth_sfload", f.fluid_synth_sfload) &&
        find(library, "fluid_synth_system_reset", f.fluid_synth_system_reset) &&
        find(library, "fluid_synth_write_float", f.fluid_synth_write_float) &&
        find(library, "new_fluid_player", f.new_fluid_player) &&
        find(library, "delete_fluid_player", f.delete_fluid_player) &&
        find(library, "fluid_player_add", f.fluid_player_add) &&
        find(library, "fluid_player_play", f.fluid_player_play) &&
        find(library, "fluid_player_stop", f.fluid_player_stop) &&
        find(library, "fluid_player_get_status", f.fluid_player_get_status) &&
        find(library, "fluid_is_midifile", f.fluid_is_midifile) &&
        find(library, "fluid_set_log_function", f.fluid_set_log_function);
    // The library stays loaded for the program's life: a synthesizer may still be running.
    if (!all)
        return std::nullopt;
    return f;
}

} // namespace

const FluidSynthLibrary* fluidSynthLibrary() {
    // Set once, failure included, so later callers get the same address or the same nullptr.
    static const std::optional<FluidSynthLibrary> library = load();
    return library ? &*library : nullptr;
}

} // namespace showsaver::sdl
