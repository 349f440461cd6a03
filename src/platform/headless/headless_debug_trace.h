// Test controls of the headless debug trace: it prints nothing, like the player's own builds, but
// keeps every text so that tests can read which failure path was taken.
#pragma once

#include <string>
#include <vector>

namespace showsaver::headless {

// Texts passed to the debug trace since the last reset, oldest first.
const std::vector<std::string>& debugTraces();

void resetDebugTrace();

} // namespace showsaver::headless
