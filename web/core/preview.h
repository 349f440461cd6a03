// The page's preview: one show played as the saver on the headless backend, exactly as showrender
// plays it, on a thread of its own that runs only as far in virtual time as the page has asked.
//
// The page asks for the screen at a virtual time T (request); the show thread lets the run go on
// until the clock is about to move past T, takes the screen there (what showrender's shot at T
// holds) into the frame buffer as RGBA, bumps the frame serial and waits for the next request.
// The worker's own thread never blocks on the run: it waits for the serial to change with
// Atomics.waitAsync, so the calls the show thread hands to it (file reads) are served. Times asked
// for must grow; to go back, start the run again. After the run has ended (a key closed the saver),
// every request gets the last screen.
//
// The headless backend is one simulated machine per process, so one preview runs at a time.
#pragma once

#include "platform/headless/headless_window.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace showsaver::web {

struct PreviewSetup {
    std::string showPath;
    int width = 1024;
    int height = 768;
    int depth = 32;
};

class Preview {
  public:
    Preview() = default;
    ~Preview();
    Preview(const Preview&) = delete;
    Preview& operator=(const Preview&) = delete;

    // Starts the show; false while a run is still going (end it and wait for idle first), or
    // when another preview is running in the process.
    bool start(const PreviewSetup& setup);
    // Asks the run to end, without waiting: the worker's thread must stay free for the calls the
    // show thread hands to it while it winds down.
    void end();
    // No run is going (the last one has wound down).
    bool idle();
    // Bumped when a run has wound down (the address the page waits on before it starts another).
    std::int32_t* endSerial() { return &endSerial_; }

    void request(std::uint32_t time);
    // Input over the preview, arriving when the show's clock next moves (a run waiting for its
    // next timer has already been given that time).
    void input(headless::InputKind kind, std::int32_t dx, std::int32_t dy);

    // Bumped after each frame is in the buffer (the address the page waits on).
    std::int32_t* frameSerial() { return &serial_; }
    std::uint32_t frameTime() const { return frameTime_; }
    const std::uint8_t* frame() const { return reinterpret_cast<const std::uint8_t*>(frame_.data()); }
    std::size_t frameBytes() const { return frame_.size() * 4; }
    bool ended() const { return ended_; }
    // The events since the last call, one JSON object a line (showrender's events.jsonl format).
    std::string takeEvents();

    // Called on the show thread.
    // The clock is about to move from `from` to `to`.
    void observe(std::uint32_t from, std::uint32_t to);
    void record(const std::string& line);

  private:
    void run(PreviewSetup setup);
    void capture(std::uint32_t time);

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<std::uint32_t> target_;
    std::deque<headless::ScriptedInput> inputs_;
    bool stopping_ = false;
    bool ended_ = false;
    std::string events_;

    bool finished_ = false;
    alignas(4) std::int32_t serial_ = 0;
    alignas(4) std::int32_t endSerial_ = 0;
    std::uint32_t frameTime_ = 0;
    // RGBA, one 32-bit word a pixel, as the canvas's ImageData lays it out.
    std::vector<std::uint32_t> frame_;
    std::int32_t frameWidth_ = 0;
};

} // namespace showsaver::web
