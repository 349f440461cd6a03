/*
 * Collects debug texts as owned copies in one list, in order of arrival, until a reset empties it.
 */
#include "platform/headless/headless_debug_trace.h"
#include "platform/debug_trace.h"

namespace showsaver {
namespace {

std::vector<std::string>& traces() {
    static std::vector<std::string> texts;
    return texts;
}

} // namespace

void platform::debugTrace(std::string_view text) {
    traces().emplace_back(text);
}

// Refers to the live list, so later traces show up in it.
const std::vector<std::string>& headless::debugTraces() {
    return traces();
}

void headless::resetDebugTrace() {
    traces().clear();
}

} // namespace showsaver
