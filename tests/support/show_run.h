// Runs whole shows on the headless backend: a show file made from small pictures, settings and
// system options in the simulated registry, scripted input, and the events the show reports.
#pragma once

#include "common/show_events.h"
#include "platform/headless/headless_window.h"
#include "support/fixtures.h"

#include <cstdint>
#include <string>
#include <vector>

namespace showsaver::test {

struct TimedEvent {
    std::uint32_t time = 0;
    ShowEvent event;
};

class ShowRun {
  public:
    ShowRun();
    ~ShowRun();
    ShowRun(const ShowRun&) = delete;
    ShowRun& operator=(const ShowRun&) = delete;

    // The show: `pictures` solid-colour PNGs of 40 x 30 (index 1 is broken when asked), each with
    // the sound given for it ("" for none), packed under the name "Run show".
    void makeShow(int pictures, const std::vector<std::string>& sounds = {},
                  bool brokenSecond = false);
    ShowContents& contents() { return contents_; }
    void writeShow();
    std::string wavFile(std::uint32_t milliseconds); // a WAV file of that length, 8000 bytes/s
    std::string midiFile(std::uint32_t milliseconds = 500); // a tune of that length

    void setting(const char* name, std::int32_t value);
    void systemOption(const char* name, std::int32_t value);
    void input(headless::ScriptedInput in) { headless::scriptInput(in); }

    // Runs the program with the switch ("/s", "/p HOST", "/x", ...) until `endMs` of virtual time.
    void run(const std::string& commandSwitch, std::uint32_t endMs);

    const std::vector<TimedEvent>& events() const;
    std::vector<TimedEvent> eventsOf(ShowEventKind kind) const;
    std::size_t count(ShowEventKind kind) const { return eventsOf(kind).size(); }

    TempDir dir;
    std::string showPath;

  private:
    ShowContents contents_;
    std::vector<std::string> pictureFiles_;
};

} // namespace showsaver::test
