// The Linux player: reads its command line, checks the show, sets the SDL backend up for the run
// and hands over to the same entry as the Windows player.
#include "archive/show_archive.h"
#include "platform/dialog.h"
#include "platform/sdl/gtk_dialog.h"
#include "platform/sdl/sdl_signals.h"
#include "platform/sdl/sdl_sound.h"
#include "platform/sdl/sdl_system.h"
#include "platform/sdl/sdl_video.h"
#include "platform/sdl/sdl_window.h"
#include "platform/sdl/sdl_x11.h"
#include "platform/sdl/settings_files.h"
#include "settings/setup_dialog.h"
#include "shell/entry.h"
#include "slideshow/run_context.h"
#include "showsaver/folder_cache.h"
#include "showsaver/player_options.h"
#include "showsaver_version.h"
#include "sound/sound_player.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace showsaver;

constexpr int BadInput = 2;

int fail(const std::string& problem) {
    std::fprintf(stderr, "showsaver: %s\n", problem.c_str());
    return BadInput;
}

// The X root window, for -root outside XScreenSaver; 0 without a display.
platform::WindowHandle rootWindow() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return 0;
    const platform::WindowHandle root = DefaultRootWindow(display);
    XCloseDisplay(display);
    return root;
}

// One line naming the file and what is wrong with it, or empty for a show that can play.
std::string showProblem(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return path + ": cannot read the file";
    if (path.size() >= platform::MaxModulePath)
        return path + ": the path is longer than " + std::to_string(platform::MaxModulePath - 1) +
               " characters";
    ShowArchive probe;
    probe.open(path);
    if (probe.stream() == nullptr)
        return path + ": cannot read the file";
    if (probe.pictureCount() == 0)
        return path + ": holds no show (no pictures behind the program)";
    return {};
}

// The demo show an installed package ships, beside the program's own folder:
// PREFIX/bin/showsaver and PREFIX/share/showsaver/demo.scr.
std::string demoShow() {
    const std::string self = sdl::executablePath();
    if (self.empty())
        return {};
    return (std::filesystem::path(self).parent_path().parent_path() / "share" / "showsaver" /
            "demo.scr")
        .string();
}

// The programs the package keeps in its libexec folder: beside this program in a build tree, or
// PREFIX/libexec/showsaver once installed. Empty when neither has it.
std::filesystem::path helperProgram(const char* name, const char* argv0) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    const fs::path here = ec ? fs::path(argv0).parent_path() : self.parent_path();
    for (const fs::path& program : {here / name, here / ".." / "libexec" / "showsaver" / name})
        if (access(program.c_str(), X_OK) == 0)
            return program.lexically_normal();
    return {};
}

const char* programName = "showsaver";

// The size pictures are fitted to: the X screen's, else the largest a show is packed for.
std::pair<int, int> screenSize() {
    if (Display* display = XOpenDisplay(nullptr)) {
        const int screen = DefaultScreen(display);
        const std::pair size{DisplayWidth(display, screen), DisplayHeight(display, screen)};
        XCloseDisplay(display);
        if (size.first > 0 && size.second > 0)
            return size;
    }
    return {3840, 2160};
}

constexpr const char* PackProgram = "showsaver-pack-folder";
// A first run packs this many pictures before the show starts, the rest while it plays.
constexpr const char* FirstPart = "10";

// Starts the packing program; its pid, or -1 with `error` set.
pid_t startPacking(const std::vector<std::string>& args, std::string& error) {
    const std::filesystem::path program = helperProgram(PackProgram, programName);
    if (program.empty()) {
        error = std::string("a folder needs ") + PackProgram + ", which is not installed";
        return -1;
    }
    std::vector<std::string> all = {program.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (const int e = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ); e != 0) {
        error = program.string() + ": " + std::strerror(e);
        return -1;
    }
    return pid;
}

// The cached show that plays `folder`, packed first if the cache has none for the folder as it
// is now; empty with `error` set when the folder cannot be packed. A show that holds only part of
// the folder plays while the next one is packed beside it for the next run.
std::string showForFolder(const std::string& folderPath, std::string& error) {
    const std::string cache = folder::cacheFolder();
    if (cache.empty()) {
        error = folderPath + ": no cache folder (neither XDG_CACHE_HOME nor HOME is set)";
        return {};
    }
    const auto [width, height] = screenSize();
    const folder::CachedShow cached = folder::cachedShowFor(cache, folderPath, width, height);
    const std::string fingerprint = folder::folderFingerprint(folderPath);
    std::vector<std::string> args = {folderPath,
                                     std::to_string(width) + "x" + std::to_string(height),
                                     cached.show, cached.note, fingerprint};
    std::optional<folder::Note> note = folder::readNote(cached.note);
    std::error_code ec;
    if (!note || note->fingerprint != fingerprint ||
        !std::filesystem::is_regular_file(cached.show, ec)) {
        std::vector<std::string> first = args;
        first.push_back("--first");
        first.push_back(FirstPart);
        const pid_t pid = startPacking(first, error);
        if (pid < 0)
            return {};
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            error = folderPath + ": the folder could not be packed into a show";
            return {};
        }
        note = folder::readNote(cached.note);
    }
    if (note && !note->complete) {
        std::string ignored;
        (void)startPacking(args, ignored);
    }
    return cached.show;
}

// The show to play: the one named (a folder's packed show), else the program's own file; a hack
// started without one that has none falls back on the Pictures folder, then the demo show.
// Empty with `error` set when there is none.
std::string chooseShow(const player::PlayerOptions& o, std::string& error) {
    std::string show = o.show.empty() ? sdl::executablePath() : o.show;
    std::error_code ec;
    if (!o.show.empty() && std::filesystem::is_directory(o.show, ec)) {
        show = showForFolder(o.show, error);
        if (show.empty())
            return {};
    }
    // A hack started without a show (a settings program's preview before one is chosen) plays
    // the user's Pictures folder when it holds pictures, else the demo show, rather than failing
    // where the user cannot read why.
    if (o.show.empty() && o.action == player::Action::Hack && !showProblem(show).empty()) {
        const std::string pictures = folder::picturesFolder();
        std::string ignored;
        if (!pictures.empty() && std::filesystem::is_directory(pictures, ec))
            if (std::string packed = showForFolder(pictures, ignored); !packed.empty())
                show = packed;
    }
    if (const std::string problem = showProblem(show); !problem.empty()) {
        if (!o.show.empty()) {
            error = problem;
            return {};
        }
        const std::string demo = demoShow();
        if (o.action != player::Action::Hack || demo.empty() || !showProblem(demo).empty()) {
            error = "no show given, and " + problem;
            return {};
        }
        show = demo;
    }
    return show;
}

// A hack's window: the root window looked up for -root, else the one named, which must exist.
// Empty, or the line that says why there is none.
std::string findHackWindow(player::PlayerOptions& options) {
    if (options.rootWindow) {
        options.hackWindow = rootWindow();
        return options.hackWindow == 0 ? "-root: no X display" : "";
    }
    char id[16];
    std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(options.hackWindow));
    switch (sdl::x11WindowExists(static_cast<std::uint32_t>(options.hackWindow))) {
    case 0:
        return std::string("-window-id ") + id + ": no such X window";
    case -1:
        return std::string("-window-id ") + id + ": no X display";
    default:
        return "";
    }
}

// Hands the run's options to the SDL backend, and the show's dialogs their resources.
void setUpBackend(const player::PlayerOptions& options, const std::string& show) {
    sdl::setModulePath(show);
    sdl::setCommandLine(player::shellCommandLine(options));
    sdl::setWindowedSize(options.windowed);
    sdl::setDisplayDepth(options.depth);
    for (const auto& [name, value] : options.settings)
        sdl::overrideSetting(name, value);
    // A show without a title is named after itself in its dialog's title bar.
    {
        ShowArchive probe;
        probe.open(show);
        const std::string name = fieldText(probe.trailer().showName);
        sdl::setDialogFallbackTitle(name.empty() ? std::string("showsaver") : name);
    }
    // The setup dialog's OK stores the settings without a word on failure; here it says so.
    sdl::setDialogEndNote([](std::int32_t resource, std::intptr_t result) {
        return resource == SetupDialogResource && result == 1 ? sdl::takeSettingsWriteProblem()
                                                              : std::string();
    });
    sdl::addDialogResource(setupDialogTemplate());
    sdl::addDialogResource(aboutDialogTemplate());
}

// Starts the dialogs or the video the run needs; false when they cannot start.
bool startSubsystems(const player::PlayerOptions& options) {
    if ((options.action == player::Action::Configure || options.action == player::Action::About) &&
        !sdl::startDialogs())
        return false;
    if (options.action == player::Action::Play || options.action == player::Action::Hack) {
        if (!sdl::startVideo())
            return false;
        // A run killed outright could not delete its tunes' copies; this one does.
        sdl::removeStaleTempFiles(MidiTempPrefix);
        // A window larger than the display could never be seen whole; it gets the display's size.
        SDL_DisplayMode display{};
        if (options.windowed.width > 0 && SDL_GetDesktopDisplayMode(0, &display) == 0 &&
            display.w > 0 && display.h > 0)
            sdl::setWindowedSize({std::min(options.windowed.width, display.w),
                                  std::min(options.windowed.height, display.h)});
    }
    return true;
}

int run(const player::PlayerOptions& o) {
    std::string error;
    const std::string show = chooseShow(o, error);
    if (show.empty())
        return fail(error);
    player::PlayerOptions options = o;
    if (options.action == player::Action::Hack)
        if (const std::string problem = findHackWindow(options); !problem.empty())
            return fail(problem);
    setUpBackend(options, show);
    if (!startSubsystems(options))
        return 1;

    int status = 0;
    if (options.action == player::Action::About) {
        ShowArchive archive;
        archive.open();
        (void)platform::dialogBoxParam(AboutDialogResource, 0, aboutDialogProc, &archive);
        archive.close();
    } else {
        // A preview window that took a new size ends its run; the show starts again in it.
        do {
            // A sound that cannot play is named on stderr; the show goes on without it.
            RunContext context;
            context.events = &sdl::reportUnplayedSound;
            status = runShowsaver(context);
        } while (sdl::takeRestartAtNewSize());
    }
    sdl::shutDownSequencer();
    sdl::shutDownWindows();
    SDL_Quit();
    return status;
}

#ifdef SHOWSAVER_DIALOG_PROGRAM
// The setup dialog and the about box go on in the program built with the dialog host, which this
// one leaves out so that a run that shows pictures starts without GTK: beside this program in a
// build tree, or in the package's libexec folder once installed.
int handDialogsOver(char** argv) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    const fs::path here = ec ? fs::path(argv[0]).parent_path() : self.parent_path();
    const fs::path candidates[] = {here / SHOWSAVER_DIALOG_PROGRAM, here / ".." / "libexec" /
                                                                        "showsaver" /
                                                                        SHOWSAVER_DIALOG_PROGRAM};
    for (const fs::path& program : candidates)
        if (access(program.c_str(), X_OK) == 0) {
            execv(program.c_str(), argv);
            return fail(program.string() + ": " + std::strerror(errno));
        }
    return fail(std::string("the dialogs need ") + SHOWSAVER_DIALOG_PROGRAM +
                ", found neither in " + candidates[0].parent_path().string() + " nor in " +
                candidates[1].parent_path().lexically_normal().string());
}
#endif

// Lockers such as xautolock start the saver with its standard output and error closed. The next
// files opened would then take those numbers, and a library's warning meant for the terminal would
// land in the end-signal pipe or the X connection instead: the saver ended or its screen stayed
// black. The standard numbers are put on /dev/null before anything else is opened.
void openStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int null = open("/dev/null", O_RDWR);
            if (null >= 0 && null != fd) {
                dup2(null, fd);
                close(null);
            }
        }
}

} // namespace

int main(int argc, char** argv) {
    openStandardStreams();
    sdl::watchEndSignals();
    programName = argv[0];
    const std::vector<std::string> args(argv + 1, argv + argc);
    const player::ParsedOptions parsed =
        player::parsePlayerOptions(args, std::getenv("XSCREENSAVER_WINDOW"));
    if (!parsed.options) {
        fail(parsed.error);
        std::fputs(player::UsageText, stderr);
        return BadInput;
    }
#ifdef SHOWSAVER_DIALOG_PROGRAM
    if (parsed.options->action == player::Action::Configure ||
        parsed.options->action == player::Action::About)
        return handDialogsOver(argv);
#endif
    switch (parsed.options->action) {
    case player::Action::Help:
        std::fputs(player::UsageText, stdout);
        if (const std::string demo = demoShow(); !demo.empty() && showProblem(demo).empty())
            std::printf("The demo show: %s\n",
                        std::filesystem::path(demo).lexically_normal().c_str());
        return 0;
    case player::Action::Version:
        std::printf("showsaver %s\n", SHOWSAVER_VERSION);
        return 0;
    default:
        return run(*parsed.options);
    }
}
