/*
 * Keeps one list of operations for the whole program, with a switch that decides whether new ones
 * are added. Operations come in through logOperation, which drops them while logging is off.
 * Readers get a reference to the live list, not a copy, so it changes under them as operations are
 * logged or cleared.
 */
#include "platform/headless/headless_log.h"

#include <algorithm>

namespace showsaver {
namespace {

struct OperationLogState {
    std::vector<headless::Operation> entries;
    headless::Logging logging = headless::Logging::On;
};

OperationLogState& logState() {
    static OperationLogState state;
    return state;
}

// Kept apart from OperationLogState because resetOperationLog replaces that whole object and then
// reads the logging choice from here.
headless::Logging& startLogging() {
    static headless::Logging logging = headless::Logging::On;
    return logging;
}

} // namespace

const std::vector<headless::Operation>& headless::operationLog() {
    return logState().entries;
}
void headless::clearOperationLog() {
    logState().entries.clear();
}
void headless::setLogging(Logging logging) {
    logState().logging = logging;
}
void headless::setStartLogging(Logging logging) {
    startLogging() = logging;
}
bool headless::operationsLogged() {
    return logState().logging == Logging::On;
}

std::size_t headless::countOperations(OperationKind kind) {
    const auto& entries = logState().entries;
    return std::size_t(std::count_if(entries.begin(), entries.end(),
                                     [kind](const Operation& op) { return op.kind == kind; }));
}

void headless::logOperation(const Operation& operation) {
    if (operationsLogged())
        logState().entries.push_back(operation);
}

void headless::resetOperationLog() {
    logState() = OperationLogState{};
    logState().logging = startLogging();
}

} // namespace showsaver
