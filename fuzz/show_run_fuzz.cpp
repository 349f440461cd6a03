// The settings and a short run of the fixture show: the input chooses the preset block and the
// trailer's flags, registry values of any type and size (the show's settings and the system's
// saver options), the display, the run mode, scripted input, the clicks of a user in the setup
// dialog, and how long the run lasts. Every run must end with nothing of the show held.
//
// The input is read front to back (fuzz::InputReader), in the order of the code below;
// scripts/make-fuzz-corpus.sh writes its seeds in that order, so the two change together.
#include "fixture_show.h"
#include "player_run.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_canvas.h"
#include "platform/headless/headless_dialog.h"
#include "platform/headless/headless_log.h"
#include "platform/headless/headless_registry.h"
#include "platform/headless/headless_sound.h"
#include "platform/headless/headless_window.h"
#include "settings/setup_dialog.h"
#include "settings/show_settings.h"
#include "shell/entry.h"
#include "slideshow/run_context.h"
#include "toolkit/headless_run.h"

namespace {

using namespace showsaver;

// Must end in the fixture's show name, because the values put here are meant as that show's own
// settings. The name is a compile-time constant, so building this string at start-up does not
// depend on initialization order across files.
const std::string settingsKey = std::string("Software\\Screen Savers\\") + fuzz::FixtureShowName;
const char* const systemKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Screen Savers";

constexpr platform::RegistryType registryTypes[] = {
    platform::RegistryType::None,   platform::RegistryType::Sz,    platform::RegistryType::ExpandSz,
    platform::RegistryType::Binary, platform::RegistryType::Dword, platform::RegistryType::MultiSz};

// A pick takes one input byte modulo the 35 entries: byte 40 gives index 5, IdSizeMedium. Adding,
// removing or moving an entry therefore changes which clicks a saved input stands for.
constexpr std::int32_t dialogIds[] = {IdDelay,
                                      IdLonger,
                                      IdShorter,
                                      IdSizeFullScreen,
                                      IdSizeLarge,
                                      IdSizeMedium,
                                      IdSizeSmall,
                                      IdBackgroundBlack,
                                      IdBackgroundDark,
                                      IdBackgroundBright,
                                      IdBackgroundMatch,
                                      IdModeTransition,
                                      IdModeCollage,
                                      IdModeSlideShow,
                                      IdModeFloating,
                                      IdOrderNormal,
                                      IdOrderReverse,
                                      IdOrderRandom,
                                      IdPositionCentered,
                                      IdPositionScattered,
                                      IdSlide,
                                      IdFingers,
                                      IdThinFingers,
                                      IdWeave,
                                      IdZoom,
                                      IdWiper,
                                      IdSpeckle,
                                      IdBlocks,
                                      IdGrid,
                                      IdShutter,
                                      IdRandomize,
                                      IdAbout,
                                      IdMute,
                                      IdOk,
                                      IdCancel};

struct DialogScript {
    std::vector<std::int32_t> clicks;
    std::string typed;
};
// Lives at namespace scope because the dialog callback captures nothing and reads the script from
// here. It outlasts an input, so each one has to replace both members before the run.
DialogScript dialogScript;

void putValue(fuzz::InputReader& in, const std::string& key, const std::string& name) {
    const platform::RegistryType type = in.pick(registryTypes);
    std::vector<std::uint8_t> data = in.bytes(in.inRange(0, 9));
    headless::putRegistryValue(key, name, type, std::move(data));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::MemoryFile file("show");
    // Each run sets the screen it plays on, and nothing reads the log of what it drew: the resets
    // between runs put back a screen of a few pixels and keep no log.
    static const bool setUp = [] {
        headless::setStartScreen({16, 16}, 32);
        headless::setStartLogging(headless::Logging::Off);
        return true;
    }();
    (void)setUp;
    fuzz::InputReader in(data, size);

    std::vector<std::uint8_t> show = fuzz::fixtureShow();
    const std::size_t trailer = show.size() - TrailerSize;
    const std::uint32_t presetAt =
        std::uint32_t(show[trailer + 4]) | std::uint32_t(show[trailer + 5]) << 8 |
        std::uint32_t(show[trailer + 6]) << 16 | std::uint32_t(show[trailer + 7]) << 24;
    for (std::size_t i = 0; i < PresetBlockSize; ++i)
        show[presetAt + i] = in.byte();
    show[trailer + fuzz::TrailerPictureFlagsAt] = in.byte();
    for (std::size_t flag = 0; flag < 4; ++flag) // preset, no sound, single sound, wait
        show[trailer + fuzz::TrailerPresetFlagAt + 4 * flag] = in.flag() ? 1 : 0;
    const std::string& path = file.write(show);

    RunContext run;
    fuzz::startPlayerRun(run, path);
    static constexpr int depths[] = {8, 15, 16, 24, 32};
    // Screens smaller and larger than the show's pictures; the drawing's code is the same for
    // any size, and its cost grows with the screen's area.
    const std::int32_t screenWidth = in.inRange(16, 160);
    const std::int32_t screenHeight = in.inRange(16, 120);
    headless::setScreen({screenWidth, screenHeight}, in.pick(depths));
    headless::setCursorPosition({100, 75});
    headless::setSequenceDuration(in.inRange<std::uint32_t>(0, 5000));

    for (int n = in.inRange(0, 20); n > 0; --n) {
        const bool known = in.flag();
        const std::string name = known ? std::string(in.pick(settingNames))
                                       : in.text(12);
        putValue(in, settingsKey, name);
    }
    if (in.flag())
        putValue(in, systemKey, "Password Delay");
    if (in.flag())
        putValue(in, systemKey, "Mouse Threshold");

    for (int n = in.inRange(0, 6); n > 0; --n) {
        headless::ScriptedInput input;
        input.time = in.inRange<std::uint32_t>(0, 4000);
        input.kind = static_cast<headless::InputKind>(in.inRange(0, 3));
        input.dx = in.inRange(-40, 40);
        input.dy = in.inRange(-40, 40);
        headless::scriptInput(input);
    }

    dialogScript.clicks.clear();
    for (int n = in.inRange(0, 12); n > 0; --n)
        dialogScript.clicks.push_back(in.pick(dialogIds));
    dialogScript.typed = in.text(8);
    headless::setDialogUser(SetupDialogResource, [](platform::WindowHandle dialog) {
        for (std::int32_t id : dialogScript.clicks) {
            if (id == IdDelay)
                (void)headless::typeDialogText(dialog, IdDelay, dialogScript.typed);
            else
                (void)headless::clickDialogButton(dialog, id);
        }
        // Leave the dialog however the clicks left it.
        (void)headless::clickDialogButton(dialog, IdCancel);
        (void)headless::pressDialogCloseBox(dialog);
    });
    headless::setDialogUser(AboutDialogResource, [](platform::WindowHandle dialog) {
        (void)headless::clickDialogButton(dialog, IdOk);
    });

    static const char* const switches[] = {"/s", "/p HOST", "/c", "", "/a"};
    std::string line = in.pick(switches);
    if (line == "/p HOST") {
        const platform::WindowHandle host = headless::createHostWindow(
            {in.inRange(1, 200), in.inRange(1, 150)});
        line = "/p " + std::to_string(host);
    }
    headless::setCommandLine("\"" + path + "\" " + line);
    // A few pictures' worth (all three of the show at a delay of a second): the floating mode
    // moves a thousand times a virtual second, and the instrumented build draws each move slowly.
    headless::setRunEnd(in.inRange<std::uint32_t>(0, 4000));
    fuzz::check(runShowsaver(run) == 0, "the program's status is not 0");
    fuzz::check(headless::tempFiles().empty(), "a temporary file left after the run");
    fuzz::endPlayerRun();
    return 0;
}
