#include "showrender/showrender.h"

#include <iostream>

int main(int argc, char** argv) {
    return showsaver::runShowrender(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                                    std::cerr);
}
