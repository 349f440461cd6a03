// A small show made in memory for the targets that run the player: two PNG pictures and a JPEG,
// with a WAV and a MIDI sound, named FixtureShowName. Everything lives in in-memory files.
#pragma once

#include "archive/show_writer.h"
#include "fuzz_support.h"
#include "toolkit/jpeg_write.h"
#include "toolkit/png_write.h"

#include <cstring>
#include <memory>

namespace showsaver::fuzz {

// The fixture stores this name in its trailer, and the run target ends its registry key with it,
// so a change here reaches both.
inline constexpr const char* FixtureShowName = "Fuzz show";

// Offsets into the trailer (the last TrailerSize bytes of the file).
inline constexpr std::size_t TrailerPictureFlagsAt = 8;
// First of four flags spaced four bytes apart, at 36, 40, 44 and 48; the run target sets the first
// byte of each.
inline constexpr std::size_t TrailerPresetFlagAt = 36;

// Builds a 44-byte header and then dataBytes samples: 12000 gives 12044 bytes, 1.5 seconds of
// sound at 8000 bytes a second.
inline std::vector<std::uint8_t> tinyWavBytes(std::uint32_t dataBytes) {
    std::vector<std::uint8_t> v;
    // Writes the lowest byte first, as RIFF requires: put(8000, 4) appends 0x40, 0x1F, 0, 0.
    const auto put = [&](std::uint32_t x, int bytes) {
        for (int i = 0; i < bytes; ++i)
            v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
    };
    const auto text = [&](const char* t) { v.insert(v.end(), t, t + 4); };
    text("RIFF");
    // The RIFF size excludes its own tag and size field: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make 36.
    put(36 + dataBytes, 4);
    text("WAVE");
    text("fmt ");
    put(16, 4);
    put(1, 2);    // PCM
    put(1, 2);    // mono
    put(8000, 4); // rate
    put(8000, 4); // bytes a second
    put(1, 2);    // block
    put(8, 2);    // bits
    text("data");
    put(dataBytes, 4);
    for (std::uint32_t i = 0; i < dataBytes; ++i)
        v.push_back(static_cast<std::uint8_t>(128 + (i % 32)));
    return v;
}

// A single track at 96 ticks a quarter note: note 60 goes on, then off 0x60 (96) ticks later, half
// a second at the default tempo. The track length of 12 counts the three four-byte events, so it
// must change with them.
inline std::vector<std::uint8_t> tinyMidiBytes() {
    return {'M', 'T', 'h', 'd', 0,  0,    0,    6,  0,   0,    0,    1,  0, 96,   'M',  'T',  'r',
            'k', 0,   0,   0,   12, 0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
}

// The program file of the fixture show, made once.
inline const std::vector<std::uint8_t>& fixtureShow() {
    static const std::vector<std::uint8_t> bytes = [] {
        static MemoryFile pictureA("picture-a"), pictureB("picture-b"), pictureC("picture-c");
        static MemoryFile wav("sound-wav"), midi("sound-mid"), out("show-out");
        // Small: the floating mode draws the picture a thousand times a virtual second.
        pictureA.write(encodePng(solidPng(16, 12, 200, 40, 40)));
        pictureB.write(encodePng(solidPng(12, 16, 40, 200, 90)));
        JpegImage jpeg;
        jpeg.width = 20;
        jpeg.height = 10;
        jpeg.data.assign(20 * 10 * 3, 150);
        pictureC.write(encodeJpeg(jpeg));
        wav.write(tinyWavBytes(12000));
        midi.write(tinyMidiBytes());

        ShowContents contents;
        std::strcpy(contents.trailer.showName.data(), FixtureShowName);
        std::strcpy(contents.trailer.title.data(), "Fuzz");
        contents.preset.delay = 2;
        contents.pictures = {
            {pictureA.path(), PictureKind::Png, ShowSound{wav.path(), false}},
            {pictureB.path(), PictureKind::Png, ShowSound{midi.path(), true}},
            {pictureC.path(), PictureKind::Jpeg, std::nullopt},
        };
        std::FILE* file = std::fopen(out.path().c_str(), "w+b");
        check(file != nullptr, "the fixture show cannot be written");
        check(!writeShow(contents, file), "the fixture show cannot be written");
        std::vector<std::uint8_t> made;
        std::rewind(file);
        std::uint8_t buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            made.insert(made.end(), buffer, buffer + n);
        std::fclose(file);
        return made;
    }();
    return bytes;
}

} // namespace showsaver::fuzz
