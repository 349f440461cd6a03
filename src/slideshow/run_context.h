// Everything one run of the program keeps: the entry point makes it, hands it to what needs it,
// and drops it when the mode returns. Each record belongs to its subsystem, which defines it and
// keeps its meaning; the context only holds them together, so that nothing of a run lives in the
// program at large. A test makes a fresh context where it wants a fresh run, and two runs can
// live side by side in one process.
#pragma once

#include "archive/show_archive.h"
#include "common/random.h"
#include "common/show_events.h"
#include "display/display.h"
#include "picture/picture.h"
#include "settings/settings_store.h"
#include "shell/command_line.h"
#include "shell/saver_session.h"
#include "slideshow/placement.h"
#include "slideshow/sequencing.h"
#include "sound/sound_player.h"
#include "transitions/transition_engine.h"

namespace showsaver {

struct RunContext {
    // Who watches the run's events (showrender writes them out); nobody in the player itself.
    ShowEventSink events = nullptr;
    // What the command line asked for, as parsing returned it.
    CommandLine commandLine;
    // The closing rules of the saver window.
    SaverSession session;
    // Whether the show plays inside a host window, as its start was told.
    Preview preview = Preview::No;
    // The running program's own show: opened when the show starts (and briefly by the setup
    // dialog), shared by the settings store, the decoders and the picture cycle.
    ShowArchive archive;
    // The live settings and the registry key they come from.
    SettingsStore settings;
    // The run's one picture: the picture cycle decodes into it, the floating mode redraws it and
    // the show's stop clears it; whatever it still holds goes with the context.
    Picture picture;
    // The order of the pictures, the picture cycle's counters and sizes.
    SlideshowState slideshow;
    // The motion of the floating picture.
    FloatingState floating;
    // Its places not drawn yet, on a screen that draws once a display frame.
    UndrawnPlaces floatingUndrawn;
    // The display's depth class, the show's palette and the dither tables.
    DisplayState display;
    // The last transition chosen and the pacing clock of the effects.
    TransitionState transition;
    // The show's random generator, seeded when the show starts.
    RandomGenerator random;
    // The sound player of the show; its wave device returns buffers on a thread of its own.
    SoundPlayer sound;
};

} // namespace showsaver
