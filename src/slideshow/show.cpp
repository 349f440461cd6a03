#include "slideshow/show.h"

#include "archive/show_archive.h"
#include "common/random.h"
#include "common/show_events.h"
#include "display/display.h"
#include "picture/picture.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "settings/setting_values.h"
#include "settings/settings_store.h"
#include "slideshow/background.h"
#include "slideshow/placement.h"
#include "slideshow/run_context.h"
#include "slideshow/sequencing.h"
#include "sound/sound_player.h"
#include "transitions/transition_choice.h"
#include "transitions/transition_engine.h"

#include <optional>

namespace showsaver {

namespace {

// Stops the sound that plays, and says so to whoever watches.
void stopSound(RunContext& run) {
    const bool wasPlaying = run.sound.isPlaying();
    run.sound.stop();
    if (wasPlaying)
        reportShowEvent(run.events, {ShowEventKind::SoundStop});
}

void playSound(RunContext& run, platform::WindowHandle window, const SoundRef& sound) {
    run.sound.play(window, run.archive.modulePath(), sound);
    ShowEvent e{ShowEventKind::Sound};
    e.index = run.slideshow.currentSoundEntry;
    e.failed = !run.sound.failure().empty();
    e.problem = run.sound.failure().c_str();
    e.offset = sound.offset;
    e.length = sound.length;
    e.midi = sound.midi;
    reportShowEvent(run.events, e);
}

// Decodes picture `index` into the current picture; with no pictures there is nothing to read
// and the picture counts as failed. A picture larger than twice the target may arrive already
// halved, as Fit would halve it: it is fitted next in any case.
void loadPicture(RunContext& run, std::int32_t index, FitTarget fit) {
    if (run.archive.pictureCount() == 0) {
        run.picture.clear();
        run.picture.loaded = 1;
        run.picture.failed = 1;
        return;
    }
    const PictureKind kind = run.archive.seekPicture(index);
    run.picture.load(kind, run.archive.stream(), fit);
}

// A file without a show (a bare player, half a download) says so on the screen rather than
// staying black: one line, centred on black. It is composed off-screen and copied whole, so that
// drawing it again on a later tick does not flicker.
void showNoShowNotice(platform::WindowHandle window, platform::CanvasHandle screen) {
    const platform::Rect client = platform::clientRect(window);
    const platform::OffscreenFrame frame(screen, client.size());
    const platform::SolidBrush black(platform::colourRef(0, 0, 0));
    platform::fillRect(frame.canvas(), client, black.get());
    platform::drawTextLine(frame.canvas(), client, NoShowNotice,
                           platform::colourRef(255, 255, 255));
    platform::copyRect(screen, client, frame.canvas(), {0, 0});
    platform::present(screen);
}

} // namespace

void computeTargetSize(RunContext& run) {
    SlideshowState& s = run.slideshow;
    const std::int32_t w = s.clientWidth, h = s.clientHeight;
    switch (run.settings.live.size) {
    case SizeLarge:
        s.targetWidth = (3 * w) / 4;
        s.targetHeight = (3 * h) / 4;
        break;
    case SizeMedium:
        s.targetWidth = w / 2;
        s.targetHeight = h / 2;
        break;
    case SizeSmall:
        s.targetWidth = (3 * w) / 8;
        s.targetHeight = (3 * h) / 8;
        break;
    default:
        // Full screen, and any value outside the choices (an edited registry, an old preset):
        // left at the last target, which starts at 0 x 0, such a size would show no picture.
        s.targetWidth = w;
        s.targetHeight = h;
        break;
    }
}

void showNextPicture(RunContext& run, platform::WindowHandle window,
                     platform::CanvasHandle screen) {
    SlideshowState& s = run.slideshow;
    if (!run.archive.holdsShow()) {
        showNoShowNotice(window, screen);
        s.firstFrame = false;
        return;
    }
    const ShowSettings& settings = run.settings.live;
    const ShowTrailer& trailer = run.archive.trailer();

    const platform::Rect client = platform::clientRect(window);
    s.clientWidth = client.width;
    s.clientHeight = client.height;
    computeTargetSize(run);
    s.blockWidth = s.clientWidth / 50;
    s.blockHeight = s.clientHeight / 50;

    loadPicture(run, s.currentIndex, FitTarget{s.targetWidth, s.targetHeight});
    const bool composed = !run.picture.failed;

    // The frame is composed completely off-screen before any of it reaches the screen.
    std::optional<platform::OffscreenFrame> frame;
    std::optional<platform::PaletteSelection> screenPalette, framePalette;
    platform::CanvasHandle frameCanvas = screen;
    if (composed) {
        // Whether to fit goes by the decoded full size, which the source size records even when
        // the picture arrived halved.
        if (s.targetWidth < run.picture.sourceWidth || s.targetHeight < run.picture.sourceHeight ||
            !trailer.noEnlarge())
            run.picture.resample(s.targetWidth, s.targetHeight);
        run.picture.buildHeader();
        frame.emplace(screen, platform::Size{s.clientWidth, s.clientHeight});
        frameCanvas = frame->canvas();
        if (run.display.paletteMode) {
            // The window's own canvas takes the palette as a foreground palette: the saver's
            // window is the foreground window, and only so do its colours reach the system
            // palette.
            screenPalette.emplace(screen, run.display.palette, platform::PaletteRole::Foreground);
            framePalette.emplace(frameCanvas, run.display.palette);
            platform::realizePalette(frameCanvas);
            platform::realizePalette(screen);
        }
        fillBackground(window, frameCanvas, run.picture, run.random, settings.mode,
                       settings.background, 0);
        placePicture(run, run.picture, settings);
        drawPicture(run.display, run.picture, frameCanvas, s.pictureX, s.pictureY);
    }

    chooseTransition(run.transition, run.random, settings);
    ShowEvent shown{ShowEventKind::Frame};
    shown.index = s.currentIndex;
    shown.failed = run.picture.failed != 0;
    shown.transition = static_cast<std::int32_t>(run.transition.currentTransition);
    shown.x = s.pictureX;
    shown.y = s.pictureY;
    shown.width = run.picture.failed ? 0 : run.picture.width;
    shown.height = run.picture.failed ? 0 : run.picture.height;
    reportShowEvent(run.events, shown);

    if (settings.mute == 0 && (s.firstFrame || trailer.singleSoundFlag == 0)) {
        const std::int32_t entry = trailer.singleSoundFlag != 0 ? 0 : s.currentIndex;
        s.currentSound =
            run.archive.pictureCount() > 0 ? run.archive.locateSound(entry) : SoundRef{};
        s.currentSoundEntry = entry;
        if (s.currentSound.present()) {
            stopSound(run);
            playSound(run, window, s.currentSound);
        }
    }

    TransitionRequest request;
    request.window = window;
    request.screen = screen;
    request.frame = frameCanvas;
    request.client = {s.clientWidth, s.clientHeight};
    request.picture = {s.pictureX, s.pictureY, run.picture.width, run.picture.height};
    request.mode = settings.mode;
    request.id = run.transition.currentTransition;
    request.preview = run.preview;
    request.firstFrame = s.firstFrame ? FirstFrame::Yes : FirstFrame::No;
    const TransitionOutcome outcome = runTransition(run.transition, run.random, request);
    ShowEvent ended{ShowEventKind::TransitionEnd};
    ended.stoppedByMouse = outcome == TransitionOutcome::StoppedByMouse;
    reportShowEvent(run.events, ended);

    framePalette.reset();
    frame.reset();
    advanceIndex(s, run.archive.pictureCount(), settings);
    screenPalette.reset();
    s.firstFrame = false;
}

void onShowTimer(RunContext& run, platform::WindowHandle window, std::uintptr_t timerId) {
    SlideshowState& s = run.slideshow;
    const ShowTrailer& trailer = run.archive.trailer();
    if (trailer.singleSoundFlag != 0 && s.currentSound.present() && !run.sound.isPlaying())
        playSound(run, window, s.currentSound);
    if (timerId != ShowTimerId)
        return;
    s.secondsShown += 1;
    if (s.secondsShown > run.settings.live.delay) {
        s.secondsShown = 1;
    } else if (!s.waitingForSound) {
        return;
    } else {
        s.secondsShown = 1;
    }
    if (trailer.waitForSoundFlag != 0 && run.sound.isPlaying()) {
        s.waitingForSound = true;
        return;
    }
    s.waitingForSound = false;
    const platform::WindowCanvas screen(window);
    showNextPicture(run, window, screen.get());
}

bool onIdle(RunContext& run, platform::WindowHandle window) {
    SlideshowState& s = run.slideshow;
    if (s.firstFrame) {
        const platform::WindowCanvas screen(window);
        showNextPicture(run, window, screen.get());
    }
    if (run.settings.live.mode == ModeFloating && run.preview == Preview::No &&
        run.archive.holdsShow()) {
        floatIdle(run, window, run.picture, s.clientWidth, s.clientHeight);
        return true;
    }
    return false;
}

void onIdleEnd(RunContext& run, platform::WindowHandle window) {
    drawUndrawnSteps(run, window, run.picture);
}

void startSlideshow(RunContext& run, platform::WindowHandle window, Preview preview) {
    run.preview = preview;
    run.random.seed(platform::timeOfDayMilliseconds());
    setupDisplay(run.display);
    run.archive.open();
    loadSettings(run.settings, run.archive);
    run.archive.readTables();
    chooseFirstPicture(run.slideshow, run.random, run.archive.pictureCount(), run.settings.live);
    run.transition.stepDelay = StandardStepDelay;
    run.slideshow.firstFrame = true;
    platform::setTimer(window, ShowTimerId, ShowTimerPeriodMs);
    onShowTimer(run, window, ShowTimerId);
}

void stopSlideshow(RunContext& run, platform::WindowHandle window) {
    platform::killTimer(window, ShowTimerId);
    stopSound(run);
    run.picture.clear();
    releaseSparePixelBlocks();
    run.archive.close();
    // The palette is made in every depth class, so it is deleted in every one; deleting it in
    // palette mode only would leave one palette behind each run on deeper displays.
    releaseDisplayPalette(run.display);
}

} // namespace showsaver
