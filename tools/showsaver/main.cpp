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

#include <unistd.h>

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

int run(const player::PlayerOptions& o) {
    std::string show = o.show.empty() ? sdl::executablePath() : o.show;
    if (const std::string problem = showProblem(show); !problem.empty()) {
        if (!o.show.empty())
            return fail(problem);
        // A hack started without a show (a settings program's preview before one is chosen)
        // plays the demo show rather than failing where the user cannot read why.
        const std::string demo = demoShow();
        if (o.action != player::Action::Hack || demo.empty() || !showProblem(demo).empty())
            return fail("no show given, and " + problem);
        show = demo;
    }
    sdl::setModulePath(show);

    player::PlayerOptions options = o;
    if (options.action == player::Action::Hack && options.rootWindow) {
        options.hackWindow = rootWindow();
        if (options.hackWindow == 0)
            return fail("-root: no X display");
    } else if (options.action == player::Action::Hack) {
        char id[16];
        std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(options.hackWindow));
        switch (sdl::x11WindowExists(static_cast<std::uint32_t>(options.hackWindow))) {
        case 0:
            return fail(std::string("-window-id ") + id + ": no such X window");
        case -1:
            return fail(std::string("-window-id ") + id + ": no X display");
        default:
            break;
        }
    }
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

    if ((options.action == player::Action::Configure || options.action == player::Action::About) &&
        !sdl::startDialogs())
        return 1;
    if (options.action == player::Action::Play || options.action == player::Action::Hack) {
        if (!sdl::startVideo())
            return 1;
        // A run killed outright could not delete its tunes' copies; this one does.
        sdl::removeStaleTempFiles(MidiTempPrefix);
        // A window larger than the display could never be seen whole; it gets the display's size.
        SDL_DisplayMode display{};
        if (options.windowed.width > 0 && SDL_GetDesktopDisplayMode(0, &display) == 0 &&
            display.w > 0 && display.h > 0)
            sdl::setWindowedSize({std::min(options.windowed.width, display.w),
                                  std::min(options.windowed.height, display.h)});
    }

    int status = 0;
    if (options.action == player::Action::About) {
        ShowArchive archive;
        archive.open();
        (void)platform::dialogBoxParam(AboutDialogResource, 0, aboutDialogProc, &archive);
        archive.close();
    } else {
        // A preview window that took a new size ends its run; the show starts again in it.
        do
            status = runShowsaver();
        while (sdl::takeRestartAtNewSize());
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
    const fs::path candidates[] = {here / SHOWSAVER_DIALOG_PROGRAM,
                                   here / ".." / "libexec" / "showsaver" / SHOWSAVER_DIALOG_PROGRAM};
    for (const fs::path& program : candidates)
        if (access(program.c_str(), X_OK) == 0) {
            execv(program.c_str(), argv);
            return fail(program.string() + ": " + std::strerror(errno));
        }
    return fail(std::string("the dialogs need ") + SHOWSAVER_DIALOG_PROGRAM + ", found neither in " +
                candidates[0].parent_path().string() + " nor in " +
                candidates[1].parent_path().lexically_normal().string());
}
#endif

} // namespace

int main(int argc, char** argv) {
    sdl::watchEndSignals();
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
