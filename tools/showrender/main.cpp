/*
 * Collects the arguments after the program name, notes (except on Windows) whether the error
 * stream is a terminal, and runs runShowrender through runWithinMemory, whose result is the exit
 * status.
 */
#include "showrender/showrender.h"
#include "toolkit/tool_main.h"

#include <iostream>

#ifndef _WIN32
#include <unistd.h>
#endif

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
#ifdef _WIN32
    const bool terminal = false;
#else
    const bool terminal = isatty(STDERR_FILENO) != 0;
#endif
    return showsaver::runWithinMemory(
        "showrender", args.empty() ? "" : args[0], showsaver::ShowrenderBadInput, std::cerr,
        [&] { return showsaver::runShowrender(args, std::cout, std::cerr, terminal); });
}
