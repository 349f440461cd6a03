// The settings and a short run of the fixture show: the input chooses the preset block and the
// trailer's flags, registry values of any type and size (the show's settings and the system's
// saver options), the display, the run mode, scripted input, the clicks of a user in the setup
// dialog, and how long the run lasts. Every run must end with nothing of the show held.
#include "fixture_show.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_canvas.h"
#include "platform/headless/headless_dialog.h"
#include "platform/headless/headless_registry.h"
#include "platform/headless/headless_sound.h"
#include "platform/headless/headless_window.h"
#include "settings/setup_dialog.h"
#include "settings/show_settings.h"
#include "shell/entry.h"
#include "slideshow/run_context.h"
#include "toolkit/headless_run.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

using namespace showsaver;

const std::string settingsKey = std::string("Software\\Screen Savers\\") + fuzz::FixtureShowName;
const char* const systemKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Screen Savers";

constexpr platform::RegistryType registryTypes[] = {
    platform::RegistryType::None,   platform::RegistryType::Sz,    platform::RegistryType::ExpandSz,
    platform::RegistryType::Binary, platform::RegistryType::Dword, platform::RegistryType::MultiSz};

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
DialogScript dialogScript;

void putValue(FuzzedDataProvider& in, const std::string& key, const std::string& name) {
    const platform::RegistryType type = in.PickValueInArray(registryTypes);
    std::vector<std::uint8_t> data = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 9));
    headless::putRegistryValue(key, name, type, std::move(data));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::MemoryFile file("show");
    FuzzedDataProvider in(data, size);

    std::vector<std::uint8_t> show = fuzz::fixtureShow();
    const std::size_t trailer = show.size() - TrailerSize;
    const std::uint32_t presetAt =
        std::uint32_t(show[trailer + 4]) | std::uint32_t(show[trailer + 5]) << 8 |
        std::uint32_t(show[trailer + 6]) << 16 | std::uint32_t(show[trailer + 7]) << 24;
    for (std::size_t i = 0; i < PresetBlockSize; ++i)
        show[presetAt + i] = in.ConsumeIntegral<std::uint8_t>();
    show[trailer + fuzz::TrailerPictureFlagsAt] = in.ConsumeIntegral<std::uint8_t>();
    for (std::size_t flag = 0; flag < 4; ++flag) // preset, no sound, single sound, wait
        show[trailer + fuzz::TrailerPresetFlagAt + 4 * flag] = in.ConsumeBool() ? 1 : 0;
    const std::string& path = file.write(show);

    headless::reset();
    RunContext run;
    followVirtualTimeWithSound(run.sound);
    headless::setModulePath(path);
    static constexpr int depths[] = {8, 15, 16, 24, 32};
    headless::setScreen({in.ConsumeIntegralInRange(16, 320), in.ConsumeIntegralInRange(16, 240)},
                        in.PickValueInArray(depths));
    headless::setCursorPosition({100, 75});
    headless::setSequenceDuration(in.ConsumeIntegralInRange<std::uint32_t>(0, 5000));

    for (int n = in.ConsumeIntegralInRange(0, 20); n > 0; --n) {
        const bool known = in.ConsumeBool();
        const std::string name = known ? std::string(in.PickValueInArray(settingNames))
                                       : in.ConsumeRandomLengthString(12);
        putValue(in, settingsKey, name);
    }
    if (in.ConsumeBool())
        putValue(in, systemKey, "Password Delay");
    if (in.ConsumeBool())
        putValue(in, systemKey, "Mouse Threshold");

    for (int n = in.ConsumeIntegralInRange(0, 6); n > 0; --n) {
        headless::ScriptedInput input;
        input.time = in.ConsumeIntegralInRange<std::uint32_t>(0, 8000);
        input.kind = static_cast<headless::InputKind>(in.ConsumeIntegralInRange(0, 3));
        input.dx = in.ConsumeIntegralInRange(-40, 40);
        input.dy = in.ConsumeIntegralInRange(-40, 40);
        headless::scriptInput(input);
    }

    dialogScript.clicks.clear();
    for (int n = in.ConsumeIntegralInRange(0, 12); n > 0; --n)
        dialogScript.clicks.push_back(in.PickValueInArray(dialogIds));
    dialogScript.typed = in.ConsumeRandomLengthString(8);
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
    std::string line = in.PickValueInArray(switches);
    if (line == "/p HOST") {
        const platform::WindowHandle host = headless::createHostWindow(
            {in.ConsumeIntegralInRange(1, 200), in.ConsumeIntegralInRange(1, 150)});
        line = "/p " + std::to_string(host);
    }
    headless::setCommandLine("\"" + path + "\" " + line);
    // A few pictures' worth: the floating mode moves a thousand times a virtual second, and the
    // instrumented build draws each move slowly.
    headless::setRunEnd(in.ConsumeIntegralInRange<std::uint32_t>(0, 8000));
    fuzz::check(runShowsaver(run) == 0, "the program's status is not 0");
    // The show's stop released everything the show had.
    fuzz::check(headless::soundResources() == headless::SoundResources{},
                "sound resources held after the run");
    fuzz::check(headless::tempFiles().empty(), "a temporary file left after the run");
    stopFollowingVirtualTime();
    headless::reset();
    return 0;
}
