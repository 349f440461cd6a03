// The setup dialog and the about box on the headless dialog host: what the dialog shows for the
// stored settings, what the user's presses and typing do, and what reaches the registry.
#include "settings/setup_dialog.h"

#include "archive/show_archive.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_dialog.h"
#include "platform/headless/headless_registry.h"
#include "settings/settings_store.h"
#include "slideshow/run_context.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace showsaver {
namespace {

using platform::Rect;
using platform::WindowHandle;

// Ends in the show name that makeShow puts in the trailer; the two have to stay the same, or the
// registry checks look at the wrong key.
const std::string SettingsKey = "Software\\Screen Savers\\Dialog Show";

// Zero-fills the field and copies the text to its start. The length is not checked, so the text
// must fit.
TextField text(std::string_view s) {
    TextField field{};
    std::copy(s.begin(), s.end(), field.begin());
    return field;
}

// Settings a user could have chosen, each field inside its range.
ShowSettings plainSettings() {
    ShowSettings s;
    s.delay = 10;
    s.position = 1;
    s.mode = 0;
    s.size = 2;
    s.order = 1;
    s.background = 2;
    s.mute = 0;
    // From here on the switches alternate between 1 and 0, so a check box tied to the field next
    // to its own shows up as a wrong tick.
    s.slide = 1;
    s.fingers = 0;
    s.tfingers = 1;
    s.weave = 0;
    s.zoom = 1;
    s.wiper = 0;
    s.speckle = 1;
    s.blocks = 0;
    s.grid = 1;
    s.shutter = 0;
    s.randomize = 1;
    return s;
}

struct ShowFlags {
    bool noSound = false;
    bool preset = false;
};

// Drives the whole dialog run. makeShow writes a show file and names it as the running module but
// does not open it; runSetup then registers the scripted users and calls runSetupDialog, which
// finds the show from there. Checks inside a user callback see the open dialog, checks after
// runSetup see the result and the registry.
class SetupDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        headless::reset();
        // Both templates are needed, even for tests about the setup dialog, because that dialog
        // can open the about box.
        headless::addDialogResource(setupDialogTemplate());
        headless::addDialogResource(aboutDialogTemplate());
    }
    void TearDown() override {
        run.archive.close();
        headless::reset();
    }

    // Makes the running program a show with these settings as its preset block.
    void makeShow(const ShowSettings& preset, ShowFlags flags = {}) {
        ShowContents show;
        show.trailer.showName = text("Dialog Show");
        show.trailer.title = text("Holiday Pictures");
        show.trailer.aboutLine1 = text("First line");
        // Left empty so that the about test can tell an empty line from a missing one.
        show.trailer.aboutLine2 = text("");
        show.trailer.aboutLine3 = text("Third line");
        show.trailer.noSoundFlag = flags.noSound ? 1 : 0;
        show.trailer.presetFlag = flags.preset ? 1 : 0;
        show.preset = preset;
        const std::string path = dir.file("show.scr");
        test::writeShowFile(path, show);
        headless::setModulePath(path);
    }

    // Runs the setup dialog with `user` acting on it; the about box is closed with OK.
    std::intptr_t runSetup(std::function<void(WindowHandle)> user, WindowHandle owner = 0) {
        // The users are registered before the call, because runSetupDialog returns only when the
        // dialog has ended.
        headless::setDialogUser(SetupDialogResource, std::move(user));
        headless::setDialogUser(AboutDialogResource, [](WindowHandle about) {
            EXPECT_TRUE(headless::clickDialogButton(about, IdOk));
        });
        return runSetupDialog(run.settings, run.archive, owner);
    }

    // Gives nullopt unless the value is a DWORD of exactly four bytes, so comparing with a plain
    // number checks type and size as well.
    static std::optional<std::int32_t> stored(std::string_view name) {
        const auto value = headless::registryValue(SettingsKey, name);
        if (!value || value->type != platform::RegistryType::Dword || value->data.size() != 4)
            return std::nullopt;
        // The top byte is made unsigned before its shift, since a byte of 128 or more would
        // otherwise be shifted into the sign bit of an int. FF FF FF FF comes out as -1.
        return static_cast<std::int32_t>(value->data[0] | value->data[1] << 8 |
                                         value->data[2] << 16 |
                                         std::uint32_t(value->data[3]) << 24);
    }

    // A missing control is recorded as a failure and answered with a default state, so the
    // callback can run on and the dialog still gets closed.
    static headless::DialogWindowState control(WindowHandle dialog, std::int32_t id) {
        const auto state = headless::dialogControl(dialog, id);
        EXPECT_TRUE(state) << "no control " << id;
        return state.value_or(headless::DialogWindowState{});
    }

    static bool selected(WindowHandle dialog, std::int32_t id) {
        return control(dialog, id).checked == 1;
    }

    test::TempDir dir;
    RunContext run; // the run whose settings the dialog edits
};

// Where a control of the setup template lies on the screen in a dialog that has not moved.
Rect templatePosition(WindowHandle dialog, std::int32_t id) {
    // Template rectangles are in dialog units relative to the client area. They are turned into
    // pixels and then moved by the window's corner, the border and the title bar. The window's
    // present position is used, so the result still holds when only its height has changed.
    const Rect d = platform::getWindowRect(dialog);
    for (const platform::ControlTemplate& c : setupDialogTemplate().controls) {
        if (c.id != id)
            continue;
        const Rect r = headless::dialogUnitsToPixels(c.rect);
        const std::int32_t x = d.x + headless::DialogBorder;
        const std::int32_t y = d.y + headless::DialogBorder + headless::DialogTitleBarHeight;
        return {x + r.x, y + r.y, r.width, r.height};
    }
    ADD_FAILURE() << "no control " << id;
    return {};
}

std::int32_t templateWindowHeight() {
    // The template gives the client height only; the frame adds a border above and below and one
    // title bar.
    return headless::dialogUnitsToPixels(setupDialogTemplate().rect).height +
           2 * headless::DialogBorder + headless::DialogTitleBarHeight;
}

// One row for a show with or without sound. The geometry members are differences in pixels from
// the template, so a changed template does not need new numbers here.
struct SoundCase {
    const char* name;
    bool noSound;
    // The mute value in the show's preset block, which the dialog loads because the registry is
    // empty.
    std::int32_t storedMute;
    std::int32_t extraHeight;
    std::int32_t buttonsDown;  // pixels the three buttons sit lower than in the template
    std::int32_t buttonsRight; // and further right
    bool muteVisible;
    std::int32_t storedMuteAfterOk; // the box is left as it opened
};

class SetupDialogSound : public SetupDialog, public ::testing::WithParamInterface<SoundCase> {};

TEST_P(SetupDialogSound, MakesRoomForMuteOnlyForAShowWithSound) {
    const SoundCase& c = GetParam();
    ShowSettings settings = plainSettings();
    settings.mute = c.storedMute;
    makeShow(settings, {.noSound = c.noSound});

    const std::intptr_t result = runSetup([&](WindowHandle dialog) {
        EXPECT_EQ(platform::getWindowRect(dialog).height, templateWindowHeight() + c.extraHeight);
        // The buttons may move but must keep their size, so position and extent are checked apart.
        for (const std::int32_t id : {IdCancel, IdAbout, IdOk}) {
            const Rect expected = templatePosition(dialog, id);
            const Rect actual = control(dialog, id).rect;
            EXPECT_EQ(actual.y - expected.y, c.buttonsDown) << id;
            EXPECT_EQ(actual.x - expected.x, c.buttonsRight) << id;
            EXPECT_EQ(actual.width, expected.width) << id;
            EXPECT_EQ(actual.height, expected.height) << id;
        }
        // A control outside the button group stands for those that must stay where the template
        // puts them.
        EXPECT_EQ(control(dialog, IdLonger).rect, templatePosition(dialog, IdLonger));
        const headless::DialogWindowState mute = control(dialog, IdMute);
        EXPECT_EQ(mute.visible, c.muteVisible);
        if (c.muteVisible) {
            EXPECT_EQ(mute.checked, std::uint32_t(c.storedMute != 0));
            // The box now lies clear of the buttons.
            EXPECT_LE(mute.rect.bottom(), control(dialog, IdAbout).rect.y);
        }
        // The host refuses a click on a hidden control, so the return value has to equal the
        // visibility.
        EXPECT_EQ(headless::clickDialogButton(dialog, IdMute), c.muteVisible);
        if (c.muteVisible) {
            EXPECT_TRUE(headless::clickDialogButton(dialog, IdMute)); // back as it was
        }
        EXPECT_TRUE(headless::clickDialogButton(dialog, IdOk));
    });
    EXPECT_EQ(result, 1);
    // A show without sound stores 1 although its preset says 0: the hidden box does not decide the
    // value.
    EXPECT_EQ(stored("mute"), c.storedMuteAfterOk);
}

// The distance from the window's top edge to its client area. Together with the left border it is
// exactly how far the buttons end up from their template places once room is made for the mute
// box.
constexpr std::int32_t TitleAndTopBorder = headless::DialogTitleBarHeight + headless::DialogBorder;

// The name in each row becomes part of the test's name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetupDialogSound,
    ::testing::Values(SoundCase{"NoSoundKeepsTheTemplateAndStoresMute", true, 0, 0, 0, 0, false, 1},
                      SoundCase{"SoundShowsTheStoredMuteTicked", false, 1, 20, TitleAndTopBorder,
                                headless::DialogBorder, true, 1},
                      SoundCase{"SoundShowsTheStoredMuteClear", false, 0, 20, TitleAndTopBorder,
                                headless::DialogBorder, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupDialog, APresetShowShowsOnlyTheAboutBoxAndWritesNothing) {
    makeShow(plainSettings(), {.preset = true});
    bool setupUserRan = false;
    // The callback would run only if the setup dialog were shown; the flag must stay false.
    const std::intptr_t result = runSetup([&](WindowHandle) { setupUserRan = true; });
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(setupUserRan);
    // Runs are listed in the order they began. The setup dialog comes first although it is never
    // shown: it opens the about box as its owner and then ends with 1, the same result as after
    // OK.
    const std::vector<headless::DialogRun>& runs = headless::dialogRuns();
    // An ASSERT, because the lines below index both entries.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].resourceId, SetupDialogResource);
    EXPECT_FALSE(runs[0].shown);
    EXPECT_EQ(runs[0].result, 1);
    EXPECT_EQ(runs[1].resourceId, AboutDialogResource);
    EXPECT_EQ(runs[1].owner, runs[0].dialog);
    EXPECT_TRUE(runs[1].shown);
    EXPECT_TRUE(headless::registryValueNames(SettingsKey).empty());
}

TEST_F(SetupDialog, MatchColorsStaysSelectedButDisabledOutsideTheTransitionMode) {
    ShowSettings settings = plainSettings();
    // Slide show mode with Match colors, a pair that clicking cannot produce, since a mode click
    // resets the background. It can only come from stored settings.
    settings.mode = 2;
    settings.background = 3;
    makeShow(settings);
    runSetup([&](WindowHandle dialog) {
        EXPECT_TRUE(selected(dialog, IdModeSlideShow));
        EXPECT_TRUE(selected(dialog, IdBackgroundMatch));
        EXPECT_TRUE(control(dialog, IdBackgroundBlack).enabled);
        // Only Black stays available outside the transition mode; the disabled three include the
        // one that is selected.
        for (const std::int32_t id : {IdBackgroundDark, IdBackgroundBright, IdBackgroundMatch})
            EXPECT_FALSE(control(dialog, id).enabled) << id;
        EXPECT_FALSE(headless::clickDialogButton(dialog, IdBackgroundDark));
        EXPECT_TRUE(headless::clickDialogButton(dialog, IdOk));
    });
    // OK reads which button is selected, not whether it is enabled, so the 3 is kept.
    EXPECT_EQ(stored("background"), 3);
    EXPECT_EQ(stored("mode"), 2);
}

// A starting mode, the mode button to click, and what follows: whether the three backgrounds other
// than Black are enabled, and the mode that OK stores.
struct ModeClickCase {
    std::int32_t storedMode;
    std::int32_t clicked;
    bool coloursEnabled;
    std::int32_t storedModeAfterOk;
};

class SetupDialogModeClick : public SetupDialog,
                             public ::testing::WithParamInterface<ModeClickCase> {};

// Every mode click resets the background to Black, also a click on the mode already selected.
TEST_P(SetupDialogModeClick, ResetsTheBackgroundToBlack) {
    const ModeClickCase& c = GetParam();
    ShowSettings settings = plainSettings();
    settings.mode = c.storedMode;
    // Starts at Match, so that the change to Black is visible in every row.
    settings.background = 3;
    makeShow(settings);
    runSetup([&](WindowHandle dialog) {
        EXPECT_TRUE(headless::clickDialogButton(dialog, c.clicked));
        EXPECT_TRUE(selected(dialog, IdBackgroundBlack));
        EXPECT_FALSE(selected(dialog, IdBackgroundMatch));
        for (const std::int32_t id : {IdBackgroundDark, IdBackgroundBright, IdBackgroundMatch})
            EXPECT_EQ(control(dialog, id).enabled, c.coloursEnabled) << id;
        EXPECT_TRUE(headless::clickDialogButton(dialog, IdOk));
    });
    EXPECT_EQ(stored("background"), 0);
    EXPECT_EQ(stored("mode"), c.storedModeAfterOk);
}

// The stored codes are 0 for transition, 1 for collage, 2 for slide show and 3 for floating. The
// first two rows click the mode that is already selected. Only a click on transition enables the
// colours.
INSTANTIATE_TEST_SUITE_P(Cases, SetupDialogModeClick,
                         ::testing::Values(ModeClickCase{2, IdModeSlideShow, false, 2},
                                           ModeClickCase{0, IdModeTransition, true, 0},
                                           ModeClickCase{2, IdModeTransition, true, 0},
                                           ModeClickCase{0, IdModeCollage, false, 1},
                                           ModeClickCase{0, IdModeFloating, false, 3}));

struct DelayCase {
    const char* name;
    std::int32_t storedDelay;
    std::string shownAtOpening;
    // No value means the edit is left alone; an empty string means the user cleared it. The two
    // give different results.
    std::optional<std::string> typed;
    std::vector<std::int32_t> presses; // Longer or Shorter, in order
    std::string shownAfterPresses;
    std::int32_t storedAfterOk;
};

class SetupDialogDelay : public SetupDialog, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(SetupDialogDelay, ShowsUnsignedAtOpeningAndSignedAfterAStep) {
    const DelayCase& c = GetParam();
    ShowSettings settings = plainSettings();
    settings.delay = c.storedDelay;
    makeShow(settings);
    runSetup([&](WindowHandle dialog) {
        // Checked before any input, because the opening text is written unsigned while each step
        // writes a signed number.
        EXPECT_EQ(control(dialog, IdDelay).text, c.shownAtOpening);
        if (c.typed) {
            EXPECT_TRUE(headless::typeDialogText(dialog, IdDelay, *c.typed));
        }
        // A press starts from the text in the edit, not from the stored delay, which is why typed
        // text counts for the next step.
        for (const std::int32_t id : c.presses) {
            EXPECT_TRUE(headless::clickDialogButton(dialog, id));
            // A step goes into the live record at once, before OK.
            EXPECT_EQ(run.settings.live.delay, dialogTextToInt(control(dialog, IdDelay).text));
        }
        EXPECT_EQ(control(dialog, IdDelay).text, c.shownAfterPresses);
        EXPECT_TRUE(headless::clickDialogButton(dialog, IdOk));
    });
    // Without a press the edit's text is read only when OK is clicked, so this also covers typed
    // text that was never stepped.
    EXPECT_EQ(stored("delay"), c.storedAfterOk);
}

// Nothing clamps the delay: 0 steps down to -1, and 2147483647 steps up to -2147483648. A stored
// -1 opens as 4294967295, which reads back as -1 modulo 2 to the 32nd, so OK keeps it and Longer
// gives 0. "12abc" reads as 12 and steps to 13. The lowest value is written as a subtraction
// because 2147483648 does not fit an int literal.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetupDialogDelay,
    ::testing::Values(
        DelayCase{"ShorterBelowZero", 0, "0", std::nullopt, {IdShorter}, "-1", -1},
        DelayCase{"ShorterBelowOne", 2, "2", std::nullopt, {IdShorter, IdShorter}, "0", 0},
        DelayCase{"MinusOneOpensUnsigned", -1, "4294967295", std::nullopt, {}, "4294967295", -1},
        DelayCase{"LongerFromTheUnsignedText", -1, "4294967295", std::nullopt, {IdLonger}, "0", 0},
        DelayCase{"LongerWrapsAtTheTop",
                  2147483647,
                  "2147483647",
                  std::nullopt,
                  {IdLonger},
                  "-2147483648",
                  -2147483647 - 1},
        DelayCase{"TypedDigitsBeforeALetter", 10, "10", "12abc", {IdLonger}, "13", 13},
        DelayCase{"TypedTextReadOnOk", 10, "10", "  -7", {}, "  -7", -7},
        DelayCase{"EmptyEditIsZero", 10, "10", "", {}, "", 0},
        // Only the first 79 characters are read: a long run of zeros hides the digits after it.
        DelayCase{"OnlySeventyNineCharactersRead",
                  10,
                  "10",
                  std::string(79, '0') + "5",
                  {},
                  std::string(79, '0') + "5",
                  0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupDialog, ValuesOutsideAGroupSelectNothingAndOkStoresTheLastValue) {
    ShowSettings settings = plainSettings();
    // Each value lies outside its group, with -1 covering the side below zero. No button matches,
    // so none is ticked at opening.
    settings.size = 7;
    settings.position = -1;
    settings.order = 3;
    settings.mode = 4;
    settings.background = 9;
    makeShow(settings);
    runSetup([&](WindowHandle dialog) {
        for (const std::int32_t id :
             {IdSizeFullScreen, IdSizeLarge, IdSizeMedium, IdSizeSmall, IdPositionCentered,
              IdPositionScattered, IdOrderNormal, IdOrderReverse, IdOrderRandom, IdModeTransition,
              IdModeCollage, IdModeSlideShow, IdModeFloating, IdBackgroundBlack, IdBackgroundDark,
              IdBackgroundBright, IdBackgroundMatch})
            EXPECT_FALSE(selected(dialog, id)) << id;
        EXPECT_TRUE(headless::clickDialogButton(dialog, IdOk));
    });
    // With nothing selected, OK falls through to the group's last choice: 7 becomes 3 for size,
    // and even the -1 for position becomes 1.
    EXPECT_EQ(stored("size"), 3);
    EXPECT_EQ(stored("position"), 1);
    EXPECT_EQ(stored("order"), 2);
    EXPECT_EQ(stored("mode"), 3);
    EXPECT_EQ(stored("background"), 3);
}

TEST_F(SetupDialog, OpensWithTheStoredSettingsAndTheShowsTitle) {
    ShowSettings settings = plainSettings();
    settings.weave = 5; // any nonzero switch ticks its box
    makeShow(settings);
    runSetup([&](WindowHandle dialog) {
        EXPECT_EQ(headless::dialogWindow(dialog)->text, "Holiday Pictures");
        // Both ticked and clear controls are listed, so a dialog that ticked everything would fail
        // too. Among the groups, size 2 is Medium, order 1 is Reverse, position 1 is Scattered and
        // background 2 is Bright.
        const std::map<std::int32_t, bool> expected = {{IdSlide, true},
                                                       {IdFingers, false},
                                                       {IdThinFingers, true},
                                                       {IdWeave, true},
                                                       {IdZoom, true},
                                                       {IdWiper, false},
                                                       {IdSpeckle, true},
                                                       {IdBlocks, false},
                                                       {IdGrid, true},
                                                       {IdShutter, false},
                                                       {IdRandomize, true},
                                                       {IdPositionCentered, false},
                                                       {IdPositionScattered, true},
                                                       {IdModeTransition, true},
                                                       {IdSizeMedium, true},
                                                       {IdSizeSmall, false},
                                                       {IdOrderReverse, true},
                                                       {IdBackgroundBright, true},
                                                       {IdBackgroundBlack, false}};
        for (const auto& [id, checked] : expected)
            EXPECT_EQ(selected(dialog, id), checked) << id;
        EXPECT_TRUE(headless::clickDialogButton(dialog, IdCancel));
    });
}

TEST_F(SetupDialog, OkWritesAllEighteenValuesAsDwordsFromTheControls) {
    makeShow(plainSettings());
    const std::intptr_t result = runSetup([&](WindowHandle dialog) {
        // Each check box is clicked once and so flips. Match can be clicked because the preset's
        // mode is transition; no mode button is clicked, since that would reset the background.
        for (const std::int32_t id : {IdFingers, IdSlide, IdRandomize, IdShutter, IdSizeLarge,
                                      IdOrderRandom, IdPositionCentered, IdBackgroundMatch, IdMute})
            EXPECT_TRUE(headless::clickDialogButton(dialog, id)) << id;
        EXPECT_TRUE(headless::typeDialogText(dialog, IdDelay, "42"));
        EXPECT_TRUE(headless::clickDialogButton(dialog, IdOk));
    });
    EXPECT_EQ(result, 1);
    // Starts from the preset, so the fields whose controls were not touched are checked to have
    // kept their values.
    ShowSettings expected = plainSettings();
    expected.delay = 42;
    expected.fingers = 1;
    expected.slide = 0;
    expected.randomize = 0;
    expected.shutter = 1;
    expected.size = 1;
    expected.order = 2;
    expected.position = 0;
    expected.background = 3;
    expected.mute = 1;
    // The live record must agree with the controls as well, not only the registry.
    EXPECT_EQ(run.settings.live, expected);
    // An exact list in order, so a value too many fails as well as one too few.
    EXPECT_EQ(headless::registryValueNames(SettingsKey),
              std::vector<std::string>(settingNames.begin(), settingNames.end()));
    for (std::size_t i = 0; i < ShowSettings::FieldCount; ++i)
        EXPECT_EQ(stored(settingNames[i]), expected.field(i)) << settingNames[i];
}

TEST_F(SetupDialog, CancelAndTheCloseBoxWriteNothing) {
    // Both ways out have to behave alike, so the same steps run once with Cancel and once with the
    // close box.
    for (const bool closeBox : {false, true}) {
        // Clears only the registry. The dialog templates registered in SetUp are still needed by
        // the second round.
        headless::resetRegistry();
        makeShow(plainSettings());
        const std::intptr_t result = runSetup([&](WindowHandle dialog) {
            // This step changes the live delay at once, which makes it the change most likely to
            // slip into the registry without OK.
            EXPECT_TRUE(headless::clickDialogButton(dialog, IdShorter));
            EXPECT_TRUE(headless::clickDialogButton(dialog, IdSlide));
            EXPECT_TRUE(closeBox ? headless::pressDialogCloseBox(dialog)
                                 : headless::clickDialogButton(dialog, IdCancel));
        });
        EXPECT_EQ(result, 0);
        // The key is there because loading the settings creates it; what matters is that it holds
        // no values.
        EXPECT_TRUE(headless::registryKeyExists(SettingsKey));
        EXPECT_TRUE(headless::registryValueNames(SettingsKey).empty());
    }
}

TEST_F(SetupDialog, AboutOpensOverTheDisabledSetupDialogWithTheShowsLines) {
    makeShow(plainSettings());
    WindowHandle setup = 0;
    std::vector<std::string> lines;
    // Starts as true, so the false expected at the end also proves that the about callback ran.
    bool setupEnabledDuringAbout = true;
    // Registers both users itself instead of using runSetup, whose about user would close the box
    // with OK before anything could be looked at.
    headless::setDialogUser(SetupDialogResource, [&](WindowHandle dialog) {
        setup = dialog;
        // The click returns only after the about box has closed. The next check therefore sees the
        // setup dialog enabled again.
        EXPECT_TRUE(headless::clickDialogButton(dialog, IdAbout));
        EXPECT_TRUE(headless::dialogWindow(dialog)->enabled);
        EXPECT_TRUE(headless::clickDialogButton(dialog, IdCancel));
    });
    headless::setDialogUser(AboutDialogResource, [&](WindowHandle about) {
        for (const std::int32_t id : {IdAboutLine1, IdAboutLine2, IdAboutLine3})
            lines.push_back(control(about, id).text);
        // Looked at from inside the about box, the only time the setup dialog is disabled. A click
        // on its OK must be refused as well, or the dialog could end beneath the open box.
        setupEnabledDuringAbout = headless::dialogWindow(setup)->enabled;
        EXPECT_FALSE(headless::clickDialogButton(setup, IdOk));
        EXPECT_TRUE(headless::pressDialogCloseBox(about));
    });
    // The result is that of the setup dialog's Cancel, not of the about box. The 77 is an
    // arbitrary owner that must reach the host unchanged.
    EXPECT_EQ(runSetupDialog(run.settings, run.archive, 77), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"First line", "", "Third line"}));
    EXPECT_FALSE(setupEnabledDuringAbout);
    const std::vector<headless::DialogRun>& runs = headless::dialogRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].owner, 77u);
    EXPECT_EQ(runs[0].initResult, 1);
    EXPECT_EQ(runs[1].owner, setup);
    EXPECT_EQ(runs[1].result, 0);
}

TEST_F(SetupDialog, EachRadioButtonClearsOnlyItsOwnGroup) {
    makeShow(plainSettings());
    // The order counts: the loop below knows the backgrounds as group 1 and the modes as group 2.
    const std::vector<std::vector<std::int32_t>> groups = {
        {IdSizeFullScreen, IdSizeLarge, IdSizeMedium, IdSizeSmall},
        {IdBackgroundBlack, IdBackgroundDark, IdBackgroundBright, IdBackgroundMatch},
        {IdModeTransition, IdModeCollage, IdModeSlideShow, IdModeFloating},
        {IdOrderNormal, IdOrderReverse, IdOrderRandom},
        {IdPositionCentered, IdPositionScattered}};
    runSetup([&](WindowHandle dialog) {
        for (std::size_t g = 0; g < groups.size(); ++g) {
            for (const std::int32_t clicked : groups[g]) {
                // Transition first, so that the backgrounds can be clicked.
                EXPECT_TRUE(headless::clickDialogButton(dialog, IdModeTransition));
                // Taken after the click on Transition, because that click itself changes the mode
                // and resets the background.
                std::map<std::int32_t, bool> before;
                for (const auto& group : groups)
                    for (const std::int32_t id : group)
                        before[id] = selected(dialog, id);
                EXPECT_TRUE(headless::clickDialogButton(dialog, clicked)) << clicked;
                for (std::size_t h = 0; h < groups.size(); ++h)
                    for (const std::int32_t id : groups[h]) {
                        // In the clicked group only the clicked button may be selected; in the
                        // other groups each button must be as it was in the snapshot.
                        const bool expected = h == g ? id == clicked : before[id];
                        // A mode click also resets the background group.
                        if (g == 2 && h == 1)
                            continue;
                        EXPECT_EQ(selected(dialog, id), expected) << clicked << " " << id;
                    }
            }
        }
        EXPECT_TRUE(headless::clickDialogButton(dialog, IdCancel));
    });
}

// Calls the procedures directly with no window behind them, which works because none of these
// messages leads to any action on a control.
TEST(SetupDialogProcedure, AnswersZeroForWhatItDoesNotHandle) {
    RunContext run;
    SetupDialogRun setup{run.settings, run.archive};
    // A command from the delay edit, but only a notice that its text changed. The text is read on
    // a step or on OK, so typing needs no answer.
    EXPECT_EQ(setupDialogProc(&setup, 0, platform::DialogMessage::Command,
                              platform::commandParam(IdDelay, platform::EditChanged), 0),
              0);
    EXPECT_EQ(setupDialogProc(&setup, 0, platform::DialogMessage::Command, 9999, 0), 0);
    EXPECT_EQ(setupDialogProc(&setup, 0, static_cast<platform::DialogMessage>(0x0200), 0, 0), 0);
    // The about box gets the id of a button that belongs to the setup dialog, and must not close
    // on it.
    EXPECT_EQ(aboutDialogProc(&run.archive, 0, platform::DialogMessage::Command, IdAbout, 0), 0);
    EXPECT_EQ(aboutDialogProc(&run.archive, 0, static_cast<platform::DialogMessage>(0x0200), 0, 0),
              0);
}

struct TextCase {
    const char* text;
    std::int32_t value;
};

class DialogTextToInt : public ::testing::TestWithParam<TextCase> {};

TEST_P(DialogTextToInt, FollowsTheDigitsModulo2To32) {
    EXPECT_EQ(dialogTextToInt(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

// Blanks and tabs may come first, then at most one sign, directly followed by digits; reading
// stops at the first other character. Hence "- 5" and "--5" give 0 and "12 34" gives 12. Large
// numbers wrap: 99999999999 less 23 times 4294967296 leaves 1215752191, and "-4294967295" becomes
// 1. Leading zeros do not use up any digit limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, DialogTextToInt,
    ::testing::Values(TextCase{"", 0}, TextCase{"0", 0}, TextCase{"15", 15}, TextCase{"   15", 15},
                      TextCase{"\t 8", 8}, TextCase{"+7", 7}, TextCase{"-3", -3}, TextCase{"-0", 0},
                      TextCase{"12abc", 12}, TextCase{"12 34", 12}, TextCase{"abc", 0},
                      TextCase{"-", 0}, TextCase{"- 5", 0}, TextCase{"--5", 0}, TextCase{"+-5", 0},
                      TextCase{"15 ", 15}, TextCase{"4294967295", -1}, TextCase{"4294967296", 0},
                      TextCase{"2147483648", -2147483647 - 1},
                      TextCase{"-2147483648", -2147483647 - 1}, TextCase{"-4294967295", 1},
                      TextCase{"99999999999", 1215752191}, TextCase{"000000000000000000042", 42}));

// The table as the dialogs are built from it.
TEST(SetupDialogTemplate, EffectBoxesReadTopToBottomInTheirScreenOrder) {
    std::vector<std::pair<std::int16_t, std::string_view>> boxes;
    // The mute box is a check box too, but not an effect, so it is left out by its id.
    for (const platform::ControlTemplate& c : setupDialogTemplate().controls)
        if (c.kind == platform::ControlKind::AutoCheckBox && c.id != IdMute)
            boxes.emplace_back(c.rect.y, c.text);
    // Pairs sort by their y first, which turns the table's order into the order on the screen; the
    // label decides only between boxes at the same height.
    std::sort(boxes.begin(), boxes.end());
    std::vector<std::string_view> labels;
    for (const auto& b : boxes)
        labels.push_back(b.second);
    EXPECT_EQ(labels, (std::vector<std::string_view>{"Slide", "Fingers", "Thin Fingers", "Weave",
                                                     "Zoom", "Shutter", "Wiper", "Speckle",
                                                     "Blocks", "Grid", "Randomize"}));
}

TEST(SetupDialogTemplate, EveryControlFitsItsDialogAndNamedIdsAreUnique) {
    for (const platform::DialogTemplate* t : {&setupDialogTemplate(), &aboutDialogTemplate()}) {
        std::vector<std::int32_t> ids;
        for (const platform::ControlTemplate& c : t->controls) {
            // Control and dialog rectangles are both in dialog units, and controls are placed
            // relative to the dialog, so they compare without conversion.
            EXPECT_GE(c.rect.x, 0);
            EXPECT_GE(c.rect.y, 0);
            EXPECT_LE(c.rect.x + c.rect.width, t->rect.width) << c.text;
            EXPECT_LE(c.rect.y + c.rect.height, t->rect.height) << c.text;
            // Controls without an id of their own share NoControlId and would count as duplicates.
            // The others need unique ids, because a lookup by id can return just one control.
            if (c.id != platform::NoControlId)
                ids.push_back(c.id);
        }
        // adjacent_find compares neighbours only, so equal ids have to be brought together first.
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << t->resourceId;
    }
    // Fixed totals catch a row lost from or added to a table, which the checks on single controls
    // would not notice.
    EXPECT_EQ(setupDialogTemplate().controls.size(), 43u);
    EXPECT_EQ(aboutDialogTemplate().controls.size(), 7u);
}

} // namespace
} // namespace showsaver
