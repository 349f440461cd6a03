// The setup dialog, which edits every setting of the show and saves them with OK, and the about
// box with the show's three lines of text. A preset show cannot be set up: its setup shows only
// the about box.
//
// Both dialogs are described here as data, control by control; the Windows resources are made
// from these tables at build time (tools/dialog_rc) and the headless dialog host builds its
// dialogs from them. The procedures touch the controls only through the dialog seam.
#pragma once

#include "archive/show_archive.h"
#include "platform/dialog.h"
#include "settings/settings_store.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace showsaver {

// What the setup dialog works on: the settings it edits and the show they belong to, whose name,
// title, preset block and texts it reads.
struct SetupDialogRun {
    SettingsStore& settings;
    ShowArchive& archive;
};

inline constexpr std::int32_t SetupDialogResource = 2003;
inline constexpr std::int32_t AboutDialogResource = 105;

// Control ids of the setup dialog.
inline constexpr std::int32_t IdOk = 1;     // IDOK
inline constexpr std::int32_t IdCancel = 2; // IDCANCEL, also the close box
inline constexpr std::int32_t IdDelay = 1014;
inline constexpr std::int32_t IdLonger = 1040;
inline constexpr std::int32_t IdShorter = 1041;
inline constexpr std::int32_t IdSizeFullScreen = 1020;
inline constexpr std::int32_t IdSizeLarge = 1022;
inline constexpr std::int32_t IdSizeMedium = 1023;
inline constexpr std::int32_t IdSizeSmall = 1021;
inline constexpr std::int32_t IdBackgroundBlack = 1035;
inline constexpr std::int32_t IdBackgroundDark = 1036;
inline constexpr std::int32_t IdBackgroundBright = 1038;
inline constexpr std::int32_t IdBackgroundMatch = 1039;
inline constexpr std::int32_t IdModeTransition = 1032;
inline constexpr std::int32_t IdModeCollage = 1033;
inline constexpr std::int32_t IdModeSlideShow = 1034;
inline constexpr std::int32_t IdModeFloating = 1047;
inline constexpr std::int32_t IdOrderNormal = 1017;
inline constexpr std::int32_t IdOrderReverse = 1018;
inline constexpr std::int32_t IdOrderRandom = 1019;
inline constexpr std::int32_t IdPositionCentered = 1026;
inline constexpr std::int32_t IdPositionScattered = 1027;
inline constexpr std::int32_t IdSlide = 1005;
inline constexpr std::int32_t IdFingers = 1006;
inline constexpr std::int32_t IdThinFingers = 1007;
inline constexpr std::int32_t IdWeave = 1008;
inline constexpr std::int32_t IdZoom = 1009;
inline constexpr std::int32_t IdWiper = 1010;
inline constexpr std::int32_t IdSpeckle = 1011;
inline constexpr std::int32_t IdBlocks = 1012;
inline constexpr std::int32_t IdGrid = 1043;
inline constexpr std::int32_t IdShutter = 1044;
inline constexpr std::int32_t IdRandomize = 1046;
inline constexpr std::int32_t IdAbout = 1030;
inline constexpr std::int32_t IdMute = 1048;

// Control ids of the about box.
inline constexpr std::int32_t IdAboutLine1 = 1028;
inline constexpr std::int32_t IdAboutLine2 = 1029;
inline constexpr std::int32_t IdAboutLine3 = 1031;

// The setup dialog grows by this many pixels for a show with sound, to make room for "Mute Audio"
// below the moved buttons.
inline constexpr std::int32_t MuteRowHeight = 20;

// The edit's text holds at most this many characters when read.
inline constexpr std::size_t DelayTextChars = 79;

const platform::DialogTemplate& setupDialogTemplate();
const platform::DialogTemplate& aboutDialogTemplate();

// The delay edit's text as a number: leading white space skipped, an optional sign, then the
// decimal digits up to the first other character, accumulated modulo 2^32. No digits give 0, and
// the digits of 4294967295 give -1.
[[nodiscard]] std::int32_t dialogTextToInt(std::string_view text);

// The setup dialog's context is its SetupDialogRun; the about box's is the ShowArchive whose texts
// it shows, which must have been opened.
std::intptr_t setupDialogProc(void* context, platform::WindowHandle dialog,
                              platform::DialogMessage message, std::uintptr_t wParam,
                              std::intptr_t lParam);
std::intptr_t aboutDialogProc(void* context, platform::WindowHandle dialog,
                              platform::DialogMessage message, std::uintptr_t wParam,
                              std::intptr_t lParam);

// Runs the setup dialog modally for `archive`'s show, owned by `owner` (0: none), with `settings`
// as the live record it loads and saves. 1 after OK, or after the about box of a preset show; 0
// after Cancel.
std::intptr_t runSetupDialog(SettingsStore& settings, ShowArchive& archive,
                             platform::WindowHandle owner);

} // namespace showsaver
