/*
 * Builds the setup dialog and the about box from constant control tables and answers their
 * messages. When the setup dialog starts, the archive is opened just long enough to read the
 * show's data, the settings are loaded into the live record, and the record is copied into the
 * controls. From then on the controls hold the user's choices: OK copies them all back into the
 * record and saves it, while Cancel ends the dialog without saving. A preset show gets only the
 * about box, and its controls are never filled. Tables that pair control ids with record fields
 * drive the copying, so the ids, the tables and the order of setting values have to stay in step.
 */
#include "settings/setup_dialog.h"

#include "archive/show_archive.h"
#include "settings/setting_values.h"
#include "settings/settings_store.h"
#include "showsaver_version.h"

#include <array>

namespace showsaver {

using platform::ControlKind;
using platform::ControlStyle;
using platform::ControlTemplate;
using platform::DialogMessage;
using platform::DialogTemplate;
using platform::NoControlId;
using platform::WindowHandle;

namespace {

constexpr ControlKind Group = ControlKind::GroupBox;
constexpr ControlKind Edit = ControlKind::Edit;
constexpr ControlKind Push = ControlKind::PushButton;
constexpr ControlKind DefaultPush = ControlKind::DefaultPushButton;
constexpr ControlKind Radio = ControlKind::AutoRadioButton;
constexpr ControlKind Check = ControlKind::AutoCheckBox;
constexpr ControlKind Text = ControlKind::StaticText;
constexpr ControlKind Frame = ControlKind::BlackFrame;

constexpr std::uint32_t Tab = ControlStyle::TabStop;
// An auto radio button clears the others of its group when clicked, and a group runs from one
// StartsGroup control to the next. Without the mark on each first button, a click on a size would
// also clear the background or the mode.
constexpr std::uint32_t FirstOfGroup = ControlStyle::StartsGroup | ControlStyle::TabStop;
constexpr std::uint32_t Centered = ControlStyle::Centered;
// The mute box starts hidden and appears only through makeRoomForMute, for a show with sound.
constexpr std::uint32_t HiddenTab = ControlStyle::Hidden | ControlStyle::TabStop;
// AutoHScroll lets the user type more digits than fit in the narrow box.
constexpr std::uint32_t EditBox =
    ControlStyle::Border | ControlStyle::TabStop | ControlStyle::AutoHScroll;

// Template order is the tab order. Push buttons and the first button of each radio group are tab
// stops as well, so every part of the dialog can be reached from the keyboard.
// clang-format off
constexpr std::array<ControlTemplate, 43> setupControls = {{
    {NoControlId,         Group, "Advance time",     {7, 7, 71, 36}},
    {IdDelay,             Edit,  "",                 {13, 20, 28, 14},   EditBox},
    {IdLonger,            Push,  "Longer",           {46, 17, 29, 11},   Tab},
    {IdShorter,           Push,  "Shorter",          {46, 28, 29, 11},   Tab},
    {NoControlId,         Group, "Image Size",       {7, 46, 71, 65}},
    {IdSizeFullScreen,    Radio, "Full Screen",      {17, 60, 51, 10},   FirstOfGroup},
    {IdSizeLarge,         Radio, "Large",            {17, 72, 34, 10}},
    {IdSizeMedium,        Radio, "Medium",           {17, 84, 41, 10}},
    {IdSizeSmall,         Radio, "Small",            {17, 96, 33, 10}},
    {NoControlId,         Group, "Background",       {7, 114, 71, 61}},
    {IdBackgroundBlack,   Radio, "Black",            {17, 126, 34, 10},  FirstOfGroup},
    {IdBackgroundDark,    Radio, "Dark colors",      {17, 137, 52, 10}},
    {IdBackgroundBright,  Radio, "Bright colors",    {17, 148, 55, 10}},
    {IdBackgroundMatch,   Radio, "Match colors",     {17, 159, 57, 10}},
    {NoControlId,         Group, "Mode",             {83, 7, 69, 63}},
    {IdModeTransition,    Radio, "Transition",       {93, 17, 47, 10},   FirstOfGroup},
    {IdModeCollage,       Radio, "Collage",          {93, 30, 46, 10}},
    {IdModeSlideShow,     Radio, "Slide show",       {93, 43, 50, 10}},
    {IdModeFloating,      Radio, "Floating",         {93, 56, 41, 10}},
    {NoControlId,         Group, " Image Order",     {83, 72, 69, 59}},
    {IdOrderNormal,       Radio, "Normal",           {95, 86, 38, 10},   FirstOfGroup},
    {IdOrderReverse,      Radio, "Reverse",          {95, 100, 43, 10}},
    {IdOrderRandom,       Radio, "Random",           {95, 114, 43, 10}},
    {NoControlId,         Group, " Image Position ", {83, 133, 69, 42}},
    {IdPositionCentered,  Radio, "Centered",         {95, 146, 45, 10},  FirstOfGroup},
    {IdPositionScattered, Radio, "Scattered",        {95, 159, 47, 10}},
    {NoControlId,         Group, "Transitions ",     {158, 7, 70, 168}},
    {IdSlide,             Check, "Slide",            {171, 18, 31, 10},  Tab},
    {IdFingers,           Check, "Fingers",          {171, 32, 39, 10},  Tab},
    {IdThinFingers,       Check, "Thin Fingers",     {171, 46, 51, 10},  Tab},
    {IdWeave,             Check, "Weave",            {171, 60, 39, 10},  Tab},
    {IdZoom,              Check, "Zoom",             {171, 74, 34, 10},  Tab},
    {IdWiper,             Check, "Wiper",            {171, 102, 35, 10}, Tab},
    {IdSpeckle,           Check, "Speckle",          {171, 116, 42, 10}, Tab},
    {IdBlocks,            Check, "Blocks",           {171, 130, 37, 10}, Tab},
    {IdGrid,              Check, "Grid",             {171, 144, 37, 10}, Tab},
    {IdShutter,           Check, "Shutter",          {171, 88, 39, 10},  Tab},
    {IdRandomize,         Check, "Randomize",        {171, 159, 49, 10}, Tab},
    {IdOk,          DefaultPush, "OK",               {169, 180, 50, 14}, Tab},
    {IdCancel,            Push,  "Cancel",           {17, 180, 50, 14},  Tab},
    {IdAbout,             Push,  "About",            {92, 180, 50, 14},  Tab},
    {NoControlId,         Frame, "",                 {163, 156, 59, 15}},
    // Lies over the button row in the template; it shows only once the buttons have moved down.
    {IdMute,              Check, "Mute Audio",       {92, 177, 59, 10},  HiddenTab},
}};

// The three empty text lines are filled by aboutDialogProc from the show's trailer when the box
// opens.
constexpr std::array<ControlTemplate, 7> aboutControls = {{
    {IdOk,   DefaultPush, "OK",                     {67, 117, 50, 14}, Tab},
    {NoControlId,  Group, "A slideshow screen saver", {7, 7, 171, 52}, Centered},
    {IdAboutLine1, Text,  "",                       {18, 20, 149, 8},  Centered},
    {IdAboutLine2, Text,  "",                       {18, 31, 149, 8},  Centered},
    {IdAboutLine3, Text,  "",                       {18, 42, 149, 8},  Centered},
    {NoControlId,  Group, "The showsaver player",   {7, 63, 171, 49},  Centered},
    {NoControlId,  Text,
     "showsaver " SHOWSAVER_VERSION_SHORT "\nCopyright (C) 2025 the showsaver authors\nAll rights reserved",
     {15, 74, 155, 33}, Centered},
}};
// clang-format on

constexpr std::uint32_t DialogBoxStyle =
    platform::DialogStyle::Popup | platform::DialogStyle::Caption | platform::DialogStyle::SysMenu |
    platform::DialogStyle::ModalFrame | platform::DialogStyle::Center |
    platform::DialogStyle::SetFont;

// Heights hold the last row with the margin the controls keep from the left edge.
constexpr DialogTemplate setupTemplate = {SetupDialogResource, "Setup",         {0, 0, 235, 201},
                                          DialogBoxStyle,      "MS Sans Serif", 8,
                                          setupControls};
constexpr DialogTemplate aboutTemplate = {
    AboutDialogResource, "About showsaver " SHOWSAVER_VERSION_SHORT,
    {0, 0, 185, 138},    DialogBoxStyle,
    "MS Sans Serif",     8,
    aboutControls};

// A check box for each effect switch, in record order of the switches.
struct SwitchBox {
    std::int32_t id;
    // A pointer to member, so that one table serves both directions: filling the boxes and reading
    // them back.
    std::int32_t ShowSettings::*field;
};
// The ids are not consecutive (Blocks is 1012, Grid 1043), so box and field are paired by hand
// here. The mute switch is left out because it is shown and read only for a show with sound.
constexpr std::array<SwitchBox, 11> switchBoxes = {{
    {IdSlide, &ShowSettings::slide},
    {IdFingers, &ShowSettings::fingers},
    {IdThinFingers, &ShowSettings::tfingers},
    {IdWeave, &ShowSettings::weave},
    {IdZoom, &ShowSettings::zoom},
    {IdWiper, &ShowSettings::wiper},
    {IdSpeckle, &ShowSettings::speckle},
    {IdBlocks, &ShowSettings::blocks},
    {IdGrid, &ShowSettings::grid},
    {IdShutter, &ShowSettings::shutter},
    {IdRandomize, &ShowSettings::randomize},
}};

// A radio group: its buttons in the order of the values they stand for (0, 1, ...).
struct RadioGroup {
    std::int32_t ShowSettings::*field;
    // Refers to one of the constant arrays below and owns nothing, so the array must live as long
    // as the group.
    std::span<const std::int32_t> buttons;
};
constexpr std::array<std::int32_t, 2> positionButtons = {IdPositionCentered, IdPositionScattered};
constexpr std::array<std::int32_t, 4> modeButtons = {IdModeTransition, IdModeCollage,
                                                     IdModeSlideShow, IdModeFloating};
// The ids do not follow the values: Small has id 1021 but value 3, after Large (1022) and Medium
// (1023). The value is therefore the place in this array and cannot be computed from the id.
constexpr std::array<std::int32_t, 4> sizeButtons = {IdSizeFullScreen, IdSizeLarge, IdSizeMedium,
                                                     IdSizeSmall};
constexpr std::array<std::int32_t, 3> orderButtons = {IdOrderNormal, IdOrderReverse, IdOrderRandom};
constexpr std::array<std::int32_t, 4> backgroundButtons = {IdBackgroundBlack, IdBackgroundDark,
                                                           IdBackgroundBright, IdBackgroundMatch};
// Checks the lengths alone; two swapped ids would still compile, and each button would then store
// the other's value.
static_assert(positionButtons.size() == PositionScattered + 1 &&
                  modeButtons.size() == ModeFloating + 1 && sizeButtons.size() == SizeSmall + 1 &&
                  orderButtons.size() == OrderRandom + 1 &&
                  backgroundButtons.size() == BackgroundMatch + 1,
              "one button for every value of a setting, in value order");
// Used to fill the controls. readControlsIntoSettings names the button arrays itself, so a new
// group has to be added in both places.
const std::array<RadioGroup, 5> radioGroups = {{
    {&ShowSettings::position, positionButtons},
    {&ShowSettings::mode, modeButtons},
    {&ShowSettings::size, sizeButtons},
    {&ShowSettings::order, orderButtons},
    {&ShowSettings::background, backgroundButtons},
}};

// Only the Transition mode draws a coloured background; the other modes always use black.
constexpr std::array<std::int32_t, 3> colouredBackgrounds = {IdBackgroundDark, IdBackgroundBright,
                                                             IdBackgroundMatch};

// The trailer's flag is negative: zero means the show has sound. The same test decides whether the
// mute box is shown, filled and read, so the three always agree.
bool showHasSound(const ShowArchive& archive) {
    return archive.trailer().noSoundFlag == 0;
}

// Black is not in the list and stays enabled, so one choice is left in every mode.
void enableColouredBackgrounds(WindowHandle dialog, platform::Enablement enablement) {
    for (const std::int32_t id : colouredBackgrounds)
        platform::enableWindow(platform::getDlgItem(dialog, id), enablement);
}

// Moves a button by the dialog's title bar and left and top borders: its screen position taken
// relative to the dialog's outer corner, used as a client position.
void moveButtonBelowMuteRow(WindowHandle dialog, const platform::Rect& dialogRect,
                            std::int32_t id) {
    // With the dialog's outer corner at (100, 100), a left border of 3 and a title bar with top
    // border of 28, a button at client (30, 300) stands at screen (133, 428). Less the corner that
    // is (33, 328), so as a client position it lands 3 pixels to the right and 28 down.
    const WindowHandle button = platform::getDlgItem(dialog, id);
    const platform::Rect r = platform::getWindowRect(button);
    platform::moveWindow(button, r.x - dialogRect.x, r.y - dialogRect.y, r.width, r.height,
                         platform::Repaint::Yes);
}

// To be called once per dialog, since each call would add another row and shift the buttons again.
// The rectangle is taken before the dialog grows; only the height changes, so its corner still
// holds for the buttons moved afterwards.
void makeRoomForMute(WindowHandle dialog) {
    const platform::Rect rect = platform::getWindowRect(dialog);
    platform::moveWindow(dialog, rect.x, rect.y, rect.width, rect.height + MuteRowHeight,
                         platform::Repaint::No);
    for (const std::int32_t id : {IdCancel, IdAbout, IdOk})
        moveButtonBelowMuteRow(dialog, rect, id);
    platform::showWindow(platform::getDlgItem(dialog, IdMute), platform::ShowCommand::ShowNormal);
}

void putSettingsIntoControls(WindowHandle dialog, const ShowSettings& settings,
                             const ShowArchive& archive) {
    for (const SwitchBox& box : switchBoxes)
        platform::sendDlgItemSetCheck(dialog, box.id,
                                      static_cast<std::uint32_t>(settings.*box.field));
    if (showHasSound(archive))
        platform::sendDlgItemSetCheck(dialog, IdMute, static_cast<std::uint32_t>(settings.mute));
    // Shown without a sign, a stored delay of -1 appears as 4294967295, which dialogTextToInt
    // turns back into -1, so OK keeps the number.
    platform::setDlgItemInt(dialog, IdDelay, static_cast<std::uint32_t>(settings.delay),
                            platform::IntDisplay::Unsigned);
    // A value with no button, such as a size of 7 from an edited registry, leaves the whole group
    // clear. If the user then presses OK without choosing, selectedValue stores the last value,
    // here 3 (Small). For the order that is 2 (Random), which is how an unknown order is treated
    // anyway.
    for (const RadioGroup& group : radioGroups) {
        const std::int32_t value = settings.*group.field;
        for (std::size_t i = 0; i < group.buttons.size(); ++i)
            platform::sendDlgItemSetCheck(dialog, group.buttons[i],
                                          value == static_cast<std::int32_t>(i) ? 1 : 0);
    }
}

bool isChecked(WindowHandle dialog, std::int32_t id) {
    return platform::isDlgButtonChecked(dialog, id) == 1;
}

// The index of the first selected button, the last value when none before it is selected: a
// group with nothing selected stores its last value.
std::int32_t selectedValue(WindowHandle dialog, std::span<const std::int32_t> buttons) {
    // Stops one short of the end: for the four sizes it asks buttons 0, 1 and 2, and 3 is the
    // answer left over. The span must not be empty, as the size less one would wrap.
    for (std::size_t i = 0; i + 1 < buttons.size(); ++i)
        if (isChecked(dialog, buttons[i]))
            return static_cast<std::int32_t>(i);
    return static_cast<std::int32_t>(buttons.size() - 1);
}

// The count includes the closing NUL, so 80 lets 79 characters through. An empty edit, or one
// without leading digits, gives 0; no range is imposed on the number.
std::int32_t readDelay(WindowHandle dialog) {
    return dialogTextToInt(platform::getDlgItemText(dialog, IdDelay, DelayTextChars + 1));
}

// Overwrites all eighteen fields, so nothing of the earlier record is left in what saveSettings
// writes afterwards.
void readControlsIntoSettings(WindowHandle dialog, ShowSettings& settings,
                              const ShowArchive& archive) {
    for (const SwitchBox& box : switchBoxes)
        settings.*box.field =
            static_cast<std::int32_t>(platform::isDlgButtonChecked(dialog, box.id));
    // The mute box of a silent show was neither shown nor filled and would read as unchecked; the
    // setting is stored as 1 instead, whatever it was before.
    settings.mute = showHasSound(archive)
                        ? static_cast<std::int32_t>(platform::isDlgButtonChecked(dialog, IdMute))
                        : 1;
    settings.size = selectedValue(dialog, sizeButtons);
    settings.background = selectedValue(dialog, backgroundButtons);
    settings.mode = selectedValue(dialog, modeButtons);
    settings.order = selectedValue(dialog, orderButtons);
    settings.position = selectedValue(dialog, positionButtons);
    settings.delay = readDelay(dialog);
}

// Black is selected first, so that no coloured choice stays checked on a disabled button and gets
// stored by OK. The call clears every button with an id from 1035 to 1039, so the background ids
// must stay within that range and no other radio button may use it. Choosing Transition resets the
// background to Black too.
void selectMode(WindowHandle dialog, platform::Enablement colouredBackgroundsEnabled) {
    platform::checkRadioButton(dialog, IdBackgroundBlack, IdBackgroundMatch, IdBackgroundBlack);
    enableColouredBackgrounds(dialog, colouredBackgroundsEnabled);
}

// No bound: "Shorter" goes below 1 and below 0, and both directions wrap at 32 bits.
void stepDelay(WindowHandle dialog, ShowSettings& settings, std::int32_t step) {
    // Starts from the text in the edit, so a number just typed is stepped and not the last stored
    // one. The sum is unsigned because signed overflow is undefined: from 0, a step of -1 adds
    // 4294967295, which reads as -1.
    const auto delay = static_cast<std::int32_t>(static_cast<std::uint32_t>(readDelay(dialog)) +
                                                 static_cast<std::uint32_t>(step));
    settings.delay = delay;
    // Shown with its sign, so -1 appears as "-1"; dialogTextToInt accepts the minus, and the next
    // "Shorter" goes on to -2.
    platform::setDlgItemInt(dialog, IdDelay, static_cast<std::uint32_t>(delay),
                            platform::IntDisplay::Signed);
}

// The cast only fits the archive through the untyped context; aboutDialogProc turns it back into a
// const pointer and just reads the texts. The call returns once the box is closed.
void runAboutBox(const ShowArchive& archive, WindowHandle owner) {
    (void)platform::dialogBoxParam(AboutDialogResource, owner, aboutDialogProc,
                                   const_cast<ShowArchive*>(&archive));
}

// The order matters: the trailer and preset block must be read before loadSettings, which takes
// the key name and the defaults from them, and the live record must be loaded before it goes into
// the controls.
std::intptr_t initSetupDialog(SetupDialogRun& run, WindowHandle dialog) {
    // Only the trailer and the preset block are needed, and both stay after the close.
    run.archive.open();
    run.archive.close();
    loadSettings(run.settings, run.archive);
    // Ending the dialog while it is still being initialised means it never appears; the user sees
    // only the about box.
    if (run.archive.trailer().presetFlag != 0) {
        runAboutBox(run.archive, dialog);
        platform::endDialog(dialog, 1);
        return 1;
    }
    if (showHasSound(run.archive))
        makeRoomForMute(dialog);
    platform::setWindowText(dialog, fieldText(run.archive.trailer().title));
    putSettingsIntoControls(dialog, run.settings.live, run.archive);
    // Sets the enabled state alone and, unlike selectMode, keeps the loaded background. A show
    // stored as Collage with Bright opens with Bright checked but disabled, and OK stores it
    // again.
    enableColouredBackgrounds(dialog, run.settings.live.mode == ModeTransition
                                          ? platform::Enablement::Enabled
                                          : platform::Enablement::Disabled);
    // A nonzero answer lets the system give the focus to the first control that can take it.
    return 1;
}

// Answers 1 for a command it has handled and 0 for the rest. Clicks on the effect boxes and on the
// size, order, position and background buttons fall to the default: the controls keep their own
// state until OK reads it.
std::intptr_t setupCommand(SetupDialogRun& run, WindowHandle dialog, std::int32_t id) {
    switch (id) {
    case IdOk:
        // The controls are read before the save, which writes the live record, and both come
        // before the dialog ends.
        readControlsIntoSettings(dialog, run.settings.live, run.archive);
        saveSettings(run.settings, run.archive);
        platform::endDialog(dialog, 1);
        return 1;
    case IdCancel:
        platform::endDialog(dialog, 0);
        return 1;
    case IdAbout:
        runAboutBox(run.archive, dialog);
        return 1;
    case IdModeTransition:
        selectMode(dialog, platform::Enablement::Enabled);
        return 1;
    case IdModeCollage:
    case IdModeSlideShow:
    case IdModeFloating:
        selectMode(dialog, platform::Enablement::Disabled);
        return 1;
    case IdLonger:
        stepDelay(dialog, run.settings.live, 1);
        return 1;
    case IdShorter:
        stepDelay(dialog, run.settings.live, -1);
        return 1;
    default:
        return 0;
    }
}

} // namespace

// The reference stays valid for the whole run, since the template and its control table are static
// constants.
const DialogTemplate& setupDialogTemplate() {
    return setupTemplate;
}

const DialogTemplate& aboutDialogTemplate() {
    return aboutTemplate;
}

// For "  -12s" the two blanks are skipped, the minus is noted, the digits build 1 and then 12, the
// "s" ends the loop, and the result is -12.
std::int32_t dialogTextToInt(std::string_view text) {
    std::size_t i = 0;
    // A fixed list of characters keeps the result independent of the locale, and characters
    // outside ASCII need no special care.
    const auto isBlank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    // Takes one sign at most: in "+-5" the minus is then met where a digit should stand, and the
    // result is 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Unsigned, so that too many digits wrap in a defined way: 4294967296 gives 0.
    std::uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    // Negating before the conversion avoids signed overflow: "-2147483648" comes out as the
    // smallest 32-bit value.
    return static_cast<std::int32_t>(negative ? 0u - value : value);
}

std::intptr_t setupDialogProc(void* context, WindowHandle dialog, DialogMessage message,
                              std::uintptr_t wParam, std::intptr_t) {
    // The context is used for each message, not just the first, so it must stay valid until the
    // dialog has closed.
    SetupDialogRun& run = *static_cast<SetupDialogRun*>(context);
    switch (message) {
    case DialogMessage::InitDialog:
        return initSetupDialog(run, dialog);
    case DialogMessage::Command:
        return setupCommand(run, dialog, platform::lowWord(wParam));
    default:
        return 0;
    }
}

// The context is read only while the box is being initialised.
std::intptr_t aboutDialogProc(void* context, WindowHandle dialog, DialogMessage message,
                              std::uintptr_t wParam, std::intptr_t) {
    switch (message) {
    case DialogMessage::InitDialog: {
        const ShowTrailer& trailer = static_cast<const ShowArchive*>(context)->trailer();
        platform::setWindowText(platform::getDlgItem(dialog, IdAboutLine1),
                                fieldText(trailer.aboutLine1));
        platform::setWindowText(platform::getDlgItem(dialog, IdAboutLine2),
                                fieldText(trailer.aboutLine2));
        platform::setWindowText(platform::getDlgItem(dialog, IdAboutLine3),
                                fieldText(trailer.aboutLine3));
        return 1;
    }
    case DialogMessage::Command: {
        const std::int32_t id = platform::lowWord(wParam);
        // The box has no Cancel button, but Esc and the close box send this id, so both ids close
        // it.
        if (id != IdOk && id != IdCancel)
            return 0;
        platform::endDialog(dialog, 0);
        return 1;
    }
    default:
        return 0;
    }
}

std::intptr_t runSetupDialog(SettingsStore& settings, ShowArchive& archive, WindowHandle owner) {
    // Lives on this stack frame, which is enough because the call below returns only after the
    // dialog has ended.
    SetupDialogRun run{settings, archive};
    return platform::dialogBoxParam(SetupDialogResource, owner, setupDialogProc, &run);
}

} // namespace showsaver
