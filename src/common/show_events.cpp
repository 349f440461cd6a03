/*
 * Turns one show event into a line of JSON text. Time and event name come first in each line, then
 * the fields that belong to that kind of event, and one shared ending closes the object. Just
 * numbers, true/false words and fixed names are written, so nothing needs escaping.
 */
#include "common/show_events.h"

namespace showsaver {

namespace {

const char* jsonBool(bool b) {
    return b ? "true" : "false";
}

} // namespace

std::string showEventJson(const ShowEvent& e, std::uint32_t time) {
    // A SoundStop at time 1500 has no fields of its own and gives {"t":1500,"event":"soundStop"}.
    std::string line = "{\"t\":" + std::to_string(time) + ",\"event\":";
    switch (e.kind) {
    case ShowEventKind::Frame:
        line += "\"frame\",\"index\":" + std::to_string(e.index) +
                ",\"failed\":" + jsonBool(e.failed) +
                ",\"transition\":" + std::to_string(e.transition) +
                ",\"x\":" + std::to_string(e.x) + ",\"y\":" + std::to_string(e.y) +
                ",\"width\":" + std::to_string(e.width) + ",\"height\":" + std::to_string(e.height);
        break;
    case ShowEventKind::TransitionEnd:
        // The std::string is needed: two character pointers cannot be joined with +.
        line += std::string("\"transitionEnd\",\"stoppedByMouse\":") + jsonBool(e.stoppedByMouse);
        break;
    case ShowEventKind::Sound:
        line += "\"sound\",\"offset\":" + std::to_string(e.offset) +
                ",\"length\":" + std::to_string(e.length) + ",\"midi\":" + jsonBool(e.midi);
        break;
    case ShowEventKind::SoundStop:
        line += "\"soundStop\"";
        break;
    case ShowEventKind::PasswordCheck:
        line += std::string("\"passwordCheck\",\"allowed\":") + jsonBool(e.allowed);
        break;
    case ShowEventKind::Close:
        line += "\"close\"";
        break;
    }
    return line + "}\n";
}

} // namespace showsaver
