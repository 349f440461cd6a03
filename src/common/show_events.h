// What happens in a running show, told to whoever watches: showrender writes it out as its event
// log. Nothing watches in the player itself, where reporting costs one test of a null pointer.
#pragma once

#include <cstdint>
#include <string>

namespace showsaver {

enum class ShowEventKind { Frame, TransitionEnd, Sound, SoundStop, PasswordCheck, Close };

struct ShowEvent {
    ShowEventKind kind = ShowEventKind::Frame;
    // Frame: the picture's index, whether it failed, the transition chosen, and where the picture
    // stands in the frame. Sound: the picture whose sound it is, and whether the sound did not
    // start, `problem` saying why (valid while the watcher is called).
    std::int32_t index = 0;
    bool failed = false;
    const char* problem = nullptr;
    std::int32_t transition = 0;
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    // TransitionEnd: whether mouse movement cut the effect short.
    bool stoppedByMouse = false;
    // Sound: where the sound's data lies in the program file.
    std::uint32_t offset = 0, length = 0;
    bool midi = false;
    // PasswordCheck: whether the saver may close.
    bool allowed = false;
};

// The watcher of one run (RunContext::events); nullptr for none.
using ShowEventSink = void (*)(const ShowEvent& event);

// The event at virtual time `time` as one line of JSON, newline included: the lines of
// showrender's event log, which the web preview hands its page too.
[[nodiscard]] std::string showEventJson(const ShowEvent& event, std::uint32_t time);

inline void reportShowEvent(ShowEventSink sink, const ShowEvent& event) {
    if (sink != nullptr)
        sink(event);
}

} // namespace showsaver
