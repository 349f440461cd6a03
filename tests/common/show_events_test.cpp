// The event log's lines: every kind of event with each of its fields, in the order the readers of
// showrender's events.jsonl and the web preview's page take them.
#include "common/show_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace showsaver {
namespace {

TEST(ShowEvents, EachKindIsOneLineOfJsonWithItsOwnFields) {
    ShowEvent frame;
    frame.kind = ShowEventKind::Frame;
    frame.index = 3;
    frame.failed = true;
    frame.transition = 12;
    frame.x = -4;
    frame.y = 5;
    frame.width = 640;
    frame.height = 480;
    ShowEvent end;
    end.kind = ShowEventKind::TransitionEnd;
    end.stoppedByMouse = true;
    ShowEvent sound;
    sound.kind = ShowEventKind::Sound;
    sound.offset = 4000000000u; // past a signed word
    sound.length = 77;
    sound.midi = true;
    ShowEvent stop;
    stop.kind = ShowEventKind::SoundStop;
    ShowEvent check;
    check.kind = ShowEventKind::PasswordCheck;
    ShowEvent close;
    close.kind = ShowEventKind::Close;
    struct Case {
        ShowEvent event;
        std::uint32_t time;
        std::string line;
    };
    const std::vector<Case> cases = {
        {frame, 0,
         R"({"t":0,"event":"frame","index":3,"failed":true,"transition":12,"x":-4,"y":5,)"
         R"("width":640,"height":480})"
         "\n"},
        {end, 10,
         R"({"t":10,"event":"transitionEnd","stoppedByMouse":true})"
         "\n"},
        {sound, 4294967295u,
         R"({"t":4294967295,"event":"sound","offset":4000000000,"length":77,"midi":true})"
         "\n"},
        {stop, 1,
         R"({"t":1,"event":"soundStop"})"
         "\n"},
        {check, 2,
         R"({"t":2,"event":"passwordCheck","allowed":false})"
         "\n"},
        {close, 3,
         R"({"t":3,"event":"close"})"
         "\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(showEventJson(c.event, c.time), c.line);
}

} // namespace
} // namespace showsaver
