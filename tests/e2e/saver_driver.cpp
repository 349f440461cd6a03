// saver_driver: drives a running showsaver.scr from outside for the end-to-end tests, the way a
// user or the system would: it finds the saver's windows and dialogs, presses dialog buttons,
// sends keys, clicks and mouse movements as hardware input, and hosts a preview.
//
//   saver_driver wait-window CLASS TITLE SECONDS      prints the window's handle; "-" for any
//   saver_driver dialogs                              the captions of the visible dialogs, a line
//   each saver_driver press CAPTION ID SECONDS             the dialog button ID of the dialog
//   CAPTION saver_driver screen                               "WIDTHxHEIGHTxBITS" of the screen
//   saver_driver cursor                               "X,Y" of the cursor
//   saver_driver key | click                          one key press (Space) or left click
//   saver_driver move-to X Y                          the cursor to (X, Y) of the screen
//   saver_driver monitors                             the virtual screen, the primary screen's
//                                                     size and each monitor, a line each
//   saver_driver codepage                             the system's ANSI code page (GetACP)
//   saver_driver window-rect CLASS TITLE              "X,Y WIDTHxHEIGHT" of the visible window
//   saver_driver preview SAVER.scr SECONDS            a host window running SAVER /p HWND; see
//   below
//
// Exit status 0 on success, 1 when the thing waited for did not come or a check failed, 2 on
// bad arguments.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int usage() {
    std::fprintf(stderr, "saver_driver: bad arguments (see the source for the commands)\n");
    return 2;
}

const char* orNull(const std::string& s) {
    return s == "-" ? nullptr : s.c_str();
}

HWND waitForWindow(const std::string& windowClass, const std::string& title, double seconds) {
    const DWORD end = GetTickCount() + static_cast<DWORD>(seconds * 1000);
    for (;;) {
        HWND window = FindWindowA(orNull(windowClass), orNull(title));
        if (window != nullptr && IsWindowVisible(window))
            return window;
        if (static_cast<LONG>(GetTickCount() - end) >= 0)
            return nullptr;
        Sleep(50);
    }
}

BOOL CALLBACK collectDialog(HWND window, LPARAM list) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    if (std::string(name) == "#32770" && IsWindowVisible(window)) {
        char caption[256] = {};
        GetWindowTextA(window, caption, sizeof caption);
        reinterpret_cast<std::vector<std::string>*>(list)->push_back(caption);
    }
    return TRUE;
}

BOOL CALLBACK printMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoA(monitor, &info)) {
        const RECT& r = info.rcMonitor;
        std::printf("monitor %ld,%ld %ldx%ld%s\n", r.left, r.top, r.right - r.left,
                    r.bottom - r.top, (info.dwFlags & MONITORINFOF_PRIMARY) ? " primary" : "");
    }
    return TRUE;
}

void sendInputs(std::vector<INPUT> inputs) {
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

INPUT keyInput(WORD key, DWORD flags) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = key;
    in.ki.dwFlags = flags;
    return in;
}

INPUT mouseInput(LONG x, LONG y, DWORD flags) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dx = x;
    in.mi.dy = y;
    in.mi.dwFlags = flags;
    return in;
}

// ---- Preview host ----
// A plain window stands in for the system's preview pane: the saver is started with its handle,
// and the host checks that a child of class "ScrClass" covers its client area. Then the host
// closes, which destroys the child, and the saver must end by itself.

LRESULT CALLBACK hostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void pumpFor(DWORD milliseconds) {
    const DWORD end = GetTickCount() + milliseconds;
    MSG m;
    while (static_cast<LONG>(GetTickCount() - end) < 0) {
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        Sleep(10);
    }
}

int preview(const std::string& saver, double seconds) {
    WNDCLASSA c{};
    c.lpfnWndProc = hostProc;
    c.hInstance = GetModuleHandleA(nullptr);
    c.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    c.lpszClassName = "PreviewHost";
    RegisterClassA(&c);
    // A top-level window without a caption or borders, so that its window rectangle, which the
    // saver sizes its child by, is its client area.
    HWND host = CreateWindowExA(0, "PreviewHost", "Preview host", WS_POPUP | WS_VISIBLE, 40, 30,
                                152, 112, nullptr, nullptr, c.hInstance, nullptr);
    if (host == nullptr) {
        std::printf("preview: no host window\n");
        return 1;
    }
    const std::string commandLine =
        "\"" + saver + "\" /p " + std::to_string(reinterpret_cast<std::uintptr_t>(host));
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        std::printf("preview: cannot start %s\n", saver.c_str());
        return 1;
    }
    int status = 0;
    HWND child = nullptr;
    const DWORD end = GetTickCount() + static_cast<DWORD>(seconds * 1000);
    while (child == nullptr && static_cast<LONG>(GetTickCount() - end) < 0) {
        pumpFor(50);
        child = FindWindowExA(host, nullptr, "ScrClass", nullptr);
    }
    if (child == nullptr) {
        std::printf("preview: no ScrClass child appeared in the host\n");
        status = 1;
    } else {
        pumpFor(500); // the first frame
        RECT hostClient{}, childRect{};
        GetClientRect(host, &hostClient);
        GetWindowRect(child, &childRect);
        MapWindowPoints(nullptr, host, reinterpret_cast<POINT*>(&childRect), 2);
        char title[64] = {};
        GetWindowTextA(child, title, sizeof title);
        const auto style = static_cast<DWORD>(GetWindowLongA(child, GWL_STYLE));
        std::printf("preview: child \"%s\" at %ld,%ld-%ld,%ld in a host client area of %ldx%ld\n",
                    title, childRect.left, childRect.top, childRect.right, childRect.bottom,
                    hostClient.right, hostClient.bottom);
        if (childRect.left != 0 || childRect.top != 0 || childRect.right != hostClient.right ||
            childRect.bottom != hostClient.bottom || (style & WS_CHILD) == 0 ||
            std::string(title) != "SaverPreview") {
            std::printf("preview: the child does not cover the host as a child window\n");
            status = 1;
        }
    }
    DestroyWindow(host);
    pumpFor(50);
    const DWORD waited = WaitForSingleObject(process.hProcess, static_cast<DWORD>(seconds * 1000));
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    if (waited != WAIT_OBJECT_0) {
        std::printf("preview: the saver went on after its host had closed\n");
        TerminateProcess(process.hProcess, 1);
        status = 1;
    } else {
        std::printf("preview: the saver ended with %lu after its host had closed\n", exitCode);
        if (exitCode != 0)
            status = 1;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> a(argv + 1, argv + argc);
    if (a.empty())
        return usage();
    const std::string& command = a[0];
    if (command == "wait-window" && a.size() == 4) {
        HWND window = waitForWindow(a[1], a[2], std::atof(a[3].c_str()));
        if (window == nullptr)
            return 1;
        std::printf("%lu\n", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(window)));
        return 0;
    }
    if (command == "dialogs" && a.size() == 1) {
        std::vector<std::string> captions;
        EnumWindows(collectDialog, reinterpret_cast<LPARAM>(&captions));
        for (const std::string& c : captions)
            std::printf("%s\n", c.c_str());
        return 0;
    }
    if (command == "press" && a.size() == 4) {
        HWND dialog = waitForWindow("#32770", a[1], std::atof(a[3].c_str()));
        if (dialog == nullptr)
            return 1;
        const int id = std::atoi(a[2].c_str());
        // What a click on the button makes the dialog see.
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
        return 0;
    }
    if (command == "screen" && a.size() == 1) {
        HDC screen = GetDC(nullptr);
        std::printf("%dx%dx%d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                    GetDeviceCaps(screen, BITSPIXEL));
        ReleaseDC(nullptr, screen);
        return 0;
    }
    if (command == "monitors" && a.size() == 1) {
        std::printf("virtual %d,%d %dx%d\n", GetSystemMetrics(SM_XVIRTUALSCREEN),
                    GetSystemMetrics(SM_YVIRTUALSCREEN), GetSystemMetrics(SM_CXVIRTUALSCREEN),
                    GetSystemMetrics(SM_CYVIRTUALSCREEN));
        std::printf("primary %dx%d\n", GetSystemMetrics(SM_CXSCREEN),
                    GetSystemMetrics(SM_CYSCREEN));
        std::printf("count %d\n", GetSystemMetrics(SM_CMONITORS));
        EnumDisplayMonitors(nullptr, nullptr, printMonitor, 0);
        return 0;
    }
    if (command == "codepage" && a.size() == 1) {
        std::printf("%u\n", GetACP());
        return 0;
    }
    if (command == "window-rect" && a.size() == 3) {
        HWND window = FindWindowA(orNull(a[1]), orNull(a[2]));
        RECT r{};
        if (window == nullptr || !IsWindowVisible(window) || !GetWindowRect(window, &r))
            return 1;
        std::printf("%ld,%ld %ldx%ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
        return 0;
    }
    if (command == "foreground" && a.size() == 1) {
        HWND window = GetForegroundWindow();
        char name[64] = {}, title[128] = {};
        GetClassNameA(window, name, sizeof name);
        GetWindowTextA(window, title, sizeof title);
        std::printf("%lu %s \"%s\"\n",
                    static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(window)), name,
                    title);
        return 0;
    }
    if (command == "cursor" && a.size() == 1) {
        POINT p{};
        GetCursorPos(&p);
        std::printf("%ld,%ld\n", p.x, p.y);
        return 0;
    }
    if (command == "key" && a.size() == 1) {
        sendInputs({keyInput(VK_SPACE, 0), keyInput(VK_SPACE, KEYEVENTF_KEYUP)});
        return 0;
    }
    if (command == "click" && a.size() == 1) {
        sendInputs({mouseInput(0, 0, MOUSEEVENTF_LEFTDOWN), mouseInput(0, 0, MOUSEEVENTF_LEFTUP)});
        return 0;
    }
    if (command == "move-to" && a.size() == 3) {
        // Absolute input counts the screen in 65536 steps a side.
        const LONG width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
        const LONG x = std::atol(a[1].c_str()), y = std::atol(a[2].c_str());
        const LONG nx = static_cast<LONG>((x * 65536 + width / 2) / width);
        const LONG ny = static_cast<LONG>((y * 65536 + height / 2) / height);
        sendInputs({mouseInput(nx, ny, MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE)});
        return 0;
    }
    if (command == "preview" && a.size() == 3)
        return preview(a[1], std::atof(a[2].c_str()));
    return usage();
}
