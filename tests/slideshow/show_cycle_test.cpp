// When pictures change and sounds play in a running show, on whole runs of small shows with
// plain copies (the slide show mode), so that virtual time is the timer's alone.
#include "platform/headless/headless.h"
#include "platform/headless/headless_canvas.h"
#include "platform/headless/headless_log.h"
#include "platform/headless/headless_sound.h"
#include "platform/headless/headless_window.h"
#include "platform/software/software_canvas.h"
#include "settings/settings_store.h"
#include "slideshow/run_context.h"
#include "slideshow/sequencing.h"
#include "slideshow/show.h"
#include "sound/sound_player.h"
#include "support/show_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace showsaver {
namespace {

using test::ShowRun;
using test::TimedEvent;

std::vector<std::uint32_t> frameTimes(const ShowRun& run) {
    std::vector<std::uint32_t> times;
    for (const TimedEvent& e : run.eventsOf(ShowEventKind::Frame))
        times.push_back(e.time);
    return times;
}

// Frame k is expected at `expected[k]` seconds after the start, give or take the few virtual ms
// that window creation and copies take.
void expectFramesAt(const ShowRun& run, const std::vector<std::uint32_t>& expectedSeconds) {
    const std::vector<std::uint32_t> times = frameTimes(run);
    ASSERT_EQ(times.size(), expectedSeconds.size());
    for (std::size_t k = 0; k < times.size(); ++k) {
        EXPECT_GE(times[k], expectedSeconds[k] * 1000) << "frame " << k;
        EXPECT_LT(times[k], expectedSeconds[k] * 1000 + 100) << "frame " << k;
    }
}

TEST(ShowCycle, DelayCountsTicksFromTheStart) {
    struct Case {
        std::int32_t delay;
        std::uint32_t runMs;
        std::vector<std::uint32_t> frames; // seconds
    };
    const Case cases[] = {
        {10, 25000, {0, 10, 20}}, {3, 7500, {0, 3, 6}},  {1, 3500, {0, 1, 2, 3}},
        {0, 3500, {0, 1, 2, 3}},  {-5, 2500, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        ShowRun run;
        run.makeShow(3);
        run.setting("delay", c.delay);
        run.run("/s", c.runMs);
        SCOPED_TRACE(c.delay);
        expectFramesAt(run, c.frames);
        const auto frames = run.eventsOf(ShowEventKind::Frame);
        for (std::size_t k = 0; k < frames.size(); ++k)
            EXPECT_EQ(frames[k].event.index, std::int32_t(k % 3));
    }
}

// The show start seeds the run's generator from the milliseconds of the time of day: the random
// order of a run is the one that seed gives, and another time of day gives another order.
TEST(ShowCycle, TheRandomOrderComesFromTheTimeOfDay) {
    constexpr std::int32_t Pictures = 12;
    std::vector<std::vector<std::int32_t>> orders;
    for (const std::uint32_t timeOfDay : {123u, 457u}) {
        ShowRun run;
        run.makeShow(Pictures);
        run.setting("order", 2);
        headless::setTimeOfDayMilliseconds(timeOfDay);
        run.run("/s", 11000); // frames at 0, 2, ..., 10 s
        std::vector<std::int32_t> shown;
        for (const TimedEvent& e : run.eventsOf(ShowEventKind::Frame))
            shown.push_back(e.event.index);

        RandomGenerator random;
        random.seed(timeOfDay);
        SlideshowState order;
        ShowSettings settings;
        settings.order = 2;
        chooseFirstPicture(order, random, Pictures, settings);
        std::vector<std::int32_t> expected;
        for (std::size_t k = 0; k < shown.size(); ++k) {
            expected.push_back(order.currentIndex);
            advanceIndex(order, Pictures, settings);
        }
        ASSERT_EQ(shown.size(), 6u) << timeOfDay;
        EXPECT_EQ(shown, expected) << timeOfDay;
        orders.push_back(shown);
    }
    EXPECT_NE(orders[0], orders[1]);
}

TEST(ShowCycle, AChangeWaitsForTheSoundWhereTheShowAsks) {
    ShowRun run;
    run.makeShow(2, {run.wavFile(12000), ""});
    run.contents().trailer.waitForSoundFlag = 1;
    run.setting("delay", 5);
    run.run("/s", 20000);
    const std::vector<std::uint32_t> times = frameTimes(run);
    ASSERT_GE(times.size(), 2u);
    // Not after 5 ticks, but at the first tick after the 12 seconds of sound.
    EXPECT_GE(times[1], 12000u);
    EXPECT_LT(times[1], 13100u);
    if (times.size() > 2) {
        EXPECT_GE(times[2], times[1] + 4900);
    }
}

TEST(ShowCycle, TheSingleSoundStartsWithTheShowAndAgainWhenItHasEnded) {
    ShowRun run;
    const std::string first = run.wavFile(1500), other = run.wavFile(700);
    run.makeShow(3, {first, other, other});
    run.contents().trailer.singleSoundFlag = 1;
    run.setting("delay", 4);
    run.run("/s", 6500);
    const auto sounds = run.eventsOf(ShowEventKind::Sound);
    ASSERT_GE(sounds.size(), 3u);
    for (const TimedEvent& s : sounds)
        EXPECT_EQ(s.event.length, sounds[0].event.length) << "only sound entry 0 is ever played";
    EXPECT_LT(sounds[0].time, 100u);
    // 1.5 s of sound: restarted at the ticks of 2 s, 4 s and 6 s.
    EXPECT_GE(sounds[1].time, 2000u);
    EXPECT_LT(sounds[1].time, 2100u);
}

// With one sound for the show, the sound is entry 0 whichever picture comes first: in reverse
// order the show starts with the last picture, in random order with the first of the shuffle.
TEST(ShowCycle, TheSingleSoundIsEntryZeroInEveryOrder) {
    std::uint32_t entryZeroLength = 0;
    {
        ShowRun run;
        run.makeShow(3, {run.wavFile(1500), run.wavFile(700), run.wavFile(300)});
        run.run("/s", 500);
        const auto sounds = run.eventsOf(ShowEventKind::Sound);
        ASSERT_EQ(sounds.size(), 1u);
        entryZeroLength = sounds[0].event.length;
    }
    for (const std::int32_t order : {1, 2}) {
        SCOPED_TRACE(order);
        ShowRun run;
        run.makeShow(3, {run.wavFile(1500), run.wavFile(700), run.wavFile(300)});
        run.contents().trailer.singleSoundFlag = 1;
        run.setting("order", order);
        run.setting("delay", 1);
        run.run("/s", 3500);
        const auto frames = run.eventsOf(ShowEventKind::Frame);
        ASSERT_GE(frames.size(), 3u);
        ASSERT_NE(frames[0].event.index, 0) << "the first picture must not be entry 0";
        const auto sounds = run.eventsOf(ShowEventKind::Sound);
        ASSERT_GE(sounds.size(), 2u);
        for (const TimedEvent& sound : sounds)
            EXPECT_EQ(sound.event.length, entryZeroLength);
    }
}

// A preview copies every frame whole, whatever effect is chosen; the same show full screen runs
// the effect (a wipe: 51 copies a frame).
TEST(ShowCycle, APreviewCopiesEveryFrameWhole) {
    for (const bool preview : {true, false}) {
        SCOPED_TRACE(preview ? "preview" : "full screen");
        ShowRun run;
        run.makeShow(2);
        run.setting("mode", ModeTransition);
        run.setting("wiper", 1);
        run.setting("delay", 1);
        const platform::WindowHandle host = headless::createHostWindow({200, 150});
        run.run(preview ? "/p " + std::to_string(host) : "/s", 2500);
        const std::size_t frames = run.count(ShowEventKind::Frame);
        ASSERT_EQ(frames, 3u);
        EXPECT_EQ(headless::countOperations(headless::OperationKind::Copy),
                  preview ? frames : 51 * frames);
    }
}

// The target size of every size value, on client sizes whose sides divide by neither 4 nor 8,
// so that (3 × W) / 4 differs from 3 × (W / 4). Any other size value is full screen.
TEST(ShowCycle, TargetSizeOfEverySizeValue) {
    struct Case {
        std::int32_t size, clientWidth, clientHeight, targetWidth, targetHeight;
    };
    const Case cases[] = {
        {0, 1023, 767, 1023, 767}, {1, 1023, 767, 767, 575},    {2, 1023, 767, 511, 383},
        {3, 1023, 767, 383, 287},  {0, 203, 117, 203, 117},     {1, 203, 117, 152, 87},
        {2, 203, 117, 101, 58},    {3, 203, 117, 76, 43},       {1, 37, 23, 27, 17},
        {2, 37, 23, 18, 11},       {3, 37, 23, 13, 8},          {4, 1023, 767, 1023, 767},
        {-1, 203, 117, 203, 117},  {INT32_MIN, 37, 23, 37, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "size " << c.size << " on " << c.clientWidth << "x" << c.clientHeight);
        RunContext run;
        SlideshowState& slideshowState = run.slideshow;
        slideshowState.clientWidth = c.clientWidth;
        slideshowState.clientHeight = c.clientHeight;
        slideshowState.targetWidth = 5;
        slideshowState.targetHeight = 6;
        run.settings.live.size = c.size;
        computeTargetSize(run);
        EXPECT_EQ(slideshowState.targetWidth, c.targetWidth);
        EXPECT_EQ(slideshowState.targetHeight, c.targetHeight);
    }
}

// "No enlarge" keeps a smaller picture at its size, but a picture larger than the target in
// either direction alone is still shrunk to fit, exactly as without the flag.
TEST(ShowCycle, NoEnlargeStillShrinksAPictureTooLargeInOneDirection) {
    const struct Size {
        const char* what;
        int width, height;
    } sizes[] = {
        {"too wide only", 300, 100},
        {"too high only", 100, 300},
        {"too large both ways", 400, 300},
        {"smaller both ways", 50, 40},
    };
    std::vector<std::vector<ShowEvent>> frames; // without the flag, then with it
    for (const bool noEnlarge : {false, true}) {
        ShowRun run; // a screen of 200 x 150, the target at full size
        run.contents().pictures.clear();
        for (const Size& size : sizes) {
            const std::string path = run.dir.file(std::string(size.what) + ".png");
            test::writeFile(path, encodePng(test::rgbGradient(size.width, size.height)));
            run.contents().pictures.push_back({path, PictureKind::Png, std::nullopt});
        }
        run.contents().trailer.pictureFlags = noEnlarge ? 1 : 0;
        run.run("/s", 7500);
        frames.emplace_back();
        for (const TimedEvent& e : run.eventsOf(ShowEventKind::Frame))
            frames.back().push_back(e.event);
        ASSERT_EQ(frames.back().size(), std::size(sizes));
    }
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        SCOPED_TRACE(sizes[i].what);
        const ShowEvent &fitted = frames[0][i], &kept = frames[1][i];
        EXPECT_LE(fitted.width, 200);
        EXPECT_LE(fitted.height, 150);
        EXPECT_TRUE(fitted.width == 200 || fitted.height == 150);
        if (sizes[i].width > 200 || sizes[i].height > 150) {
            EXPECT_EQ(kept.width, fitted.width);
            EXPECT_EQ(kept.height, fitted.height);
        } else {
            EXPECT_EQ(kept.width, sizes[i].width);
            EXPECT_EQ(kept.height, sizes[i].height);
        }
    }
}

// A size outside the choices shows the picture at full screen, not at the 0 x 0 target a run
// starts with.
TEST(ShowCycle, ASizeOutsideTheChoicesShowsThePictureFullScreen) {
    for (const std::int32_t size : {5, -1}) {
        SCOPED_TRACE(size);
        ShowRun run;
        run.makeShow(1);
        run.setting("mode", ModeSlideShow);
        run.setting("size", size);
        run.run("/s", 500);
        const auto frames = run.eventsOf(ShowEventKind::Frame);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_FALSE(frames[0].event.failed);
        // The 40 x 30 picture enlarged into the whole client area, as size 0 shows it.
        const platform::Size client = software::canvasSize(software::screen());
        EXPECT_EQ(frames[0].event.width, client.width);
        EXPECT_EQ(frames[0].event.height, client.width * 30 / 40);
    }
}

// On a palette display the show's palette goes into the saver window's canvas as a foreground
// palette, so that it reaches the system palette, and into the off-screen frame as a background
// one; the floating steps draw on the window's canvas the same way.
TEST(ShowCycle, TheWindowTakesThePaletteAsAForegroundPalette) {
    for (const std::int32_t mode : {ModeTransition, ModeFloating}) {
        SCOPED_TRACE(mode);
        ShowRun run;
        headless::setScreen({200, 150}, 8);
        run.makeShow(2);
        run.setting("mode", mode);
        run.setting("delay", 1);
        run.run("/s", 2500);
        ASSERT_GE(run.count(ShowEventKind::Frame), 2u);
        std::size_t onWindow = 0, onFrame = 0;
        std::vector<platform::CanvasHandle> windowCanvases; // taken and not yet given back
        for (const headless::Operation& op : headless::operationLog()) {
            if (op.kind == headless::OperationKind::GetWindowCanvas)
                windowCanvases.push_back(op.canvas);
            if (op.kind == headless::OperationKind::ReleaseWindowCanvas)
                std::erase(windowCanvases, op.canvas);
            // Not the selections that put the default palette back at the end.
            if (op.kind != headless::OperationKind::SelectPalette ||
                op.palette == software::defaultPalette())
                continue;
            const bool window =
                std::find(windowCanvases.begin(), windowCanvases.end(), op.canvas) !=
                windowCanvases.end();
            (window ? onWindow : onFrame) += 1;
            EXPECT_EQ(op.paletteRole, window ? platform::PaletteRole::Foreground
                                             : platform::PaletteRole::Background);
        }
        EXPECT_GE(onWindow, mode == ModeFloating ? 100u : 2u);
        EXPECT_GE(onFrame, 2u);
    }
}

// A file that holds no show says so, in one line centred on black, and closes on a key as the
// saver does.
TEST(ShowCycle, AFileWithoutAShowSaysSoAndClosesOnAKey) {
    ShowRun run;
    run.showPath = run.dir.file("bare.scr");
    test::writeFile(run.showPath, std::vector<std::uint8_t>(5000, 0x90));
    headless::setModulePath(run.showPath);
    run.input({1500, headless::InputKind::Key});
    run.run("/s", 4000);
    EXPECT_EQ(run.count(ShowEventKind::Frame), 0u);
    const auto closes = run.eventsOf(ShowEventKind::Close);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_GE(closes[0].time, 1500u);
    EXPECT_LT(closes[0].time, 1600u);

    std::vector<headless::Operation> texts;
    for (const headless::Operation& op : headless::operationLog())
        if (op.kind == headless::OperationKind::Text)
            texts.push_back(op);
    ASSERT_FALSE(texts.empty());
    const platform::Size screen = software::canvasSize(software::screen());
    for (const headless::Operation& op : texts) {
        EXPECT_EQ(op.text, NoShowNotice);
        EXPECT_EQ(op.rect, platform::Rect({0, 0}, screen));
        EXPECT_EQ(op.colour, platform::colourRef(255, 255, 255));
    }
    // The line goes onto black: the whole screen is black, as the software canvas draws no
    // letters.
    for (const software::Rgb p : software::snapshot(software::screen()))
        ASSERT_EQ(p, 0u);
}

TEST(ShowCycle, MuteStartsNoSound) {
    for (bool single : {false, true}) {
        ShowRun run;
        const std::string wav = run.wavFile(500);
        run.makeShow(2, {wav, wav});
        run.contents().trailer.singleSoundFlag = single;
        run.setting("mute", 1);
        run.run("/s", 5000);
        EXPECT_EQ(run.count(ShowEventKind::Sound), 0u) << single;
    }
}

TEST(ShowCycle, APictureWithoutSoundLetsTheLastSoundPlayOn) {
    ShowRun run;
    run.makeShow(2, {run.wavFile(8000), ""});
    run.run("/s", 3500); // pictures 0 and 1
    EXPECT_EQ(run.count(ShowEventKind::Frame), 2u);
    EXPECT_EQ(run.count(ShowEventKind::Sound), 1u);
    const auto stops = run.eventsOf(ShowEventKind::SoundStop);
    ASSERT_EQ(stops.size(), 1u); // only the show's own stop at the end
    EXPECT_GE(stops[0].time, 3500u);
}

TEST(ShowCycle, AFailedPictureIsSkippedButItsSoundStarts) {
    ShowRun run;
    run.makeShow(3, {"", run.wavFile(300), ""}, /*brokenSecond=*/true);
    run.run("/s", 4500);
    const auto frames = run.eventsOf(ShowEventKind::Frame);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_FALSE(frames[0].event.failed);
    EXPECT_TRUE(frames[1].event.failed);
    EXPECT_EQ(frames[2].event.index, 2);
    EXPECT_FALSE(frames[2].event.failed);
    const auto sounds = run.eventsOf(ShowEventKind::Sound);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_GE(sounds[0].time, 2000u);
}

TEST(ShowCycle, AMidiSoundEndsWithTheSequencersNotice) {
    ShowRun run;
    // The file says 2.5 s, so the player would give up on the notice after 4.5 s.
    run.makeShow(1, {run.midiFile(2500)});
    run.contents().trailer.waitForSoundFlag = 1;
    run.setting("delay", 1);
    run.run("/s", 6000);
    // The tune lasts 3 s (the simulated sequencer's duration): the picture waits for it.
    const std::vector<std::uint32_t> times = frameTimes(run);
    ASSERT_GE(times.size(), 2u);
    EXPECT_GE(times[1], 3000u);
    EXPECT_LT(times[1], 4100u);
}

TEST(ShowCycle, AMidiSoundWithoutANoticeEndsALittleAfterItsLength) {
    for (const bool single : {false, true}) {
        SCOPED_TRACE(single ? "single sound" : "wait for sound");
        ShowRun run;
        headless::setSequenceDuration(0xFFFFFFFF); // the notice never comes
        run.makeShow(2, {run.midiFile(1500), ""});
        run.contents().trailer.waitForSoundFlag = !single;
        run.contents().trailer.singleSoundFlag = single;
        run.setting("delay", single ? 60 : 1);
        run.run("/s", 9000);
        if (single) {
            // Started again at the first tick after 1.5 s + the grace.
            const auto sounds = run.eventsOf(ShowEventKind::Sound);
            ASSERT_GE(sounds.size(), 2u);
            EXPECT_GE(sounds[1].time, 1500 + MidiEndGraceMs);
            EXPECT_LT(sounds[1].time, 1500 + MidiEndGraceMs + 1100);
        } else {
            const std::vector<std::uint32_t> times = frameTimes(run);
            ASSERT_GE(times.size(), 2u);
            EXPECT_GE(times[1], 1500 + MidiEndGraceMs);
            EXPECT_LT(times[1], 1500 + MidiEndGraceMs + 1100);
        }
    }
}

} // namespace
} // namespace showsaver

namespace showsaver {
namespace {

// Floating: the picture drifts in idle time, leaves no trail, and stays put in a preview.
TEST(ShowCycle, FloatingMovesThePictureInIdleTimeOnly) {
    for (bool preview : {false, true}) {
        test::ShowRun run;
        run.makeShow(1);
        run.setting("mode", 3);
        run.setting("size", 3);
        run.setting("delay", 100);
        const platform::WindowHandle host = headless::createHostWindow({200, 150});
        run.run(preview ? "/p " + std::to_string(host) : "/s", 3000);
        const auto frames = run.eventsOf(ShowEventKind::Frame);
        ASSERT_EQ(frames.size(), 1u);
        const ShowEvent& f = frames[0].event;
        // Where the picture stands now: the bounding box of what is not black.
        int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, lit = 0;
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 200; ++x)
                if (headless::pixel(headless::screen(), {x, y}) != 0) {
                    ++lit;
                    left = std::min(left, x), top = std::min(top, y);
                    right = std::max(right, x), bottom = std::max(bottom, y);
                }
        EXPECT_EQ(lit, f.width * f.height) << "only the picture, no trail";
        EXPECT_EQ(right - left + 1, f.width);
        EXPECT_EQ(bottom - top + 1, f.height);
        if (preview)
            EXPECT_EQ((platform::Point{left, top}), (platform::Point{f.x, f.y}));
        else
            EXPECT_NE((platform::Point{left, top}), (platform::Point{f.x, f.y}));
    }
}

// The floating steps come one an idle quantum: a millisecond unless the run asks for a longer
// one (0 counts as 1), and the next run's reset puts the millisecond back.
TEST(ShowCycle, FloatingStepsComeOneAnIdleQuantum) {
    struct Case {
        std::optional<std::uint32_t> set;
        std::uint32_t step;
    };
    for (const Case c : {Case{10, 10}, Case{std::nullopt, 1}, Case{0, 1}}) {
        SCOPED_TRACE(c.set.value_or(999));
        test::ShowRun run;
        run.makeShow(1);
        run.setting("mode", ModeFloating);
        run.setting("delay", 100);
        if (c.set)
            headless::setIdleQuantum(*c.set);
        run.run("/s", 1000);
        std::vector<std::uint32_t> presents;
        for (const headless::Operation& op : headless::operationLog())
            if (op.kind == headless::OperationKind::Present)
                presents.push_back(op.time);
        const std::uint32_t step = c.step;
        // The first frame's presents, then one a step to the end of the run.
        ASSERT_GE(presents.size(), 1000 / step - 5);
        EXPECT_LE(presents.size(), 1000 / step + 5);
        std::size_t apart = 0;
        for (std::size_t i = 1; i < presents.size(); ++i)
            apart += presents[i] - presents[i - 1] == step ? 1 : 0;
        EXPECT_GE(apart, presents.size() - 5);
    }
}

} // namespace
} // namespace showsaver

namespace showsaver {
namespace {

// A screen of 60 frames a second on the virtual clock: the floating steps keep their millisecond
// pace, are drawn once a frame, and the place at the moment a message comes is drawn before it
// is handled, so the screen then shows just what the model that draws every step shows.
TEST(ShowCycle, FloatingStepsAreDrawnOnceAFrameAndTheLastBeforeAMessage) {
    constexpr std::uint32_t KeyAt = 2507;
    struct Outcome {
        std::vector<headless::Rgb> screen;
        std::int32_t pictureArea = 0;
        std::vector<std::uint32_t> drawnAt; // the picture's drawings on the screen while floating
        bool presentedLast = false;
    };
    const auto play = [&](std::int32_t refreshHz) {
        test::ShowRun run;
        run.makeShow(1);
        run.setting("mode", 3);
        run.setting("size", 3);
        run.setting("delay", 100);
        headless::setDisplayRefreshRate(refreshHz);
        run.input({KeyAt, headless::InputKind::Key});
        run.run("/s", 4000);
        Outcome out;
        out.screen = headless::snapshot(headless::screen());
        const TimedEvent frame = run.eventsOf(ShowEventKind::Frame).at(0);
        out.pictureArea = frame.event.width * frame.event.height;
        const auto& log = headless::operationLog();
        for (const headless::Operation& op : log)
            if (op.kind == headless::OperationKind::Rows && op.time > frame.time)
                out.drawnAt.push_back(op.time);
        const auto lastRows = std::find_if(log.rbegin(), log.rend(), [](const auto& op) {
            return op.kind == headless::OperationKind::Rows;
        });
        out.presentedLast = std::any_of(log.rbegin(), lastRows, [](const auto& op) {
            return op.kind == headless::OperationKind::Present;
        });
        return out;
    };
    const Outcome model = play(0);
    const Outcome paced = play(60);

    // Every step drawn in the model; in the paced run one drawing a frame, and one more before
    // each message (the show's timer ticks once a second, the key ends the run).
    EXPECT_GT(model.drawnAt.size(), 2000u);
    ASSERT_GE(paced.drawnAt.size(), 2u);
    const double frames = double(paced.drawnAt.back() - paced.drawnAt.front()) * 60 / 1000;
    EXPECT_GE(double(paced.drawnAt.size()), frames - 2);
    EXPECT_LE(double(paced.drawnAt.size()), frames + 2 * 3 + 2);
    // Drawings a frame apart (the virtual clock counts whole milliseconds), but where a message
    // came: the first few milliseconds of each second, and the key.
    for (std::size_t i = 1; i + 1 < paced.drawnAt.size(); ++i)
        if (paced.drawnAt[i] % 1000 >= 5) {
            EXPECT_GE(paced.drawnAt[i] - paced.drawnAt[i - 1], 16u)
                << "two drawings in one frame at " << paced.drawnAt[i];
        }
    // The last place, drawn and presented when the key came.
    EXPECT_EQ(paced.drawnAt.back(), KeyAt);
    EXPECT_TRUE(paced.presentedLast);
    EXPECT_EQ(model.drawnAt.back(), KeyAt);
    // The same picture at the same place, and no trail.
    const auto lit = std::count_if(paced.screen.begin(), paced.screen.end(),
                                   [](headless::Rgb c) { return c != 0; });
    EXPECT_EQ(lit, paced.pictureArea);
    EXPECT_TRUE(paced.screen == model.screen);
}

} // namespace
} // namespace showsaver
