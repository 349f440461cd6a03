// The setup dialog and the about box in the Linux player's GTK dialog host, on a real X display
// (run under tests/e2e/xvfb_run.sh): the controls of the dialog tables at their places, radio
// groups and check boxes that behave as the system's, and OK that writes the settings file the
// next run reads.
#include "archive/show_archive.h"
#include "platform/dialog.h"
#include "platform/sdl/gtk_dialog.h"
#include "platform/sdl/sdl_system.h"
#include "platform/sdl/settings_files.h"
#include "settings/settings_store.h"
#include "settings/setup_dialog.h"
#include "slideshow/run_context.h"
#include "support/fixtures.h"
#include "support/settings_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace showsaver {
namespace {

using platform::Rect;
using platform::WindowHandle;

class GtkSetupDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!sdl::startDialogs())
            GTEST_SKIP() << "no display";
        sdl::addDialogResource(setupDialogTemplate());
        sdl::addDialogResource(aboutDialogTemplate());
    }
    void TearDown() override {
        sdl::setDialogUser(SetupDialogResource, {});
        sdl::setDialogUser(AboutDialogResource, {});
        run.archive.close();
    }

    void
    writeShow(const std::string& name, std::uint32_t presetFlag,
              const std::string& title = "Holiday \xE9t\xE9") { // Windows-1252, as shows carry it
        ShowContents show;
        std::copy(name.begin(), name.end(), show.trailer.showName.begin());
        std::copy(title.begin(), title.end(), show.trailer.title.begin());
        show.trailer.presetFlag = presetFlag;
        show.preset.delay = 7;
        show.preset.mode = 0;
        show.preset.background = 2;
        show.preset.slide = 1;
        const std::string path = dir.file("show.scr");
        test::writeShowFile(path, show);
        sdl::setModulePath(path);
    }

    test::ScratchSettingsKeys keys; // a fresh $XDG_CONFIG_HOME
    test::TempDir dir;
    RunContext run; // fresh for every test
};

TEST_F(GtkSetupDialog, ControlsStandWhereTheTablesPutThemAndOkWritesTheSettingsFile) {
    const std::string name = keys.showName("gtk");
    writeShow(name, 0);
    bool userRan = false;
    sdl::setDialogUser(SetupDialogResource, [&](WindowHandle dialog) {
        userRan = true;
        const Rect frame = platform::getWindowRect(dialog);
        const std::int32_t left = frame.x + sdl::FrameBorder;
        const std::int32_t top = frame.y + sdl::FrameBorder + sdl::TitleBarHeight;
        for (const platform::ControlTemplate& c : setupDialogTemplate().controls) {
            if (c.id == platform::NoControlId)
                continue;
            SCOPED_TRACE(c.id);
            Rect expected = sdl::dialogUnitsToPixels(c.rect);
            // A show with sound makes room for "Mute Audio": the buttons move down by the
            // dialog's title bar and top border and right by its left border.
            if (c.id == IdOk || c.id == IdCancel || c.id == IdAbout)
                expected = {expected.x + sdl::FrameBorder,
                            expected.y + sdl::FrameBorder + sdl::TitleBarHeight, expected.width,
                            expected.height};
            const Rect at = platform::getWindowRect(platform::getDlgItem(dialog, c.id));
            EXPECT_EQ(at,
                      (Rect{left + expected.x, top + expected.y, expected.width, expected.height}));
            // GTK draws it there too, no larger: small buttons ("Longer" and "Shorter", 11
            // units high) neither overlap each other nor stick out of their frame.
            if (sdl::dialogControlVisible(dialog, c.id)) {
                EXPECT_EQ(sdl::dialogControlDrawnAt(dialog, c.id), expected);
            }
        }
        EXPECT_TRUE(sdl::dialogControlVisible(dialog, IdMute));
        EXPECT_EQ(platform::getDlgItemText(dialog, IdDelay, 80), "7");
        // The stored background is selected; picking another mode resets it to black and
        // leaves only black usable.
        EXPECT_EQ(platform::isDlgButtonChecked(dialog, IdBackgroundBright), 1u);
        EXPECT_TRUE(sdl::clickDialogControl(dialog, IdModeFloating));
        EXPECT_EQ(platform::isDlgButtonChecked(dialog, IdModeFloating), 1u);
        EXPECT_EQ(platform::isDlgButtonChecked(dialog, IdModeTransition), 0u);
        EXPECT_EQ(platform::isDlgButtonChecked(dialog, IdBackgroundBlack), 1u);
        EXPECT_EQ(platform::isDlgButtonChecked(dialog, IdBackgroundBright), 0u);
        EXPECT_FALSE(sdl::clickDialogControl(dialog, IdBackgroundDark));
        EXPECT_TRUE(sdl::clickDialogControl(dialog, IdOrderReverse));
        EXPECT_TRUE(sdl::clickDialogControl(dialog, IdSlide)); // off
        EXPECT_TRUE(sdl::clickDialogControl(dialog, IdMute));  // on
        EXPECT_TRUE(sdl::typeDialogText(dialog, IdDelay, "42"));
        EXPECT_TRUE(sdl::clickDialogControl(dialog, IdOk));
    });

    EXPECT_EQ(runSetupDialog(run.settings, run.archive, 0), 1);
    ASSERT_TRUE(userRan);

    // The file holds every setting as a number; the next run loads them.
    std::ifstream file(sdl::settingsFileOf(std::string(SettingsKeyPrefix) + name));
    std::stringstream text;
    text << file.rdbuf();
    for (const char* line : {"delay = dword:42\n", "mode = dword:3\n", "order = dword:1\n",
                             "background = dword:0\n", "slide = dword:0\n", "mute = dword:1\n"})
        EXPECT_NE(text.str().find(line), std::string::npos) << line << " in\n" << text.str();
    run.settings = SettingsStore{};
    run.archive.open();
    loadSettings(run.settings, run.archive);
    EXPECT_EQ(run.settings.live.delay, 42);
    EXPECT_EQ(run.settings.live.mode, 3);
    EXPECT_EQ(run.settings.live.order, 1);
    EXPECT_EQ(run.settings.live.mute, 1);
}

TEST_F(GtkSetupDialog, TheTitleIsTheShowsOrElseTheFallback) {
    sdl::setDialogFallbackTitle("Caf\xE9 show");
    for (const std::string title : {"Holiday \xE9t\xE9", ""}) {
        SCOPED_TRACE(title);
        writeShow(keys.showName("titled"), 0, title);
        std::string shown;
        sdl::setDialogUser(SetupDialogResource, [&](WindowHandle dialog) {
            shown = sdl::dialogTitle(dialog);
            EXPECT_TRUE(sdl::clickDialogControl(dialog, IdCancel));
        });
        EXPECT_EQ(runSetupDialog(run.settings, run.archive, 0), 0);
        EXPECT_EQ(shown, title.empty() ? "Caf\u00e9 show" : "Holiday \u00e9t\u00e9");
    }
    sdl::setDialogFallbackTitle("");
}

TEST_F(GtkSetupDialog, RadioGroupsMayHoldNoneAndProgramChangesSendNoClicks) {
    writeShow(keys.showName("radio"), 0);
    sdl::setDialogUser(SetupDialogResource, [&](WindowHandle dialog) {
        // A value outside the group selects nothing, as a fresh radio group on Windows.
        platform::checkRadioButton(dialog, IdOrderNormal, IdOrderRandom, 9999);
        for (const std::int32_t id : {IdOrderNormal, IdOrderReverse, IdOrderRandom})
            EXPECT_EQ(platform::isDlgButtonChecked(dialog, id), 0u) << id;
        // Setting a radio button by message does not tell the procedure: the mode stays, and the
        // coloured backgrounds stay usable.
        platform::sendDlgItemSetCheck(dialog, IdModeCollage, 1);
        EXPECT_TRUE(sdl::dialogControlEnabled(dialog, IdBackgroundDark));
        EXPECT_EQ(platform::isDlgButtonChecked(dialog, IdModeTransition), 0u);
        platform::sendDlgItemSetCheck(dialog, IdModeCollage, 0);
        EXPECT_EQ(platform::isDlgButtonChecked(dialog, IdModeCollage), 0u);
        platform::sendDlgItemSetCheck(dialog, IdModeTransition, 1);
        // Radio groups are apart: choosing an order leaves the mode group alone.
        EXPECT_TRUE(sdl::clickDialogControl(dialog, IdOrderRandom));
        EXPECT_EQ(platform::isDlgButtonChecked(dialog, IdModeTransition), 1u);
        sdl::pressDialogCloseBox(dialog);
    });
    EXPECT_EQ(runSetupDialog(run.settings, run.archive, 0), 0);
    // The close box is Cancel: the key the dialog's loading made holds no values.
    std::ifstream file(
        sdl::settingsFileOf(std::string(SettingsKeyPrefix) + "showsaver-test-radio"));
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), "");
}

TEST_F(GtkSetupDialog, APresetShowOpensOnlyTheAboutBox) {
    writeShow(keys.showName("preset"), 0x100);
    bool aboutShown = false;
    sdl::setDialogUser(SetupDialogResource, [](WindowHandle) { ADD_FAILURE() << "setup shown"; });
    sdl::setDialogUser(AboutDialogResource, [&](WindowHandle about) {
        aboutShown = true;
        EXPECT_TRUE(sdl::clickDialogControl(about, IdOk));
    });
    EXPECT_EQ(runSetupDialog(run.settings, run.archive, 0), 1);
    EXPECT_TRUE(aboutShown);
}

// A dialog of the host's own, to see every notice it sends.
std::vector<std::pair<std::int32_t, std::uint16_t>> commands;

std::intptr_t recordingProc(void*, WindowHandle dialog, platform::DialogMessage message,
                            std::uintptr_t wParam, std::intptr_t) {
    if (message != platform::DialogMessage::Command)
        return message == platform::DialogMessage::InitDialog;
    const std::int32_t id = platform::lowWord(wParam);
    commands.emplace_back(id, static_cast<std::uint16_t>(wParam >> 16));
    if (id == IdOk || id == IdCancel)
        platform::endDialog(dialog, id);
    return 1;
}

TEST_F(GtkSetupDialog, OnlyTheClickedButtonAndEditChangesAreNoticed) {
    using platform::ControlKind;
    using platform::ControlStyle;
    static const platform::ControlTemplate controls[] = {
        {11, ControlKind::AutoRadioButton, "one", {4, 4, 40, 10}, ControlStyle::StartsGroup},
        {12, ControlKind::AutoRadioButton, "two", {4, 16, 40, 10}, 0},
        {13, ControlKind::AutoRadioButton, "three", {4, 28, 40, 10}, 0},
        {21,
         ControlKind::AutoRadioButton,
         "other group",
         {60, 4, 60, 10},
         ControlStyle::StartsGroup},
        {31, ControlKind::AutoCheckBox, "box", {60, 16, 60, 10}, ControlStyle::StartsGroup},
        {41, ControlKind::Edit, "", {60, 28, 40, 12}, ControlStyle::Border},
        {IdOk, ControlKind::DefaultPushButton, "OK", {4, 44, 40, 14}, 0},
    };
    static const platform::DialogTemplate probe{4242, "probe", {0, 0, 130, 62}, 0, "MS Sans Serif",
                                                8,    controls};
    sdl::addDialogResource(probe);
    commands.clear();
    using Commands = std::vector<std::pair<std::int32_t, std::uint16_t>>;
    sdl::setDialogUser(4242, [&](WindowHandle dialog) {
        platform::sendDlgItemSetCheck(dialog, 11, 1);
        platform::sendDlgItemSetCheck(dialog, 21, 1);
        platform::checkRadioButton(dialog, 11, 13, 12);
        EXPECT_EQ(commands, Commands{}) << "messages from the program are no clicks";
        EXPECT_EQ(platform::isDlgButtonChecked(dialog, 21), 1u);

        EXPECT_TRUE(sdl::clickDialogControl(dialog, 13));
        EXPECT_TRUE(sdl::clickDialogControl(dialog, 31));
        EXPECT_TRUE(sdl::typeDialogText(dialog, 41, "5"));
        EXPECT_EQ(commands, (Commands{{13, platform::ButtonClicked},
                                      {31, platform::ButtonClicked},
                                      {41, platform::EditChanged}}));
        EXPECT_EQ(platform::isDlgButtonChecked(dialog, 12), 0u);
        EXPECT_EQ(platform::isDlgButtonChecked(dialog, 13), 1u);
        EXPECT_EQ(platform::isDlgButtonChecked(dialog, 21), 1u) << "another group is left alone";
        EXPECT_EQ(platform::isDlgButtonChecked(dialog, 31), 1u);
        platform::enableWindow(platform::getDlgItem(dialog, 12), platform::Enablement::Disabled);
        EXPECT_FALSE(sdl::clickDialogControl(dialog, 12));
        EXPECT_TRUE(sdl::clickDialogControl(dialog, IdOk));
    });
    EXPECT_EQ(platform::dialogBoxParam(4242, 0, recordingProc, nullptr), IdOk);
}

} // namespace
} // namespace showsaver
