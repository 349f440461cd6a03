#include "showpack/showpack.h"
#include "toolkit/tool_main.h"

#include <filesystem>
#include <iostream>
#include <system_error>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::error_code ec;
    std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec)
        self = argc > 0 ? argv[0] : "";
    // Every command names the file it reads first.
    const std::string subject = args.size() >= 2 ? args[1] : "";
    return showsaver::runWithinMemory(
        "showpack", subject, showsaver::ShowpackBadInput, std::cerr,
        [&] { return showsaver::runShowpack(args, self, std::cout, std::cerr); });
}
