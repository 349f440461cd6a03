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
#include "slideshow/sequencing.h"
#include "sound/sound_player.h"
#include "transitions/transition_choice.h"
#include "transitions/transition_engine.h"

#include <optional>

namespace showsaver {

namespace {

// Whether the show runs as a preview inside a host window, as its start was told.
Preview previewRun = Preview::No;

// Stops the sound that plays, and says so to whoever watches.
void stopSound() {
    const bool wasPlaying = soundPlayer().isPlaying();
    soundPlayer().stop();
    if (wasPlaying)
        reportShowEvent({ShowEventKind::SoundStop});
}

void playSound(platform::WindowHandle window, const SoundRef& sound) {
    soundPlayer().play(window, showArchive.modulePath(), sound);
    ShowEvent e{ShowEventKind::Sound};
    e.offset = sound.offset;
    e.length = sound.length;
    e.midi = sound.midi;
    reportShowEvent(e);
}

// Decodes picture `index` into the current picture; with no pictures there is nothing to read
// and the picture counts as failed. A picture larger than twice the target may arrive already
// halved, as Fit would halve it: it is fitted next in any case.
void loadPicture(std::int32_t index, FitTarget fit) {
    if (showArchive.pictureCount() == 0) {
        currentPicture.clear();
        currentPicture.loaded = 1;
        currentPicture.failed = 1;
        return;
    }
    const PictureKind kind = showArchive.seekPicture(index);
    currentPicture.load(kind, showArchive.stream(), fit);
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

void computeTargetSize() {
    SlideshowState& s = slideshowState;
    const std::int32_t w = s.clientWidth, h = s.clientHeight;
    switch (showSettings.size) {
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

void showNextPicture(platform::WindowHandle window, platform::CanvasHandle screen) {
    SlideshowState& s = slideshowState;
    if (!showArchive.holdsShow()) {
        showNoShowNotice(window, screen);
        s.firstFrame = false;
        return;
    }
    const ShowSettings& settings = showSettings;
    const ShowTrailer& trailer = showArchive.trailer();

    const platform::Rect client = platform::clientRect(window);
    s.clientWidth = client.width;
    s.clientHeight = client.height;
    computeTargetSize();
    s.blockWidth = s.clientWidth / 50;
    s.blockHeight = s.clientHeight / 50;

    loadPicture(s.currentIndex, FitTarget{s.targetWidth, s.targetHeight});
    const bool composed = !currentPicture.failed;

    // The frame is composed completely off-screen before any of it reaches the screen.
    std::optional<platform::OffscreenFrame> frame;
    std::optional<platform::PaletteSelection> screenPalette, framePalette;
    platform::CanvasHandle frameCanvas = screen;
    if (composed) {
        // Whether to fit goes by the decoded full size, which the source size records even when
        // the picture arrived halved.
        if (s.targetWidth < currentPicture.sourceWidth ||
            s.targetHeight < currentPicture.sourceHeight || !trailer.noEnlarge())
            currentPicture.resample(s.targetWidth, s.targetHeight);
        currentPicture.buildHeader();
        frame.emplace(screen, platform::Size{s.clientWidth, s.clientHeight});
        frameCanvas = frame->canvas();
        if (displayState.paletteMode) {
            // The window's own canvas takes the palette as a foreground palette: the saver's
            // window is the foreground window, and only so do its colours reach the system
            // palette.
            screenPalette.emplace(screen, displayState.palette, platform::PaletteRole::Foreground);
            framePalette.emplace(frameCanvas, displayState.palette);
            platform::realizePalette(frameCanvas);
            platform::realizePalette(screen);
        }
        fillBackground(window, frameCanvas, currentPicture, settings.mode, settings.background, 0);
        placePicture(currentPicture, settings);
        drawPicture(currentPicture, frameCanvas, s.pictureX, s.pictureY);
    }

    chooseTransition(settings);
    ShowEvent shown{ShowEventKind::Frame};
    shown.index = s.currentIndex;
    shown.failed = currentPicture.failed != 0;
    shown.transition = static_cast<std::int32_t>(transitionState.currentTransition);
    shown.x = s.pictureX;
    shown.y = s.pictureY;
    shown.width = currentPicture.failed ? 0 : currentPicture.width;
    shown.height = currentPicture.failed ? 0 : currentPicture.height;
    reportShowEvent(shown);

    if (settings.mute == 0 && (s.firstFrame || trailer.singleSoundFlag == 0)) {
        const std::int32_t entry = trailer.singleSoundFlag != 0 ? 0 : s.currentIndex;
        s.currentSound =
            showArchive.pictureCount() > 0 ? showArchive.locateSound(entry) : SoundRef{};
        if (s.currentSound.present()) {
            stopSound();
            playSound(window, s.currentSound);
        }
    }

    const TransitionOutcome outcome = runTransition(
        window, screen, frameCanvas, currentPicture, s.pictureX, s.pictureY, s.clientWidth,
        s.clientHeight, settings.mode, transitionState.currentTransition, previewRun,
        s.firstFrame ? FirstFrame::Yes : FirstFrame::No);
    ShowEvent ended{ShowEventKind::TransitionEnd};
    ended.stoppedByMouse = outcome == TransitionOutcome::StoppedByMouse;
    reportShowEvent(ended);

    framePalette.reset();
    frame.reset();
    advanceIndex(showArchive.pictureCount(), settings);
    screenPalette.reset();
    s.firstFrame = false;
}

void onShowTimer(platform::WindowHandle window, std::uintptr_t timerId) {
    SlideshowState& s = slideshowState;
    const ShowTrailer& trailer = showArchive.trailer();
    if (trailer.singleSoundFlag != 0 && s.currentSound.present() && !soundPlayer().isPlaying())
        playSound(window, s.currentSound);
    if (timerId != ShowTimerId)
        return;
    s.secondsShown += 1;
    if (s.secondsShown > showSettings.delay) {
        s.secondsShown = 1;
    } else if (!s.waitingForSound) {
        return;
    } else {
        s.secondsShown = 1;
    }
    if (trailer.waitForSoundFlag != 0 && soundPlayer().isPlaying()) {
        s.waitingForSound = true;
        return;
    }
    s.waitingForSound = false;
    const platform::WindowCanvas screen(window);
    showNextPicture(window, screen.get());
}

bool onIdle(platform::WindowHandle window) {
    SlideshowState& s = slideshowState;
    if (s.firstFrame) {
        const platform::WindowCanvas screen(window);
        showNextPicture(window, screen.get());
    }
    if (showSettings.mode == ModeFloating && previewRun == Preview::No &&
        showArchive.holdsShow()) {
        const platform::WindowCanvas screen(window);
        floatStep(window, screen.get(), currentPicture, s.clientWidth, s.clientHeight);
        return true;
    }
    return false;
}

void startSlideshow(platform::WindowHandle window, Preview preview) {
    previewRun = preview;
    seedRandom(platform::timeOfDayMilliseconds());
    setupDisplay();
    showArchive.open();
    loadSettings();
    showArchive.readTables();
    chooseFirstPicture(showArchive.pictureCount(), showSettings);
    transitionState.stepDelay = StandardStepDelay;
    slideshowState.firstFrame = true;
    platform::setTimer(window, ShowTimerId, ShowTimerPeriodMs);
    onShowTimer(window, ShowTimerId);
}

void stopSlideshow(platform::WindowHandle window) {
    platform::killTimer(window, ShowTimerId);
    stopSound();
    currentPicture.clear();
    releaseSparePixelBlocks();
    showArchive.close();
    // The palette is made in every depth class, so it is deleted in every one; deleting it in
    // palette mode only would leave one palette behind each run on deeper displays.
    releaseDisplayPalette();
}

} // namespace showsaver
