#include "showrender/showrender.h"
#include "toolkit/tool_main.h"

#include <iostream>

#ifndef _WIN32
#include <unistd.h>
#endif

#ifdef SHOWRENDER_VIDEO_PROGRAM
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// A run that makes a video goes on in the program built with FFmpeg's libraries, which this one
// leaves out so that every other run starts without loading them: beside this program in a build
// tree, or in the package's libexec folder once installed. Its output and exit code are the run's.
int handVideoOver(char** argv) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    const fs::path here = ec ? fs::path(argv[0]).parent_path() : self.parent_path();
    const fs::path candidates[] = {here / SHOWRENDER_VIDEO_PROGRAM,
                                   here / ".." / "libexec" / "showsaver" / SHOWRENDER_VIDEO_PROGRAM};
    for (const fs::path& program : candidates)
        if (access(program.c_str(), X_OK) == 0) {
            execv(program.c_str(), argv);
            std::cerr << "showrender: " << program.string() << ": " << std::strerror(errno)
                      << '\n';
            return showsaver::ShowrenderBadInput;
        }
    std::cerr << "showrender: --video needs " << SHOWRENDER_VIDEO_PROGRAM << ", found neither in "
              << candidates[0].parent_path().string() << " nor in "
              << candidates[1].parent_path().lexically_normal().string() << '\n';
    return showsaver::ShowrenderBadInput;
}

} // namespace
#endif

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
#ifdef SHOWRENDER_VIDEO_PROGRAM
    if (showsaver::asksForVideo(args))
        return handVideoOver(argv);
#endif
#ifdef _WIN32
    const bool terminal = false;
#else
    const bool terminal = isatty(STDERR_FILENO) != 0;
#endif
    return showsaver::runWithinMemory(
        "showrender", args.empty() ? "" : args[0], showsaver::ShowrenderBadInput, std::cerr,
        [&] { return showsaver::runShowrender(args, std::cout, std::cerr, terminal); });
}
