// The command line as the system hands it over, parsed and then run through the program's entry
// on the fixture show for a few seconds of virtual time: any text must choose one mode (or none)
// and run it to a normal end.
#include "fixture_show.h"
#include "player_run.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_canvas.h"
#include "platform/headless/headless_dialog.h"
#include "platform/headless/headless_log.h"
#include "platform/headless/headless_sound.h"
#include "platform/headless/headless_window.h"
#include "settings/setup_dialog.h"
#include "shell/command_line.h"
#include "shell/entry.h"
#include "slideshow/run_context.h"
#include "toolkit/headless_run.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace showsaver;
    static fuzz::MemoryFile file("show");
    static const std::string& path = file.write(fuzz::fixtureShow());
    // Every run plays on the same small screen, which the resets between runs put back, and
    // nothing reads the log of what it drew.
    static const bool setUp = [] {
        headless::setStartScreen({160, 120}, 32);
        headless::setStartLogging(headless::Logging::Off);
        return true;
    }();
    (void)setUp;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const CommandLine parsed = parseCommandLineText(text);
    fuzz::check(parsed.mode >= RunMode::NoMode && parsed.mode <= RunMode::Saver,
                "a mode outside the known ones");

    RunContext run;
    fuzz::startPlayerRun(run, path);
    headless::setCursorPosition({80, 60});
    // A window handle on the line may name a host the run has; the first made is 1 or so.
    (void)headless::createHostWindow({80, 60});
    headless::setDialogUser(SetupDialogResource, [](platform::WindowHandle dialog) {
        (void)headless::clickDialogButton(dialog, IdOk);
    });
    // The line comes after the program's path, as the system passes it.
    headless::setCommandLine("\"" + path + "\" " + text);
    headless::setRunEnd(3000);
    fuzz::check(runShowsaver(run) == 0, "the program's status is not 0");
    fuzz::endPlayerRun();
    return 0;
}
