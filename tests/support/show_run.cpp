/*
 * Runs a whole show in the test process against the simulated platform and gathers the events it
 * reports. The constructor puts platform and preset in a known state, the helpers fill the show's
 * contents, and run() writes them out if there is no show file yet, starts the program and checks
 * its status. Events land in one list shared by the process, which a new ShowRun empties, so two
 * of them must not be alive at once. Several runs of one object add to the same list.
 */
#include "support/show_run.h"

#include "platform/headless/headless.h"
#include "platform/headless/headless_canvas.h"
#include "platform/headless/headless_registry.h"
#include "platform/headless/headless_sound.h"
#include "shell/entry.h"
#include "slideshow/run_context.h"
#include "toolkit/headless_run.h"

#include <gtest/gtest.h>

#include <cstring>

namespace showsaver::test {

namespace {

// record() is a free function with no object to reach, so it finds the list through this pointer.
// It is null outside the life of a ShowRun, and an event arriving then is dropped.
std::vector<TimedEvent>* recording = nullptr;

void record(const ShowEvent& e) {
    if (recording != nullptr)
        recording->push_back({headless::now(), e});
}

std::vector<TimedEvent>& allEvents() {
    static std::vector<TimedEvent> events;
    return events;
}

} // namespace

ShowRun::ShowRun() {
    headless::reset();
    headless::setScreen({200, 150}, 32);
    headless::setCursorPosition({100, 75});
    headless::setSequenceDuration(3000);
    allEvents().clear();
    recording = &allEvents();
    std::strcpy(contents_.trailer.showName.data(), "Run show");
    // Settings a test changes one at a time: a picture every 2 s, plain copies, in order.
    contents_.preset.delay = 2;
    contents_.preset.mode = 2;
}

ShowRun::~ShowRun() {
    recording = nullptr;
    headless::reset();
}

std::string ShowRun::wavFile(std::uint32_t milliseconds) {
    const std::string path = dir.file("sound-" + std::to_string(milliseconds) + ".wav");
    // 8000 bytes a second is 8 a millisecond: 500 ms asks for 4000 bytes.
    writeFile(path, tinyWav(std::size_t(milliseconds) * 8));
    return path;
}

std::string ShowRun::midiFile(std::uint32_t milliseconds) {
    const std::string path = dir.file("tune-" + std::to_string(milliseconds) + ".mid");
    writeFile(path, midiLasting(milliseconds));
    return path;
}

void ShowRun::makeShow(int pictures, const std::vector<std::string>& sounds, bool brokenSecond) {
    contents_.pictures.clear();
    for (int i = 0; i < pictures; ++i) {
        const std::string path = dir.file("picture-" + std::to_string(i) + ".png");
        // The colour follows from the index, so pixels can tell pictures apart: index 2 gets 110,
        // 140, 90. The casts wrap from index 6, where 270 becomes 14.
        std::vector<std::uint8_t> bytes =
            encodePng(solidPng(40, 30, std::uint8_t(40 * i + 30), std::uint8_t(200 - 30 * i), 90));
        if (brokenSecond && i == 1)
            bytes.resize(bytes.size() / 2);
        writeFile(path, bytes);
        ShowPicture picture{path, PictureKind::Png, std::nullopt};
        if (std::size_t(i) < sounds.size() && !sounds[std::size_t(i)].empty())
            picture.sound =
                ShowSound{sounds[std::size_t(i)], sounds[std::size_t(i)].ends_with(".mid")};
        contents_.pictures.push_back(picture);
    }
}

void ShowRun::writeShow() {
    showPath = dir.file("show.scr");
    writeShowFile(showPath, contents_);
    headless::setModulePath(showPath);
}

void ShowRun::setting(const char* name, std::int32_t value) {
    headless::putRegistryDword("Software\\Screen Savers\\Run show", name, value);
}

void ShowRun::systemOption(const char* name, std::int32_t value) {
    headless::putRegistryDword("Software\\Microsoft\\Windows\\CurrentVersion\\Screen Savers", name,
                               value);
}

void ShowRun::run(const std::string& commandSwitch, std::uint32_t endMs) {
    // Contents changed after the first run reach the file through writeShow(), not from here.
    if (showPath.empty())
        writeShow();
    headless::setCommandLine("\"" + showPath + "\" " + commandSwitch);
    headless::setRunEnd(endMs);
    RunContext context; // a fresh run, as a program start has
    context.events = record;
    followVirtualTimeWithSound(context.sound);
    EXPECT_EQ(runShowsaver(context), 0);
    // Following uses context.sound, so it must stop before `context` goes; a failed EXPECT, unlike
    // an ASSERT, still gets here.
    stopFollowingVirtualTime();
}

const std::vector<TimedEvent>& ShowRun::events() const {
    return allEvents();
}

std::vector<TimedEvent> ShowRun::eventsOf(ShowEventKind kind) const {
    std::vector<TimedEvent> out;
    for (const TimedEvent& e : allEvents())
        if (e.event.kind == kind)
            out.push_back(e);
    return out;
}

} // namespace showsaver::test
