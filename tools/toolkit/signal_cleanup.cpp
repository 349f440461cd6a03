#include "toolkit/signal_cleanup.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace showsaver {

namespace {

// A fixed table, so that the handler reads it without locks or allocation: a show has at most
// 1000 pictures and as many sounds, each prepared in a file of its own, plus the output.
constexpr std::size_t Slots = 4096;
std::atomic<char*> paths[Slots];

#ifndef _WIN32
extern "C" void removeAndRaise(int signal) {
    // Files first, then the folders they were in.
    for (std::atomic<char*>& slot : paths)
        if (const char* path = slot.load())
            unlink(path);
    for (std::atomic<char*>& slot : paths)
        if (const char* path = slot.load())
            rmdir(path);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
#endif

} // namespace

void installSignalCleanup() {
#ifndef _WIN32
    struct sigaction action {};
    action.sa_handler = removeAndRaise;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaction(s, &action, nullptr);
#endif
}

void removeOnSignal(const std::string& path) {
    char* copy = strdup(path.c_str());
    if (copy == nullptr)
        return;
    for (std::atomic<char*>& slot : paths) {
        char* empty = nullptr;
        if (slot.compare_exchange_strong(empty, copy))
            return;
    }
    std::free(copy);
}

void forgetOnSignal(const std::string& path) {
    for (std::atomic<char*>& slot : paths) {
        char* held = slot.load();
        if (held != nullptr && path == held && slot.compare_exchange_strong(held, nullptr)) {
            std::free(held);
            return;
        }
    }
}

} // namespace showsaver
