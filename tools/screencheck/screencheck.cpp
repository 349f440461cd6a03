// screencheck: the host's side of the end-to-end tests of the Windows build on a virtual X
// display. It takes a shot of the X screen as the X server holds it, independent of the program
// that drew it, and compares two PNG shots pixel by pixel.
//
//   screencheck grab OUT.png [X Y W H]    the root window of $DISPLAY, as 24-bit RGB; with an area
//                                         only that part of it (which must lie on the screen)
//   screencheck depth                     the root window's depth in bits
//   screencheck diff A.png B.png [--bits R,G,B] [--tolerance N] [--shape] [--at X,Y]
//       counts the pixels whose colours differ in their R, G, B most significant bits (8,8,8
//       unless told); a pixel differs when a channel differs by more than N in those bits (0
//       unless told). With --shape only black against not black counts, for displays whose
//       colours cannot be compared. With --at, B is smaller than A: it is compared with A's
//       rectangle at X,Y, and the rest of A must be black (a screen of several monitors whose
//       picture is on one). Prints the figures; exit 0 when no pixel differs, 1 when
//       some do, 2 on bad input.
//   screencheck find A.png B.png          where B lies in A pixel for pixel: prints its left and
//                                         top ("X Y"); exit 1 when it is nowhere
//   screencheck bounds A.png              the smallest rectangle that holds every pixel of A that
//                                         is not black ("X Y W H"); exit 1 when A is all black
//   screencheck input key [KEYSYM] | click | move X Y | where
//       a key press and release (Space unless named, as X names keys: Return, Escape, ...), a
//       left click, or the pointer moved to X, Y, through the
//       XTest extension, as a user's input reaches the X server; where prints the pointer's place
//   screencheck window                    maps a plain window over the whole screen, prints its
//                                         id and keeps it until ended (for -window-id tests)
//   screencheck resize ID W H             gives the window ID that size, as a settings program
//                                         resizes its preview
//   screencheck updates                   prints "ready" once it watches the screen, then one line
//                                         "X Y W H" for every rectangle that drawing changes on it
//                                         (the X DAMAGE extension, raw rectangles), until ended:
//                                         how often a program's drawing reaches the X server
#include "toolkit/atomic_file.h"
#include "toolkit/png_write.h"
#include "toolkit/tool_main.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

using showsaver::PngImage;

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // 3 bytes a pixel, rows top first
};

// The lowest set bit's place and the number of bits of a channel mask of a true-colour visual.
struct Channel {
    int shift = 0;
    int bits = 0;
    explicit Channel(unsigned long mask) {
        if (mask == 0)
            return;
        while ((mask & 1) == 0) {
            mask >>= 1;
            ++shift;
        }
        while (mask & 1) {
            mask >>= 1;
            ++bits;
        }
    }
    // The channel's value moved to the top of a byte, as a display with fewer bits shows it.
    std::uint8_t of(unsigned long pixel) const {
        if (bits == 0)
            return 0;
        const unsigned long v = (pixel >> shift) & ((1ul << bits) - 1);
        return static_cast<std::uint8_t>(bits >= 8 ? v >> (bits - 8) : v << (8 - bits));
    }
};

Colormap topWindowColormap(Display* display, Window root, Colormap fallback) {
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Colormap map = fallback;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) == 0)
        return map;
    for (unsigned i = count; i-- > 0;) { // the last child is on top
        XWindowAttributes a{};
        if (XGetWindowAttributes(display, children[i], &a) != 0 && a.map_state == IsViewable &&
            a.c_class == InputOutput && a.colormap != None) {
            map = a.colormap;
            break;
        }
    }
    if (children != nullptr)
        XFree(children);
    return map;
}

struct Area {
    int x = 0, y = 0, width = 0, height = 0; // a width of 0: the whole screen
};

int grab(const std::string& out, Area area) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::cerr << "screencheck: cannot open the display\n";
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, root, &attributes);
    if (area.width == 0)
        area = {0, 0, attributes.width, attributes.height};
    if (area.x < 0 || area.y < 0 || area.width <= 0 || area.height <= 0 ||
        area.x + area.width > attributes.width || area.y + area.height > attributes.height) {
        std::cerr << "screencheck: the area is not on the screen\n";
        XCloseDisplay(display);
        return 2;
    }
    XImage* image = XGetImage(display, root, area.x, area.y, unsigned(area.width),
                              unsigned(area.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        std::cerr << "screencheck: cannot read the screen\n";
        XCloseDisplay(display);
        return 2;
    }
    PngImage png;
    png.width = area.width;
    png.height = area.height;
    png.colorType = 2;
    png.data.reserve(std::size_t(png.width) * std::size_t(png.height) * 3);
    Visual* visual = attributes.visual;
    if (visual->c_class == TrueColor || visual->c_class == DirectColor) {
        const Channel red(visual->red_mask), green(visual->green_mask), blue(visual->blue_mask);
        for (int y = 0; y < png.height; ++y)
            for (int x = 0; x < png.width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                png.data.push_back(red.of(p));
                png.data.push_back(green.of(p));
                png.data.push_back(blue.of(p));
            }
    } else {
        // Indexed visual: the pixels mean what the colour map of the window that shows them says,
        // and a program with a palette of its own gives its windows a colour map of their own.
        // The topmost window that is shown on the screen lends its map to the whole shot.
        const Colormap map = topWindowColormap(display, root, attributes.colormap);
        const int cells = std::min(visual->map_entries, 256);
        std::vector<XColor> colours(static_cast<std::size_t>(cells));
        for (int i = 0; i < cells; ++i)
            colours[std::size_t(i)].pixel = static_cast<unsigned long>(i);
        XQueryColors(display, map, colours.data(), cells);
        for (int y = 0; y < png.height; ++y)
            for (int x = 0; x < png.width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                const XColor c = p < colours.size() ? colours[p] : XColor{};
                png.data.push_back(static_cast<std::uint8_t>(c.red >> 8));
                png.data.push_back(static_cast<std::uint8_t>(c.green >> 8));
                png.data.push_back(static_cast<std::uint8_t>(c.blue >> 8));
            }
    }
    XDestroyImage(image);
    XCloseDisplay(display);
    if (const std::string e = showsaver::writeAtomically(out, showsaver::encodePng(png));
        !e.empty()) {
        std::cerr << "screencheck: " << e << '\n';
        return 2;
    }
    return 0;
}

int depth() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::cerr << "screencheck: cannot open the display\n";
        return 2;
    }
    std::cout << DefaultDepth(display, DefaultScreen(display)) << '\n';
    XCloseDisplay(display);
    return 0;
}

bool readPng(const std::string& path, RgbImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        std::cerr << "screencheck: " << path << ": " << png.message << '\n';
        return false;
    }
    png.format = PNG_FORMAT_RGB;
    image.width = int(png.width);
    image.height = int(png.height);
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
        std::cerr << "screencheck: " << path << ": " << png.message << '\n';
        png_image_free(&png);
        return false;
    }
    return true;
}

bool parseBits(const std::string& text, int (&bits)[3]) {
    int r = 0, g = 0, b = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%d,%d,%d%c", &r, &g, &b, &tail) != 3)
        return false;
    for (int v : {r, g, b})
        if (v < 1 || v > 8)
            return false;
    bits[0] = r;
    bits[1] = g;
    bits[2] = b;
    return true;
}

int diff(const std::vector<std::string>& args) {
    if (args.size() < 2) {
        std::cerr << "screencheck diff: expected two PNG files\n";
        return 2;
    }
    int bits[3] = {8, 8, 8};
    int tolerance = 0;
    bool shape = false, placed = false;
    int atX = 0, atY = 0;
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--shape") {
            shape = true;
            continue;
        }
        if (args[i] == "--bits" && i + 1 < args.size() && parseBits(args[i + 1], bits)) {
            ++i;
        } else if (args[i] == "--at" && i + 1 < args.size() &&
                   std::sscanf(args[i + 1].c_str(), "%d,%d", &atX, &atY) == 2) {
            placed = true;
            ++i;
        } else if (args[i] == "--tolerance" && i + 1 < args.size()) {
            tolerance = std::atoi(args[++i].c_str());
        } else {
            std::cerr << "screencheck diff: unknown or bad option " << args[i] << '\n';
            return 2;
        }
    }
    RgbImage a, b;
    if (!readPng(args[0], a) || !readPng(args[1], b))
        return 2;
    if (placed) {
        if (atX < 0 || atY < 0 || atX + b.width > a.width || atY + b.height > a.height) {
            std::cout << b.width << "x" << b.height << " at " << atX << "," << atY
                      << " does not fit in " << a.width << "x" << a.height << '\n';
            return 1;
        }
        // B on black, as large as A.
        RgbImage whole{a.width, a.height, std::vector<std::uint8_t>(a.rgb.size(), 0)};
        for (int y = 0; y < b.height; ++y)
            std::copy_n(b.rgb.begin() + std::ptrdiff_t(y) * b.width * 3, std::size_t(b.width) * 3,
                        whole.rgb.begin() + (std::ptrdiff_t(atY + y) * a.width + atX) * 3);
        b = std::move(whole);
    }
    if (a.width != b.width || a.height != b.height) {
        std::cout << "sizes differ: " << a.width << "x" << a.height << " and " << b.width << "x"
                  << b.height << '\n';
        return 1;
    }
    long differing = 0, largest = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const std::size_t at = (std::size_t(y) * std::size_t(a.width) + std::size_t(x)) * 3;
            long worst = 0;
            if (shape) {
                const bool blackA = (a.rgb[at] | a.rgb[at + 1] | a.rgb[at + 2]) == 0;
                const bool blackB = (b.rgb[at] | b.rgb[at + 1] | b.rgb[at + 2]) == 0;
                if (blackA != blackB && differing++ == 0) {
                    firstX = x;
                    firstY = y;
                }
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                const int shift = 8 - bits[c];
                worst = std::max<long>(
                    worst, std::abs((a.rgb[at + c] >> shift) - (b.rgb[at + c] >> shift)));
            }
            largest = std::max(largest, worst);
            if (worst > tolerance) {
                if (differing++ == 0) {
                    firstX = x;
                    firstY = y;
                }
            }
        }
    std::cout << a.width << "x" << a.height << " pixels compared ";
    if (shape)
        std::cout << "as black or not";
    else
        std::cout << "in " << bits[0] << "," << bits[1] << "," << bits[2] << " bits";
    std::cout << ": " << differing << " differ";
    if (differing > 0)
        std::cout << " (first at " << firstX << "," << firstY << ")";
    if (!shape)
        std::cout << ", largest channel difference " << largest;
    std::cout << '\n';
    return differing == 0 ? 0 : 1;
}

// Where B lies in A pixel for pixel: prints "X Y" of the first place from the top left, as a shot
// of a window that the compositor placed where it chose is found on the screen.
int find(const std::vector<std::string>& args) {
    RgbImage a, b;
    if (!readPng(args[0], a) || !readPng(args[1], b))
        return 2;
    const auto row = [](const RgbImage& image, int x, int y) {
        return image.rgb.begin() + (std::ptrdiff_t(y) * image.width + x) * 3;
    };
    const std::size_t rowBytes = std::size_t(b.width) * 3;
    for (int y = 0; y + b.height <= a.height; ++y)
        for (int x = 0; x + b.width <= a.width; ++x) {
            int same = 0;
            while (same < b.height &&
                   std::equal(row(b, 0, same), row(b, 0, same) + rowBytes, row(a, x, y + same)))
                ++same;
            if (same == b.height) {
                std::cout << x << ' ' << y << '\n';
                return 0;
            }
        }
    std::cout << b.width << "x" << b.height << " is nowhere in " << a.width << "x" << a.height
              << '\n';
    return 1;
}

int bounds(const std::string& path) {
    RgbImage a;
    if (!readPng(path, a))
        return 2;
    int left = a.width, top = a.height, right = -1, bottom = -1;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const auto p = a.rgb.begin() + (std::ptrdiff_t(y) * a.width + x) * 3;
            if (p[0] == 0 && p[1] == 0 && p[2] == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    if (right < 0) {
        std::cout << a.width << "x" << a.height << " is all black\n";
        return 1;
    }
    std::cout << left << ' ' << top << ' ' << right - left + 1 << ' ' << bottom - top + 1 << '\n';
    return 0;
}

} // namespace

int input(const std::vector<std::string>& args) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::cerr << "screencheck input: cannot open the display\n";
        return 2;
    }
    int status = 0;
    if ((args.size() == 1 || args.size() == 2) && args[0] == "key") {
        const KeySym name = args.size() == 2 ? XStringToKeysym(args[1].c_str()) : XK_space;
        const KeyCode key = name != NoSymbol ? XKeysymToKeycode(display, name) : 0;
        if (key == 0) {
            std::cerr << "screencheck input: no such key " << args[1] << '\n';
            XCloseDisplay(display);
            return 2;
        }
        XTestFakeKeyEvent(display, key, True, CurrentTime);
        XTestFakeKeyEvent(display, key, False, CurrentTime);
    } else if (args.size() == 1 && args[0] == "click") {
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
    } else if (args.size() == 1 && args[0] == "where") {
        Window root = 0, child = 0;
        int x = 0, y = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &wx, &wy, &mask);
        std::cout << x << ' ' << y << '\n';
    } else if (args.size() == 3 && args[0] == "move") {
        XTestFakeMotionEvent(display, -1, std::atoi(args[1].c_str()), std::atoi(args[2].c_str()),
                             CurrentTime);
    } else {
        std::cerr << "screencheck input: expected key, click or move X Y\n";
        status = 2;
    }
    XSync(display, False);
    XCloseDisplay(display);
    return status;
}

int window() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::cerr << "screencheck window: cannot open the display\n";
        return 2;
    }
    const int screen = DefaultScreen(display);
    const Window w = XCreateSimpleWindow(
        display, RootWindow(display, screen), 0, 0, DisplayWidth(display, screen),
        DisplayHeight(display, screen), 0, 0, WhitePixel(display, screen));
    XSelectInput(display, w, StructureNotifyMask);
    XMapWindow(display, w);
    for (;;) { // until mapped, so that whoever reads the id can draw at once
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify)
            break;
    }
    std::cout << w << std::endl;
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
    }
}

int resize(const std::vector<std::string>& args) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::cerr << "screencheck resize: cannot open the display\n";
        return 2;
    }
    const Window w = std::strtoul(args[0].c_str(), nullptr, 0);
    const int width = std::atoi(args[1].c_str()), height = std::atoi(args[2].c_str());
    if (w == 0 || width <= 0 || height <= 0) {
        std::cerr << "screencheck resize: expected a window id and a size\n";
        XCloseDisplay(display);
        return 2;
    }
    XResizeWindow(display, w, unsigned(width), unsigned(height));
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}

// Every rectangle of every drawing request reaches us as its own event, in the order the server
// carried the requests out, so nothing is lost however late this program reads them.
int updates() {
    Display* display = XOpenDisplay(nullptr);
    int eventBase = 0, errorBase = 0;
    if (display == nullptr || !XDamageQueryExtension(display, &eventBase, &errorBase)) {
        std::cerr << "screencheck updates: no display with the DAMAGE extension\n";
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    (void)XDamageCreate(display, root, XDamageReportRawRectangles);
    XSync(display, False);
    std::cout << "ready" << std::endl;
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != eventBase + XDamageNotify)
            continue;
        const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
        std::cout << damage.area.x << ' ' << damage.area.y << ' ' << damage.area.width << ' '
                  << damage.area.height << std::endl;
    }
}

static int run(const std::vector<std::string>& args) {
    if (args.size() == 2 && args[0] == "grab")
        return grab(args[1], {});
    if (args.size() == 6 && args[0] == "grab")
        return grab(args[1], {std::atoi(args[2].c_str()), std::atoi(args[3].c_str()),
                              std::atoi(args[4].c_str()), std::atoi(args[5].c_str())});
    if (args.size() == 4 && args[0] == "resize")
        return resize({args.begin() + 1, args.end()});
    if (args.size() == 1 && args[0] == "depth")
        return depth();
    if (!args.empty() && args[0] == "diff")
        return diff({args.begin() + 1, args.end()});
    if (args.size() == 3 && args[0] == "find")
        return find({args.begin() + 1, args.end()});
    if (args.size() == 2 && args[0] == "bounds")
        return bounds(args[1]);
    if (!args.empty() && args[0] == "input")
        return input({args.begin() + 1, args.end()});
    if (args.size() == 1 && args[0] == "window")
        return window();
    if (args.size() == 1 && args[0] == "updates")
        return updates();
    std::cerr << "usage: screencheck grab OUT.png [X Y W H] | depth | diff A.png B.png "
                 "[--bits R,G,B] [--tolerance N] [--shape] [--at X,Y] | find A.png B.png "
                 "| bounds A.png "
                 "| input key|click|move X Y "
                 "| window | resize ID W H | updates\n";
    return 2;
}

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return showsaver::runWithinMemory("screencheck", args.size() >= 2 ? args[1] : "", 2, std::cerr,
                                      [&] { return run(args); });
}
