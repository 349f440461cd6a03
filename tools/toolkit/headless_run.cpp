/*
 * Keeps the simulated sound devices in step with the show's virtual clock.
 * followVirtualTimeWithSound registers catchUp with the headless queue, and catchUp plays the
 * elapsed time in steps that end where a wave buffer returns, then posts the sequencer's
 * notifications.
 */
#include "toolkit/headless_run.h"

#include "platform/headless/headless.h"

#include "platform/headless/headless_sound.h"
#include "platform/headless/headless_window.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "sound/sound_player.h"

#include <algorithm>

namespace showsaver {

namespace {

void catchUp(void* player, std::uint32_t from, std::uint32_t to) {
    // Unsigned subtraction stays right when the clock wraps past its 32-bit end.
    std::uint32_t left = to - from;
    while (left > 0) {
        const std::optional<std::uint32_t> untilReturn = headless::msUntilWaveReturn();
        // With 50 ms left and a buffer due in 20, this grants 20, lets the player refill, and goes
        // on with 30. The lower bound of 1 keeps the loop moving when a buffer is due at once.
        const std::uint32_t grant =
            untilReturn ? std::clamp<std::uint32_t>(*untilReturn, 1, left) : left;
        headless::playWave(grant);
        headless::waitWaveIdle();
        static_cast<SoundPlayer*>(player)->waitUntilRefilled();
        left -= grant;
        if (!untilReturn)
            break; // nothing queued: the rest of the time passes in silence
    }
    for (const headless::MciNotification& n : headless::takeMciNotifications())
        platform::postMessage(n.window, platform::message::MciNotify, n.status,
                              std::intptr_t(n.device));
}

} // namespace

void followVirtualTimeWithSound(SoundPlayer& player) {
    headless::setQueueSync(catchUp, &player);
}
void stopFollowingVirtualTime() {
    headless::setQueueSync(nullptr, nullptr);
}

} // namespace showsaver
