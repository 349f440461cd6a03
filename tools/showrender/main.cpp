#include "showrender/showrender.h"
#include "toolkit/tool_main.h"

#include <iostream>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return showsaver::runWithinMemory(
        "showrender", args.empty() ? "" : args[0], showsaver::ShowrenderBadInput, std::cerr,
        [&] { return showsaver::runShowrender(args, std::cout, std::cerr); });
}
