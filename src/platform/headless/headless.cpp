#include "platform/headless/headless.h"

#include <utility>

namespace showsaver {
namespace {

// All state of the simulated system lives in this one record.
struct HeadlessSystem {
    std::string modulePath;
    std::string commandLine;
    platform::WindowHandle foregroundWindow = 0;
};

HeadlessSystem& state() {
    static HeadlessSystem system;
    return system;
}

} // namespace

void headless::reset() { state() = HeadlessSystem{}; }
void headless::setModulePath(std::string path) { state().modulePath = std::move(path); }
void headless::setCommandLine(std::string line) { state().commandLine = std::move(line); }
void headless::setForegroundWindow(platform::WindowHandle window) {
    state().foregroundWindow = window;
}

std::string platform::modulePath() {
    return state().modulePath.substr(0, MaxModulePath - 1);
}
std::string platform::commandLine() { return state().commandLine; }
platform::WindowHandle platform::foregroundWindow() { return state().foregroundWindow; }

} // namespace showsaver
