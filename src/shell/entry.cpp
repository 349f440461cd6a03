/*
 * Parses the command line into the run's context, loads the system's saver options, then hands
 * over to the one mode chosen and returns when that mode does.
 */
#include "shell/entry.h"

#include "settings/setup_dialog.h"
#include "shell/command_line.h"
#include "shell/saver_window.h"
#include "shell/system_saver.h"
#include "slideshow/run_context.h"

namespace showsaver {

int runShowsaver() {
    RunContext run;
    return runShowsaver(run);
}

int runShowsaver(RunContext& run) {
    run.commandLine = parseCommandLine();
    // Must come before the dispatch, since the saver window's closing rules read the password
    // delay and mouse threshold from this session.
    readSystemSaverOptions(run.session);
    const platform::WindowHandle parent = run.commandLine.parent;
    switch (run.commandLine.mode) {
    case RunMode::ChangePassword:
        changeSaverPassword(parent);
        break;
    case RunMode::Configure:
        runSetupDialog(run.settings, run.archive, parent);
        break;
    case RunMode::Preview:
    case RunMode::Saver:
        runSaverWindow(run);
        break;
    case RunMode::NoMode:
        break;
    }
    return 0;
}

} // namespace showsaver
