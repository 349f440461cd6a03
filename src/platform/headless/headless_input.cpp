/*
 * Keeps scripted mouse movements in one list and answers peekMouseMove by comparing their times
 * with the virtual clock.
 */
#include "platform/headless/headless_input.h"

#include "platform/headless/headless.h"
#include "platform/headless/headless_log.h"

#include <algorithm>
#include <vector>

namespace showsaver {
namespace {

struct ScriptedMove {
    platform::WindowHandle window = 0;
    std::uint32_t time = 0;
};

std::vector<ScriptedMove>& scriptedMoves() {
    static std::vector<ScriptedMove> moves;
    return moves;
}

} // namespace

void headless::scriptMouseMove(platform::WindowHandle window, std::uint32_t time) {
    scriptedMoves().push_back({window, time});
}

void headless::resetInput() {
    scriptedMoves().clear();
}

// A movement for time 10 is missed at 9 and found at 10. It is not taken from the list, so asking
// again at the same time gives the same answer. The test is logged whether or not it finds one.
bool platform::peekMouseMove(WindowHandle window) {
    const std::uint32_t now = headless::now();
    const auto& moves = scriptedMoves();
    const bool found = std::any_of(moves.begin(), moves.end(), [&](const ScriptedMove& move) {
        return move.window == window && move.time <= now;
    });
    headless::Operation op;
    op.kind = headless::OperationKind::MouseTest;
    op.time = now;
    op.window = window;
    op.found = found;
    headless::logOperation(op);
    return found;
}

} // namespace showsaver
