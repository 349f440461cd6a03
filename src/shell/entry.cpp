#include "shell/entry.h"

#include "picture/picture.h"
#include "settings/setup_dialog.h"
#include "shell/command_line.h"
#include "shell/saver_window.h"
#include "shell/system_saver.h"

namespace showsaver {

// Constructed before the entry runs and destroyed at exit, which releases whatever it still holds.
Picture currentPicture;

int runShowsaver() {
    parseCommandLine();
    SaverSession session;
    saverSession = &session;
    readSystemSaverOptions(session);
    switch (runMode) {
    case RunMode::ChangePassword:
        changeSaverPassword(parentWindow);
        break;
    case RunMode::Configure:
        runSetupDialog(parentWindow);
        break;
    case RunMode::Preview:
    case RunMode::Saver:
        runSaverWindow(parentWindow);
        break;
    case RunMode::NoMode:
        break;
    }
    saverSession = nullptr;
    return 0;
}

} // namespace showsaver
