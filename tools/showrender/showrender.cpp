#include "showrender/showrender.h"

#include "archive/show_archive.h"
#include "common/show_events.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_canvas.h"
#include "platform/headless/headless_log.h"
#include "platform/headless/headless_registry.h"
#include "platform/headless/headless_sound.h"
#include "platform/headless/headless_window.h"
#include "settings/settings_store.h"
#include "shell/entry.h"
#include "showrender/contact_sheet.h"
#include "showrender/render_inputs.h"
#include "showsaver_version.h"
#include "slideshow/run_context.h"
#include "toolkit/atomic_file.h"
#include "toolkit/headless_run.h"
#include "toolkit/option_table.h"
#include "toolkit/png_write.h"
#ifdef SHOWRENDER_VIDEO
#include "showrender/sound_track.h"
#include "showrender/video_writer.h"
#endif

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>

namespace showsaver {

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t MidiSeconds = 5;
// The General MIDI SoundFont that the Linux player plays MIDI sounds with.
constexpr const char* SoundFont = "/usr/share/sounds/sf2/default-GM.sf2";

const char* const usage =
    "usage: showrender SHOW [-o DIR] [--video OUT.mp4|OUT.mkv [--fps N]] [--size WxH]\n"
    "                  [--depth 8|15|16|24|32] [--seconds S] [--shot-at MS,MS,...]\n"
    "                  [--shot-every MS] [--time-of-day-ms N] [--registry FILE] [--input FILE]\n"
    "                  [--preview] [--png-effort fast|small]\n"
    "  -o DIR     screenshots, a contact sheet (sheet.png) and the events (events.jsonl)\n"
    "  --video    the run as a video: .mp4 is H.264 with AAC sound, .mkv lossless FFV1 with\n"
    "             PCM sound; --fps frames per virtual second (default 30)\n"
    "  --png-effort  fast (default) or small: how hard the shots' and sheet's PNGs are "
    "compressed\n";

struct Options {
    std::string show;
    std::string outDir;
    std::string video;
    int fps = 30;
    platform::Size size{1024, 768};
    int depth = 32;
    std::uint32_t seconds = 30;
    // Sorted and without duplicates, so a time named by both --shot-at and --shot-every gives one
    // shot.
    std::set<std::uint32_t> shotTimes;
    std::optional<std::uint32_t> shotEvery;
    std::uint32_t timeOfDayMs = 0;
    std::string registryFile;
    std::string inputFile;
    bool preview = false;
    PngImage::Effort pngEffort = PngImage::Effort::Fast; // of the shots and the sheet
};

// The whole text must be the number: from_chars stops at the x of 12x, which leaves p short of the
// end, and it takes no leading blank or plus sign. A minus fails for unsigned types.
template <typename T> bool parseNumber(const std::string& text, T& value) {
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && p == text.data() + text.size() && !text.empty();
}

// Every option and what it sets; each value is checked as it comes.
toolkit::OptionTable optionTable(Options& o) {
    using toolkit::OptionProblem;
    const auto text = [](std::string& field) {
        return [&field](const std::string& v) -> OptionProblem {
            field = v;
            return std::nullopt;
        };
    };
    toolkit::OptionTable table;
    table.options = {
        {"-o", true, text(o.outDir)},
        {"--video", true, text(o.video)},
        {"--fps", true,
         [&o](const std::string& v) -> OptionProblem {
             if (!parseNumber(v, o.fps) || o.fps < 1 || o.fps > 120)
                 return "--fps " + v + ": expected 1 to 120 frames per second";
             return std::nullopt;
         }},
        {"--size", true,
         [&o](const std::string& v) -> OptionProblem {
             const std::size_t x = v.find('x');
             if (x == std::string::npos || !parseNumber(v.substr(0, x), o.size.width) ||
                 !parseNumber(v.substr(x + 1), o.size.height) || o.size.width < 1 ||
                 o.size.height < 1 || o.size.width > 8192 || o.size.height > 8192)
                 return "--size " + v + ": expected WxH, each from 1 to 8192";
             return std::nullopt;
         }},
        {"--depth", true,
         [&o](const std::string& v) -> OptionProblem {
             if (!parseNumber(v, o.depth) ||
                 (o.depth != 8 && o.depth != 15 && o.depth != 16 && o.depth != 24 && o.depth != 32))
                 return "--depth " + v + ": expected 8, 15, 16, 24 or 32";
             return std::nullopt;
         }},
        {"--seconds", true,
         [&o](const std::string& v) -> OptionProblem {
             if (!parseNumber(v, o.seconds) || o.seconds > 24 * 3600)
                 return "--seconds " + v + ": expected a whole number of seconds up to a day";
             return std::nullopt;
         }},
        {"--shot-at", true,
         [&o](const std::string& v) -> OptionProblem {
             std::stringstream list(v);
             std::string item;
             while (std::getline(list, item, ',')) {
                 std::uint32_t t = 0;
                 if (!parseNumber(item, t))
                     return "--shot-at " + v + ": expected milliseconds separated by commas";
                 o.shotTimes.insert(t);
             }
             return std::nullopt;
         }},
        {"--shot-every", true,
         [&o](const std::string& v) -> OptionProblem {
             std::uint32_t every = 0;
             if (!parseNumber(v, every) || every == 0)
                 return "--shot-every " + v + ": expected a positive number of milliseconds";
             o.shotEvery = every;
             return std::nullopt;
         }},
        {"--time-of-day-ms", true,
         [&o](const std::string& v) -> OptionProblem {
             if (!parseNumber(v, o.timeOfDayMs) || o.timeOfDayMs > 999)
                 return "--time-of-day-ms " + v + ": expected 0 to 999";
             return std::nullopt;
         }},
        {"--registry", true, text(o.registryFile)},
        {"--input", true, text(o.inputFile)},
        {"--png-effort", true,
         [&o](const std::string& v) -> OptionProblem {
             if (v != "fast" && v != "small")
                 return "--png-effort " + v + ": expected fast or small";
             o.pngEffort = v == "fast" ? PngImage::Effort::Fast : PngImage::Effort::Small;
             return std::nullopt;
         }},
        {"--preview", false,
         [&o](const std::string&) -> OptionProblem {
             o.preview = true;
             return std::nullopt;
         }},
    };
    table.operand = [&o](const std::string& a) -> OptionProblem {
        if (!o.show.empty())
            return "unexpected argument '" + a + "'";
        o.show = a;
        return std::nullopt;
    };
    return table;
}

std::optional<std::string> parseOptions(const std::vector<std::string>& args, Options& o) {
    if (auto problem = toolkit::parseOptions(args, optionTable(o)))
        return problem;
    if (o.show.empty() || (o.outDir.empty() && o.video.empty()))
        return "expected SHOW -o DIR or SHOW --video OUT (showrender --help tells the options)";
    if (o.outDir.empty() && (o.shotEvery || !o.shotTimes.empty()))
        return "shots need -o DIR";
    if (!o.video.empty()) {
#ifdef SHOWRENDER_VIDEO
        const std::string ext = fs::path(o.video).extension().string();
        if (ext != ".mp4" && ext != ".mkv")
            return o.video + ": expected a name ending in .mp4 (H.264) or .mkv (lossless)";
        if (ext == ".mp4" && (o.size.width % 2 != 0 || o.size.height % 2 != 0))
            return "--size " + std::to_string(o.size.width) + "x" + std::to_string(o.size.height) +
                   ": H.264 needs an even width and height";
#endif
    }
    if (o.shotEvery)
        for (std::uint64_t t = 0; t < std::uint64_t(o.seconds) * 1000; t += *o.shotEvery)
            o.shotTimes.insert(static_cast<std::uint32_t>(t));
    if (o.shotTimes.size() > 2000)
        return "too many shots (at most 2000)";
    return std::nullopt;
}

std::optional<std::string> readText(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return path + ": cannot read the file";
    std::ostringstream all;
    // For an empty file this only sets the failbit of all; text still becomes empty, and that is
    // not an error.
    all << in.rdbuf();
    text = all.str();
    return std::nullopt;
}

// The screen at virtual time `time`, as the display shows it: shots and video frames alike.
render::Shot captureScreen(std::uint32_t time) {
    render::Shot shot;
    shot.time = time;
    const platform::Size size = headless::canvasSize(headless::screen());
    shot.width = size.width;
    shot.height = size.height;
    shot.pixels = headless::snapshot(headless::screen());
    return shot;
}

// The run's recorder: the clock observer and the event sink have no context of their own, so the
// one run in progress is reachable from here. Shots are written as they are taken, and only their
// small copies are kept for the sheet, so a long run holds no more than one screen at a time.
PngImage withEffort(PngImage image, PngImage::Effort effort) {
    image.effort = effort;
    return image;
}

// Lives on runShowrender's stack for one run. Once error is set, the methods that write shots,
// frames or sound write nothing more, so the first cause is the one reported.
struct Recorder {
    std::string outDir;
    PngImage::Effort pngEffort = PngImage::Effort::Fast;
    // Times still to be shot, earliest first; observeClock takes them from the front.
    std::set<std::uint32_t> pending;
    std::vector<render::Thumbnail> thumbnails;
    std::ostringstream events;
    std::string error; // the first output that could not be written

    // Keeps the first failure and ends the run there: nothing more can be written of it.
    void fail(const std::string& e) {
        if (!error.empty())
            return;
        error = e;
        headless::setRunEnd(headless::now());
    }

    std::ostream* progress = nullptr;
    std::uint32_t end = 0;
    // No time in milliseconds gives this second, so the first call prints.
    std::uint32_t secondsShown = ~0u;

#ifdef SHOWRENDER_VIDEO
    // Null without --video; track is also null when the run can play no sound. Both objects belong
    // to runShowrender.
    render::VideoWriter* video = nullptr;
    render::SoundTrack* track = nullptr;
    std::vector<std::int16_t> samples;
    std::uint64_t fps = 30;
    // The number of frames already written, which is also the index of the next one; it never
    // passes totalFrames.
    std::uint64_t nextFrame = 0;
    std::uint64_t totalFrames = 0;

    // Computed from the frame number and not by adding a step, so rounding does not pile up: at 30
    // fps frames 0 to 3 fall at 0, 33, 66 and 100 ms.
    std::uint32_t frameTime(std::uint64_t frame) const {
        return static_cast<std::uint32_t>(frame * 1000 / fps);
    }

    // The frames due before virtual time `to`, all showing the screen as it is now.
    void addFramesBefore(std::uint64_t to) {
        if (video == nullptr || !error.empty())
            return;
        // The screen is read once, for the first frame due, and the others repeat it. With
        // nextFrame 0 at 30 fps and to = 100, frames 0, 1 and 2 are written; frame 3, at 100 ms,
        // waits for a later call.
        for (bool first = true; nextFrame < totalFrames && frameTime(nextFrame) < to;
             ++nextFrame, first = false) {
            const std::string e =
                first ? video->addFrame(captureScreen(frameTime(nextFrame)).pixels.data())
                      : video->repeatFrame();
            if (!e.empty())
                return fail(e);
        }
    }

    // A sound ends where its device was closed, by whatever path (the window stops a MIDI sound
    // on the sequencer's notification without telling the show), and a sound whose device never
    // opened is not heard at all: the track holds what the devices played.
    void endSoundIfClosed(std::uint32_t ms) {
        if (track == nullptr)
            return;
        const headless::SoundResources held = headless::soundResources();
        if (held.waveDevices == 0 && held.sequencers == 0)
            track->stop(ms);
    }

    // The sound track up to virtual time `ms`.
    void addSoundUntil(std::uint32_t ms) {
        if (track == nullptr || !error.empty())
            return;
        track->renderUntil(render::SoundTrack::sampleAt(ms), samples);
        // track is set only in runs that also set video, so video is not checked here. The length
        // is passed in pairs of samples.
        if (std::string e = video->addAudio(samples.data(), samples.size() / 2); !e.empty())
            fail(e);
        samples.clear();
    }
#endif

    void takeShot(std::uint32_t time) {
        // The small copy is kept even after a failure; only the file is left out. The full-size
        // pixels go when this returns.
        const render::Shot shot = captureScreen(time);
        thumbnails.push_back(render::thumbnail(shot));
        if (!error.empty())
            return;
        const std::string path =
            (fs::path(outDir) / ("shot-" + std::to_string(time) + ".png")).string();
        if (std::string e =
                writeAtomically(path, encodePng(withEffort(render::shotImage(shot), pngEffort)));
            !e.empty())
            fail(e);
    }

    void showProgress(std::uint32_t now) {
        // However often the clock moves, a line goes out only when the whole second changes.
        if (progress == nullptr || now / 1000 == secondsShown)
            return;
        // The clock may move past end, and min keeps the count from exceeding the total. The
        // carriage return makes each line overwrite the one before.
        secondsShown = now / 1000;
        *progress << "\rshowrender: " << std::min(now, end) / 1000 << " of " << end / 1000
                  << " virtual seconds" << std::flush;
    }
};

// Null outside a run, which makes both callbacks return at once.
Recorder* recorder = nullptr;

// The screen at virtual time T is what was drawn before the clock moved past T.
void observeClock(std::uint32_t from, std::uint32_t to) {
    if (recorder == nullptr)
        return;
    // Covers the stretch that includes from but not to: a move from 100 to 140 takes the shots due
    // at 100 up to 139, while one at 140 waits for what is still drawn at that time.
    while (!recorder->pending.empty() && *recorder->pending.begin() >= from &&
           *recorder->pending.begin() < to) {
        recorder->takeShot(*recorder->pending.begin());
        recorder->pending.erase(recorder->pending.begin());
    }
#ifdef SHOWRENDER_VIDEO
    recorder->addFramesBefore(to);
    // A sound found closed must stop at from before the track is rendered up to to, or it would be
    // heard through this whole stretch.
    recorder->endSoundIfClosed(from);
    recorder->addSoundUntil(to);
#endif
    recorder->showProgress(to);
}

void recordEvent(const ShowEvent& e) {
    if (recorder == nullptr)
        return;
#ifdef SHOWRENDER_VIDEO
    // The sound track follows the show's sounds as they start and stop.
    if (recorder->track != nullptr &&
        (e.kind == ShowEventKind::Sound || e.kind == ShowEventKind::SoundStop)) {
        recorder->addSoundUntil(headless::now());
        if (e.kind == ShowEventKind::Sound)
            recorder->track->start(e.offset, e.length, e.midi);
        else
            recorder->track->stop(headless::now());
    }
#endif
    recorder->events << showEventJson(e, headless::now());
}

#ifdef SHOWRENDER_VIDEO
// Whether the run can play any sound: the show has sounds and its settings (preset block and
// registry, read as the player reads them) do not mute them. The simulated machine must be set up.
bool runMayPlaySound() {
    ShowArchive archive;
    archive.open();
    archive.readTables();
    SettingsStore settings;
    loadSettings(settings, archive);
    bool any = false;
    for (std::int32_t i = 0; settings.live.mute == 0 && i < archive.pictureCount() && !any; ++i)
        any = archive.locateSound(i).present();
    archive.close();
    return any;
}
#endif

std::vector<std::uint8_t> bytesOf(const std::string& s) {
    return {s.begin(), s.end()};
}

// What the run reads besides the show, read whole before anything is set up.
struct RunInputs {
    std::vector<render::RegistryValue> registry;
    std::vector<headless::ScriptedInput> inputs;
};

// Reads the file at `path` whole into `value` with `parse`; the problem names the file.
template <typename Value, typename Parse>
std::optional<std::string> readParsed(const std::string& path, Parse parse, Value& value) {
    std::string text, error;
    if (auto problem = readText(path, text))
        return problem;
    auto parsed = parse(text, error);
    if (!parsed)
        return path + ": " + error;
    value = std::move(*parsed);
    return std::nullopt;
}

// Checks the show, reads the registry file and the input script, and makes the output folder.
std::optional<std::string> readInputs(const Options& o, RunInputs& in) {
    {
        ShowArchive probe;
        std::error_code ec;
        if (!fs::is_regular_file(o.show, ec))
            return o.show + ": cannot read the file";
        probe.open(o.show);
        if (probe.stream() == nullptr)
            return o.show + ": cannot read the file";
        if (probe.pictureCount() == 0)
            return o.show + ": holds no show (no pictures behind the program)";
    }
    if (!o.registryFile.empty())
        if (auto problem = readParsed(o.registryFile, render::parseRegistryJson, in.registry))
            return problem;
    if (!o.inputFile.empty())
        if (auto problem = readParsed(o.inputFile, render::parseInputScript, in.inputs))
            return problem;
    if (!o.outDir.empty()) {
        std::error_code ec;
        fs::create_directories(o.outDir, ec);
        if (!fs::is_directory(o.outDir, ec))
            return o.outDir + ": cannot create the folder";
    }
    return std::nullopt;
}

// The simulated machine as the options and inputs describe it, freshly reset, for `run`;
// answers the virtual time the run ends at.
std::uint32_t setUpMachine(const Options& o, const RunInputs& in, RunContext& run) {
    // Nothing here reads the operation log or the played sound, which would grow with the run.
    headless::setLogging(headless::Logging::Off);
    headless::keepPlayedWaveBytes(false);
    followVirtualTimeWithSound(run.sound);
    // The simulated sequencer cannot read how long a MIDI file plays; every tune lasts this long.
    headless::setSequenceDuration(MidiSeconds * 1000);
    headless::setModulePath(fs::absolute(o.show).string());
    headless::setScreen(o.size, o.depth);
    headless::setCursorPosition({o.size.width / 2, o.size.height / 2});
    headless::setTimeOfDayMilliseconds(o.timeOfDayMs);
    for (const auto& v : in.registry) {
        if (const auto* n = std::get_if<std::int32_t>(&v.data))
            headless::putRegistryDword(v.key, v.name, *n);
        else {
            const std::string& s = std::get<std::string>(v.data);
            std::vector<std::uint8_t> bytes(s.begin(), s.end());
            bytes.push_back(0);
            headless::putRegistryValue(v.key, v.name, platform::RegistryType::Sz, bytes);
        }
    }
    for (const auto& input : in.inputs)
        headless::scriptInput(input);
    std::string commandLine = "\"" + o.show + "\" /s";
    if (o.preview) {
        const platform::WindowHandle host = headless::createHostWindow(o.size);
        commandLine = "\"" + o.show + "\" /p " + std::to_string(host);
    }
    headless::setCommandLine(commandLine);
    const std::uint32_t end = o.seconds * 1000;
    headless::setRunEnd(end);
    return end;
}

// What one run records, and where a video goes. It stays where it was made: the recorder
// points at the video's writer and sound track.
struct Recording {
    Recorder rec;
#ifdef SHOWRENDER_VIDEO
    render::VideoWriter video;
    std::optional<render::SoundTrack> track;
#endif
};

// Readies the recording of a run that ends at `end`, opening the video when one is asked for.
// The simulated machine must be set up.
std::optional<std::string> startRecording(const Options& o, std::uint32_t end,
                                          std::ostream* progress, Recording& r) {
    Recorder& rec = r.rec;
    rec.outDir = o.outDir;
    rec.pngEffort = o.pngEffort;
    rec.end = end;
    rec.progress = progress;
    for (std::uint32_t t : o.shotTimes)
        if (t <= end)
            rec.pending.insert(t);
#ifdef SHOWRENDER_VIDEO
    if (!o.video.empty()) {
        render::VideoSettings settings;
        settings.path = o.video;
        settings.width = o.size.width;
        settings.height = o.size.height;
        settings.fps = o.fps;
        settings.audio = runMayPlaySound();
        settings.audioRate = render::SoundTrack::Rate;
        if (std::string e = r.video.open(settings); !e.empty())
            return e;
        if (settings.audio)
            rec.track = &r.track.emplace(fs::absolute(o.show).string(), SoundFont);
        rec.video = &r.video;
        rec.fps = std::uint64_t(o.fps);
        rec.totalFrames = std::uint64_t(o.seconds) * std::uint64_t(o.fps);
    }
#endif
    return std::nullopt;
}

// Plays the show to its end, recording as it goes; the recorder holds the first failure.
void playAndRecord(RunContext& run, Recording& r, std::uint32_t end) {
    Recorder& rec = r.rec;
    recorder = &rec;
    headless::setClockObserver(observeClock);
    run.events = recordEvent;
    runShowsaver(run);
    // Shots and frames due at or after the moment the run ended show the screen as it was left.
    for (std::uint32_t t : rec.pending)
        rec.takeShot(t);
    rec.pending.clear();
#ifdef SHOWRENDER_VIDEO
    rec.addFramesBefore(std::uint64_t(end) + 1);
    rec.endSoundIfClosed(headless::now());
    rec.addSoundUntil(end);
#else
    (void)end;
#endif
    headless::setClockObserver(nullptr);
    stopFollowingVirtualTime();
    recorder = nullptr;
}

// Finishes the video and writes the sheet and the event log; `wrote` says what was written.
std::optional<std::string> writeOutputs(const Options& o, Recording& r, std::ostream& err,
                                        std::string& wrote) {
#ifdef SHOWRENDER_VIDEO
    if (!o.video.empty()) {
        if (std::string e = r.video.finish(); !e.empty())
            return e;
        wrote = "video " + o.video;
        if (r.track && !r.track->problem().empty())
            err << "showrender: " << o.show << ": " << r.track->problem() << '\n';
    }
#else
    (void)err;
#endif
    if (!o.outDir.empty()) {
        const std::string sheet = (fs::path(o.outDir) / "sheet.png").string();
        if (std::string e = writeAtomically(
                sheet, encodePng(withEffort(render::contactSheet(r.rec.thumbnails), o.pngEffort)));
            !e.empty())
            return e;
        const std::string events = (fs::path(o.outDir) / "events.jsonl").string();
        if (std::string e = writeAtomically(events, bytesOf(r.rec.events.str())); !e.empty())
            return e;
        wrote = std::to_string(r.rec.thumbnails.size()) + " shots, sheet " + sheet + ", events " +
                events + (wrote.empty() ? "" : ", " + wrote);
    }
    return std::nullopt;
}

} // namespace

bool asksForVideo(const std::vector<std::string>& args) {
    Options o;
    return !parseOptions(args, o) && !o.video.empty();
}

int runShowrender(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  bool progress) {
    const auto fail = [&](const std::string& line) {
        err << "showrender: " << line << '\n';
        return ShowrenderBadInput;
    };
    if (!args.empty() && args[0] == "--version") {
        out << "showrender " << SHOWSAVER_VERSION << '\n';
        return ShowrenderOk;
    }
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        (args.empty() ? err : out) << usage;
        return args.empty() ? ShowrenderBadInput : ShowrenderOk;
    }
    Options o;
    if (auto problem = parseOptions(args, o))
        return fail(*problem);
#ifndef SHOWRENDER_VIDEO
    if (!o.video.empty())
        return fail("--video: this showrender was built without FFmpeg");
#endif
    RunInputs inputs;
    if (auto problem = readInputs(o, inputs))
        return fail(*problem);

    // The simulated machine, and the run that plays on it.
    headless::reset();
    RunContext run;
    const std::uint32_t end = setUpMachine(o, inputs, run);
    Recording recording;
    if (auto problem = startRecording(o, end, progress ? &err : nullptr, recording))
        return fail(*problem);
    playAndRecord(run, recording, end);
    if (progress) {
        recording.rec.showProgress(end);
        err << '\n';
    }
    if (!recording.rec.error.empty())
        return fail(recording.rec.error);

    std::string wrote;
    if (auto problem = writeOutputs(o, recording, err, wrote))
        return fail(*problem);
    out << "showrender: " << wrote << '\n';
    return ShowrenderOk;
}

} // namespace showsaver
