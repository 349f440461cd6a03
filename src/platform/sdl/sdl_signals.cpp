#include "platform/sdl/sdl_signals.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace showsaver {
namespace {

// How long the orderly end may take before the program ends itself; the whole end must stay
// well within 300 ms of the signal.
constexpr int OrderlyEndMs = 150;

int signalPipe[2] = {-1, -1};
pthread_t mainThread;

struct HeldFiles {
    std::mutex mutex;
    std::vector<std::string> paths;
};

HeldFiles& heldFiles() {
    static HeldFiles instance;
    return instance;
}

extern "C" void onEndSignal(int number) {
    const int saved = errno;
    const char byte = static_cast<char>(number);
    (void)!::write(signalPipe[1], &byte, 1);
    errno = saved;
}

[[noreturn]] void endNow() {
    HeldFiles& held = heldFiles();
    {
        std::lock_guard lock(held.mutex);
        for (const std::string& path : held.paths)
            ::unlink(path.c_str());
    }
    ::_exit(0);
}

void watch() {
    sigset_t ends;
    sigemptyset(&ends);
    for (const int number : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&ends, number);
    pthread_sigmask(SIG_BLOCK, &ends, nullptr);
    char byte = 0;
    while (::read(signalPipe[0], &byte, 1) != 1) {
    }
    // SDL's queue takes events from any thread; before SDL is started the push fails, and the
    // forced end below comes all the same.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    // SDL wakes a wait on X only through a window that has the focus, which a hack's window
    // never has: the signal, sent on to the main thread once the event is queued, breaks its
    // wait, and the wait then finds the event.
    pthread_kill(mainThread, static_cast<int>(byte));
    pollfd wait{signalPipe[0], POLLIN, 0};
    const auto until = SDL_GetTicks64() + OrderlyEndMs;
    for (auto now = SDL_GetTicks64(); now < until; now = SDL_GetTicks64()) {
        // A second signal changes nothing: the first has been heard.
        if (::poll(&wait, 1, static_cast<int>(until - now)) > 0)
            (void)!::read(signalPipe[0], &byte, 1);
    }
    endNow();
}

} // namespace

void sdl::watchEndSignals() {
    if (signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC) != 0)
        return;
    mainThread = pthread_self();
    ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT, SIGHUP})
        sigaction(number, &action, nullptr);
    std::thread(watch).detach();
}

void sdl::holdTempFile(const std::string& path) {
    HeldFiles& held = heldFiles();
    std::lock_guard lock(held.mutex);
    held.paths.push_back(path);
}

void sdl::releaseTempFile(const std::string& path) {
    HeldFiles& held = heldFiles();
    std::lock_guard lock(held.mutex);
    std::erase(held.paths, path);
}

} // namespace showsaver
