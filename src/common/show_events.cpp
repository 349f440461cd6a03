/*
 * Holds one sink pointer for the program; installing another replaces it, null drops events.
 */
#include "common/show_events.h"

namespace showsaver {

namespace {
ShowEventSink currentSink = nullptr;
}

void setShowEventSink(ShowEventSink sink) {
    currentSink = sink;
}

void reportShowEvent(const ShowEvent& event) {
    if (currentSink != nullptr)
        currentSink(event);
}

} // namespace showsaver
