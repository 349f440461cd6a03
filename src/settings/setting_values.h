// The named values of the show's choice settings. The stored record and the registry hold plain
// 32-bit numbers; these are their meanings, used wherever a setting is told apart. A value that
// none of these names is still possible (an edited registry, an old preset): each user says what
// it does with one.
#pragma once

#include <cstdint>

namespace showsaver {

// mode: how a new picture reaches the screen.
inline constexpr std::int32_t ModeTransition = 0; // through the chosen effect
inline constexpr std::int32_t ModeCollage = 1;    // over the earlier pictures
inline constexpr std::int32_t ModeSlideShow = 2;  // a plain copy of the whole frame
inline constexpr std::int32_t ModeFloating = 3;   // one picture bouncing across the screen

// position: where the picture stands in its frame.
inline constexpr std::int32_t PositionCentered = 0;
inline constexpr std::int32_t PositionScattered = 1;

// size: the target size, as a fraction of the client area.
inline constexpr std::int32_t SizeFullScreen = 0; // 1
inline constexpr std::int32_t SizeLarge = 1;      // 3/4
inline constexpr std::int32_t SizeMedium = 2;     // 1/2
inline constexpr std::int32_t SizeSmall = 3;      // 3/8

// order: the order of the pictures; every value but normal and reverse counts as random.
inline constexpr std::int32_t OrderNormal = 0;
inline constexpr std::int32_t OrderReverse = 1;
inline constexpr std::int32_t OrderRandom = 2; // what the setup dialog stores

// background: the colour behind the picture, in the Transition mode only.
inline constexpr std::int32_t BackgroundBlack = 0;
inline constexpr std::int32_t BackgroundDark = 1;
inline constexpr std::int32_t BackgroundBright = 2;
inline constexpr std::int32_t BackgroundMatch = 3; // the picture's dominant colour

} // namespace showsaver
