#include "transitions/transition_choice.h"

#include "common/random.h"
#include "platform/clock.h"
#include "transitions/effect_table.h"

namespace showsaver {

namespace {

// Draws made in the random order before giving up. With any group on, the chance of missing it
// 5000 times is nil; with all off, the limit ends the search.
constexpr int RandomDraws = 5000;
// Candidates looked at in the sequential order; 19 reach every id.
constexpr int SequentialTests = 50;

std::int32_t number(TransitionId id) {
    return static_cast<std::int32_t>(id);
}

} // namespace

bool transitionEnabled(TransitionId id, const ShowSettings& settings) {
    const EffectRow* effect = findEffect(id);
    return effect != nullptr && settings.*(effect->group) != 0;
}

// One value has 32768 possibilities and 32768 = 19 × 1724 + 12, so no mapping gives the 19 ids
// exactly equal shares; the best any can do is 1725 values for 12 ids and 1724 for the other 7,
// a difference of one value in 1724. Multiplying by 19 and keeping the top part of the product
// (value × 19 / 32768) achieves that, cutting the range into 19 runs of consecutive values, and
// it takes the id from the value's high bits, the generator's best. The show's usual scaling by
// 32767 would not do here: value × 19 / 32767 gives 19 for the top value alone.
TransitionId transitionForValue(std::int32_t value) {
    return TransitionId(1 + value * TransitionCount / (RandomMax + 1));
}

void chooseTransition(TransitionState& state, RandomGenerator& random,
                      const ShowSettings& settings) {
    TransitionId& current = state.currentTransition;
    if (settings.randomize != 0) {
        // Every draw is independent of the last choice and of the others, so a group of four ids
        // comes four times as often as a group of one.
        for (int draw = 0; draw < RandomDraws; ++draw) {
            const TransitionId id = transitionForValue(random.next());
            if (transitionEnabled(id, settings)) {
                current = id;
                return;
            }
        }
        current = TransitionId::None;
        return;
    }
    std::int32_t candidate = number(current) + 1;
    if (candidate > TransitionCount || candidate < 1)
        candidate = 1;
    for (int test = 0; test < SequentialTests; ++test) {
        if (transitionEnabled(TransitionId(candidate), settings)) {
            current = TransitionId(candidate);
            return;
        }
        if (++candidate > TransitionCount)
            candidate = 1;
    }
    current = TransitionId::None;
}

void markStepStart(TransitionState& state) {
    state.stepStart = platform::tickCount();
}

void waitStepEnd(const TransitionState& state, std::uint32_t delay) {
    while (platform::tickCount() - state.stepStart <= delay) {
    }
}

} // namespace showsaver
