#include "showpack/showpack.h"
#include "toolkit/signal_cleanup.h"

#include <filesystem>
#include <iostream>
#include <malloc.h>
#include <system_error>
#include <unistd.h>

int main(int argc, char** argv) {
    // Few malloc arenas: each of libvips' worker threads would otherwise keep pages of its own,
    // and the tool's memory would grow with the number of pictures instead of staying near one.
    mallopt(M_ARENA_MAX, 2);
    showsaver::installSignalCleanup();
    std::vector<std::string> args(argv + 1, argv + argc);
    std::error_code ec;
    std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec)
        self = argc > 0 ? argv[0] : "";
    return showsaver::runShowpack(args, self, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
}
