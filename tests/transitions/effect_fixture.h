// A screen and a composed frame on the headless backend, each pixel coded with its place so that
// any misplaced copy shows, and helpers that read the operation log of an effect.
#pragma once

#include "picture/picture.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_canvas.h"
#include "platform/headless/headless_log.h"
#include "transitions/transition_engine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace showsaver::test {

inline constexpr platform::WindowHandle SaverWindow = 42;

// The old screen and the new frame differ in every pixel, and each names its coordinates.
inline headless::Rgb oldPixel(std::int32_t x, std::int32_t y) {
    return 0x800000u | std::uint32_t(x) << 11 | std::uint32_t(y);
}
inline headless::Rgb newPixel(std::int32_t x, std::int32_t y) {
    return std::uint32_t(x) << 11 | std::uint32_t(y);
}

inline void paint(platform::CanvasHandle canvas,
                  headless::Rgb (*colour)(std::int32_t, std::int32_t)) {
    const platform::Size size = headless::canvasSize(canvas);
    for (std::int32_t y = 0; y < size.height; ++y)
        for (std::int32_t x = 0; x < size.width; ++x)
            headless::setPixel(canvas, {x, y}, colour(x, y));
}

inline std::vector<headless::Rgb> picture(platform::Size size,
                                          headless::Rgb (*colour)(std::int32_t, std::int32_t)) {
    std::vector<headless::Rgb> pixels;
    for (std::int32_t y = 0; y < size.height; ++y)
        for (std::int32_t x = 0; x < size.width; ++x)
            pixels.push_back(colour(x, y));
    return pixels;
}

class EffectFixture {
  public:
    // Starts the backend afresh with a screen showing the old picture and the new frame, and the
    // step delay the show start sets.
    void prepare(platform::Size size) {
        screen_.reset();
        frame_.reset();
        headless::reset();
        pacing = TransitionState{};
        pacing.stepDelay = StandardStepDelay;
        size_ = size;
        screen_ = std::make_unique<headless::ScopedCanvas>(size);
        frame_ = std::make_unique<headless::ScopedCanvas>(size);
        paint(*screen_, oldPixel);
        paint(*frame_, newPixel);
    }

    TransitionOutcome run(TransitionId id, FirstFrame firstFrame,
                          std::int32_t mode = ModeTransition, Preview preview = Preview::No) {
        return runTransition(pacing, random, request(id, firstFrame, mode, preview, frame()));
    }

    // The request the show would make for this fixture's screen, picture and `frame`.
    TransitionRequest request(TransitionId id, FirstFrame firstFrame, std::int32_t mode,
                              Preview preview, platform::CanvasHandle frame) const {
        TransitionRequest r;
        r.window = SaverWindow;
        r.screen = screen();
        r.frame = frame;
        r.client = size_;
        r.picture = {pictureX, pictureY, picture_.width, picture_.height};
        r.mode = mode;
        r.id = id;
        r.preview = preview;
        r.firstFrame = firstFrame;
        return r;
    }

    platform::CanvasHandle screen() const { return *screen_; }
    platform::CanvasHandle frame() const { return *frame_; }
    platform::Size size() const { return size_; }
    std::vector<headless::Rgb> screenPixels() const { return headless::snapshot(screen()); }
    std::vector<headless::Rgb> newFrame() const { return test::picture(size_, newPixel); }
    std::vector<headless::Rgb> oldScreen() const { return test::picture(size_, oldPixel); }

    TransitionState pacing;
    RandomGenerator random; // the show's generator, as the effects draw from it
    Picture picture_;
    std::int32_t pictureX = 0;
    std::int32_t pictureY = 0;

  private:
    platform::Size size_;
    std::unique_ptr<headless::ScopedCanvas> screen_;
    std::unique_ptr<headless::ScopedCanvas> frame_;
};

inline std::vector<headless::Operation> operationsOf(headless::OperationKind kind) {
    std::vector<headless::Operation> found;
    for (const headless::Operation& op : headless::operationLog())
        if (op.kind == kind)
            found.push_back(op);
    return found;
}

inline std::vector<headless::Operation> copies() {
    return operationsOf(headless::OperationKind::Copy);
}

// Copies made before the first mouse test, between each two tests, and after the last.
inline std::vector<int> copiesBetweenTests() {
    std::vector<int> gaps(1, 0);
    for (const headless::Operation& op : headless::operationLog()) {
        if (op.kind == headless::OperationKind::MouseTest)
            gaps.push_back(0);
        else if (op.kind == headless::OperationKind::Copy)
            ++gaps.back();
    }
    return gaps;
}

// Distinct virtual times at which copies were made: one per step, pass or paused cell, since
// drawing itself does not move the clock.
inline std::size_t drawingTimes() {
    std::set<std::uint32_t> times;
    for (const headless::Operation& op : copies())
        times.insert(op.time);
    return times.size();
}

// Empty when everything drawn on `screen` was presented before the clock moved on (what a shot
// taken at any moment shows has been presented), before each mouse test (what the viewer may stop
// has been seen) and by the end of the log; otherwise what was left unpresented, and when.
inline std::string unpresentedDrawing(platform::CanvasHandle screen) {
    bool pending = false;
    std::uint32_t drawnAt = 0;
    for (const headless::Operation& op : headless::operationLog()) {
        if (pending && op.time != drawnAt)
            return "drawn at " + std::to_string(drawnAt) + ", time moved on to " +
                   std::to_string(op.time) + " unpresented";
        if (pending && op.kind == headless::OperationKind::MouseTest)
            return "drawn at " + std::to_string(drawnAt) + ", unpresented at a mouse test";
        const bool onScreen = op.canvas == screen;
        if (onScreen &&
            (op.kind == headless::OperationKind::Copy || op.kind == headless::OperationKind::Fill ||
             op.kind == headless::OperationKind::Rows ||
             op.kind == headless::OperationKind::Line)) {
            pending = true;
            drawnAt = op.time;
        } else if (onScreen && op.kind == headless::OperationKind::Present) {
            pending = false;
        }
    }
    return pending ? "drawn at " + std::to_string(drawnAt) + ", never presented" : "";
}

} // namespace showsaver::test
