// Everything one run of the program keeps: the entry point makes it, hands it to what needs it,
// and drops it when the mode returns. Each record belongs to its subsystem, which defines it and
// keeps its meaning; the context only holds them together, so that nothing of a run lives in the
// program at large. A test makes a fresh context where it wants a fresh run, and two runs can
// live side by side in one process.
#pragma once

#include "archive/show_archive.h"
#include "display/display.h"
#include "settings/settings_store.h"
#include "shell/command_line.h"
#include "shell/saver_session.h"
#include "slideshow/placement.h"
#include "slideshow/sequencing.h"
#include "transitions/transition_engine.h"

namespace showsaver {

struct RunContext {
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
    // The order of the pictures, the picture cycle's counters and sizes.
    SlideshowState slideshow;
    // The motion of the floating picture.
    FloatingState floating;
    // The display's depth class, the show's palette and the dither tables.
    DisplayState display;
};

} // namespace showsaver
