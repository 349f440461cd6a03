#include "showrender/showrender.h"

#include <iostream>

#ifndef _WIN32
#include <unistd.h>
#endif

int main(int argc, char** argv) {
    return showsaver::runShowrender(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                                    std::cerr,
#ifdef _WIN32
                                    false
#else
                                    isatty(STDERR_FILENO) != 0
#endif
    );
}
