// FluidSynth, which plays the show's MIDI sounds, loaded the first time a MIDI sound is opened
// rather than with the program: it brings some thirty libraries of its own (JACK, PulseAudio,
// libsndfile and theirs), which a show without MIDI never needs. Its header gives the functions'
// types; the functions themselves are looked up in the library.
#pragma once

#include <fluidsynth.h>

namespace showsaver::sdl {

struct FluidSynthLibrary {
    decltype(&::new_fluid_settings) new_fluid_settings;
    decltype(&::delete_fluid_settings) delete_fluid_settings;
    decltype(&::fluid_settings_setnum) fluid_settings_setnum;
    decltype(&::fluid_settings_setstr) fluid_settings_setstr;
    decltype(&::fluid_settings_setint) fluid_settings_setint;
    decltype(&::new_fluid_synth) new_fluid_synth;
    decltype(&::delete_fluid_synth) delete_fluid_synth;
    decltype(&::fluid_synth_sfload) fluid_synth_sfload;
    decltype(&::fluid_synth_system_reset) fluid_synth_system_reset;
    decltype(&::fluid_synth_write_float) fluid_synth_write_float;
    decltype(&::new_fluid_player) new_fluid_player;
    decltype(&::delete_fluid_player) delete_fluid_player;
    decltype(&::fluid_player_add) fluid_player_add;
    decltype(&::fluid_player_play) fluid_player_play;
    decltype(&::fluid_player_stop) fluid_player_stop;
    decltype(&::fluid_player_get_status) fluid_player_get_status;
    decltype(&::fluid_is_midifile) fluid_is_midifile;
    decltype(&::fluid_set_log_function) fluid_set_log_function;
};

// The library's functions, loaded at the first call (from the thread that opens sequencers);
// nullptr when the library or one of its functions cannot be found, then and at every later call.
[[nodiscard]] const FluidSynthLibrary* fluidSynthLibrary();

} // namespace showsaver::sdl
