// The transition engine: brings a composed frame onto the saver window, as a plain copy or
// through one of the nineteen effects, each a sequence of rectangle copies from the frame.
//
// The engine holds the GUI thread for the length of an effect. The only thing it looks at
// meanwhile is pending mouse movement, which ends the effect at once and leaves the screen as
// far as it was drawn; the movement itself stays queued for the window to act on.
#pragma once

#include "picture/picture.h"
#include "platform/canvas.h"
#include "platform/platform.h"
#include "settings/setting_values.h"
#include "transitions/transition_choice.h"

#include <cstdint>

namespace showsaver {

enum class Preview : bool { No, Yes };
enum class FirstFrame : bool { No, Yes };

// What one picture change brings onto the screen, and how the show stands while it does.
struct TransitionRequest {
    platform::WindowHandle window = 0; // whose queue is looked at for mouse movement
    platform::CanvasHandle screen = platform::CanvasHandle::None;
    // A canvas the size of the client area; it may be `screen` itself (a picture that did not
    // load): the effect then moves what the screen shows.
    platform::CanvasHandle frame = platform::CanvasHandle::None;
    platform::Size client;  // width × height of the client area
    platform::Rect picture; // where the picture stands in the frame, and its size
    std::int32_t mode = ModeTransition;
    TransitionId id = TransitionId::None;
    Preview preview = Preview::No;
    FirstFrame firstFrame = FirstFrame::No;
};

// Copies the request's frame onto its screen:
// - Slide show and Floating modes, and every preview: the whole frame at once.
// - Collage: the whole frame for the show's first frame, so the background covers the screen;
//   afterwards only the picture's rectangle, so the earlier pictures stay around it.
// - Transition mode (and any other value): the effect `id`; None and ids outside 1 to 19 copy
//   the whole frame.
// While the show's first frame is shown no mouse test is made, so the first effect always runs
// to its end; otherwise a mouse movement stops the effect at its next test, which the outcome
// tells. The steps are paced by `pacing`, whose step delay the show start sets; the cell effects
// draw their order from `random`.
enum class TransitionOutcome { Finished, StoppedByMouse };

TransitionOutcome runTransition(TransitionState& pacing, RandomGenerator& random,
                                const TransitionRequest& request);

// True when a mouse movement for `window` waits in its queue; the message stays there.
[[nodiscard]] bool mouseMovePending(platform::WindowHandle window);

} // namespace showsaver
