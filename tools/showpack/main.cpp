#include "showpack/showpack.h"

#include <filesystem>
#include <iostream>
#include <system_error>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::error_code ec;
    std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec)
        self = argc > 0 ? argv[0] : "";
    return showsaver::runShowpack(args, self, std::cout, std::cerr);
}
