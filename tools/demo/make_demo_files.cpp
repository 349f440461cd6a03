// Makes the built-in demo show's pictures and sounds: PNGs of several colour types and sizes, a
// short WAV tone and a MIDI tune, all computed here so the demo needs no downloads.
//
// usage: make_demo_files DIR
#include "toolkit/atomic_file.h"
#include "toolkit/png_write.h"
#include "toolkit/tool_main.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

using showsaver::PngImage;
using showsaver::rgbPng;

// The sun is tested before the hill and the sky is what remains, so each pixel gets one of three
// colours. At 800x600 the sun is a disc of radius 72 around (560, 180), and the hill's edge waves
// 48 pixels either side of row 360.
PngImage rgbLandscape(int width, int height) {
    PngImage image = rgbPng(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool sun = std::hypot(x - width * 0.7, y - height * 0.3) < height * 0.12;
            const bool hill = y > height * 0.6 + std::sin(x * 0.02) * height * 0.08;
            // Falls from 255 in the top row to 128 in the last: at y = 599 of 600, 599 * 128 / 600
            // is 127. The colours below therefore fit a byte.
            const int sky = 255 - y * 128 / height;
            image.data.push_back(static_cast<std::uint8_t>(sun ? 255 : hill ? 40 : sky / 3));
            image.data.push_back(static_cast<std::uint8_t>(sun    ? 220
                                                           : hill ? 150 + x % 7
                                                                  : sky / 2));
            image.data.push_back(static_cast<std::uint8_t>(sun ? 60 : hill ? 50 : sky));
        }
    return image;
}

PngImage paletteStripes(int width, int height) {
    PngImage image;
    image.width = width;
    image.height = height;
    image.colorType = 3;
    for (int i = 0; i < 16; ++i)
        image.palette.push_back({static_cast<std::uint8_t>(i * 16),
                                 static_cast<std::uint8_t>(255 - i * 12),
                                 static_cast<std::uint8_t>((i * 53) % 256)});
    // The table may be shorter than the palette: PNG treats entries without an alpha, here 3 to
    // 15, as opaque.
    image.paletteAlpha = {0, 64, 128}; // transparency the player ignores
    // One palette index per byte, in diagonal bands 20 pixels wide. At 320x240 x + y reaches 558,
    // band 27, so the modulo is needed to stay within the 16 entries.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.data.push_back(static_cast<std::uint8_t>(((x + y) / 20) % 16));
    return image;
}

PngImage greyChecker(int size) {
    PngImage image;
    image.width = size;
    image.height = size;
    image.colorType = 0;
    image.bitDepth = 1;
    // Depends on the width, colour type and depth, so those must be set first.
    const std::size_t rowBytes = image.rowBytes();
    // Starts black, because the loop only sets bits. The leftmost pixel is the highest bit: x = 10
    // sets 0x20 in byte 1 of its row.
    image.data.assign(rowBytes * size, 0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (((x / 25) + (y / 25)) % 2)
                image.data[y * rowBytes + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    return image;
}

PngImage rgba16Interlaced(int width, int height) {
    PngImage image;
    image.width = width;
    image.height = height;
    image.colorType = 6;
    image.bitDepth = 16;
    image.interlaced = true;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The first two ramps stay just below 65535. The third can exceed 16 bits, and the
            // byte casts below keep its low 16, so it wraps.
            const int v[4] = {x * 65535 / width, y * 65535 / height, (x ^ y) * 255, 30000};
            for (int s : v) {
                // PNG stores 16-bit samples high byte first: 32767 becomes 7F FF.
                image.data.push_back(static_cast<std::uint8_t>(s >> 8));
                image.data.push_back(static_cast<std::uint8_t>(s));
            }
        }
    return image;
}

// Appends the low `bytes` bytes of x, lowest first as WAVE needs: 22050 in 4 bytes is 22 56 00 00.
// `bytes` must not exceed 4, the width of x.
void put(std::vector<std::uint8_t>& v, std::uint32_t x, int bytes) {
    for (int i = 0; i < bytes; ++i)
        v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}

// One second of a 440 Hz tone, 22050 samples per second, 16-bit mono.
std::vector<std::uint8_t> toneWav() {
    const std::uint32_t rate = 22050, samples = rate;
    std::vector<std::uint8_t> v = {'R', 'I', 'F', 'F'};
    // Counts all that follows this field: 4 for the WAVE id, 24 for the format chunk, 8 for the
    // data chunk's header, then the samples.
    put(v, 36 + samples * 2, 4);
    v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(v, 16, 4);
    put(v, 1, 2);
    put(v, 1, 2);
    put(v, rate, 4);
    put(v, rate * 2, 4);
    put(v, 2, 2);
    put(v, 16, 2);
    v.insert(v.end(), {'d', 'a', 't', 'a'});
    put(v, samples * 2, 4);
    // 440 whole cycles fit the second, so the end meets the start without a jump. Going through
    // int16_t keeps the two's complement bits of negative samples.
    for (std::uint32_t i = 0; i < samples; ++i)
        put(v,
            static_cast<std::uint16_t>(
                static_cast<std::int16_t>(8000 * std::sin(i * 2 * 3.14159265358979 * 440 / rate))),
            2);
    return v;
}

// A rising scale of eight notes, format 0.
std::vector<std::uint8_t> scaleMidi() {
    std::vector<std::uint8_t> track;
    // Each note starts at once and is released 0x60 = 96 ticks later, a quarter note at the
    // header's division of 96. Times below 0x80 fit one byte; longer ones would need MIDI's
    // multi-byte form.
    for (int note : {60, 62, 64, 65, 67, 69, 71, 72})
        track.insert(track.end(), {0x00, 0x90, static_cast<std::uint8_t>(note), 90, 0x60, 0x80,
                                   static_cast<std::uint8_t>(note), 0});
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<std::uint8_t> v = {'M', 'T', 'h', 'd', 0,  0,   0,   6,   0,
                                   0,   0,   1,   0,   96, 'M', 'T', 'r', 'k'};
    // Taken once the end-of-track event is in, since the length includes it: 8 * 8 + 4 = 68. MIDI
    // wants it high byte first, so put() does not serve here.
    const auto n = static_cast<std::uint32_t>(track.size());
    v.insert(v.end(), {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                       static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
    v.insert(v.end(), track.begin(), track.end());
    return v;
}

} // namespace

static int run(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo_files DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // Everything is computed in memory before the first file is written.
    const std::pair<const char*, std::vector<std::uint8_t>> files[] = {
        {"landscape.png", showsaver::encodePng(rgbLandscape(800, 600))},
        {"stripes.png", showsaver::encodePng(paletteStripes(320, 240))},
        {"checker.png", showsaver::encodePng(greyChecker(200))},
        {"ramp.png", showsaver::encodePng(rgba16Interlaced(1280, 720))},
        {"tone.wav", toneWav()},
        {"scale.mid", scaleMidi()},
    };
    for (const auto& [name, bytes] : files) {
        const std::string path = (dir / name).string();
        // An empty string means success. The first failure ends the run with 1, leaving the files
        // already written in place.
        const std::string error =
            bytes.empty() ? path + ": cannot encode" : showsaver::writeAtomically(path, bytes);
        if (!error.empty()) {
            std::fprintf(stderr, "make_demo_files: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}

int main(int argc, char** argv) {
    // This runs before run() has checked the argument count, so argv[1] is used only when it is
    // there.
    return showsaver::runWithinMemory("make_demo_files", argc == 2 ? argv[1] : "", 2, std::cerr,
                                      [&] { return run(argc, argv); });
}
