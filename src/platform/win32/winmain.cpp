// The screen saver's Windows entry point.
#include "platform/win32/win32.h"

#include "shell/entry.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    showsaver::win32::appInstance = instance;
    return showsaver::runShowsaver();
}
