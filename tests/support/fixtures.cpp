/*
 * Makes the inputs the tests feed to the program, either as byte vectors in memory or as files on
 * disk. The MIDI tunes are built in layers: midiLasting and midiEnsemble write the events of a
 * single track, midiNumber encodes their waiting times, and midiFile adds the chunk headers and
 * lengths. The functions that write files report failure through fatal assertions, which return
 * only from the helper itself, so the calling test carries on unless it checks for failure.
 */
#include "support/fixtures.h"

#include "support/byte_builders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>

namespace showsaver::test {

TempDir::TempDir() {
    // create_directory gives false when the folder already exists, so a name already taken draws
    // another number and no two objects share a folder. Other failures throw and end the loop.
    std::random_device entropy;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
        path_ = base / ("showsaver-test-" + std::to_string(entropy()));
        if (std::filesystem::create_directory(path_))
            break;
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // The overload with an error code reports failures there instead of throwing; an exception
    // leaving a destructor would end the test program.
    std::filesystem::remove_all(path_, ec);
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open has already set the stream's fail state, so this check catches it too.
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

PngImage rgbGradient(int width, int height) {
    PngImage image = rgbPng(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Up to 16 x 16 pixels each red value occurs once, so swapped or shifted pixels show:
            // (1, 2) gives 18, 102, 199.
            image.data.push_back(static_cast<std::uint8_t>(x * 16 + y));
            image.data.push_back(static_cast<std::uint8_t>(100 + y));
            image.data.push_back(static_cast<std::uint8_t>(200 - x));
        }
    return image;
}

std::vector<std::uint8_t> tinyWav(std::size_t dataBytes) {
    std::vector<std::uint8_t> v;
    putTag(v, "RIFF");
    // The size counts what follows this field: "WAVE", the fmt chunk with its 8-byte head, the
    // data head and the samples. 16 data bytes give 52, in a file of 60.
    put32(v, static_cast<std::uint32_t>(4 + 8 + 16 + 8 + dataBytes));
    putTag(v, "WAVE");
    putTag(v, "fmt ");
    put32(v, 16);
    put16(v, 1);    // PCM
    put16(v, 1);    // mono
    put32(v, 8000); // samples per second
    put32(v, 8000); // bytes per second
    put16(v, 1);    // block align
    put16(v, 8);    // bits per sample
    putTag(v, "data");
    put32(v, static_cast<std::uint32_t>(dataBytes));
    // Unsigned 8-bit sound rests at 128, so the samples alternate 108, 148 around silence.
    for (std::size_t i = 0; i < dataBytes; ++i)
        v.push_back(static_cast<std::uint8_t>(128 + (i % 2 ? 20 : -20)));
    return v;
}

std::vector<std::uint8_t> tinyMidi() {
    // Header: format 0, one track, 96 ticks per quarter; one note on and off, end of track.
    return {'M', 'T', 'h', 'd', 0,  0,    0,    6,  0,   0,    0,    1,  0, 96,   'M',  'T',  'r',
            'k', 0,   0,   0,   12, 0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
}

std::vector<std::uint8_t> midiFile(std::uint16_t format, std::uint16_t division,
                                   const std::vector<std::vector<std::uint8_t>>& tracks) {
    std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    putBe16(file, format);
    putBe16(file, static_cast<std::uint32_t>(tracks.size()));
    putBe16(file, division);
    for (const auto& track : tracks) {
        putTag(file, "MTrk");
        putBe32(file, static_cast<std::uint32_t>(track.size()));
        file.insert(file.end(), track.begin(), track.end());
    }
    return file;
}

std::vector<std::uint8_t> midiNumber(std::uint32_t value) {
    // The lowest seven bits go last, without the continuation bit; higher groups are put in front
    // with it set. 1500 is 11 * 128 + 92 and becomes 0x8B 0x5C, and 0 still gives one byte.
    std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(value & 0x7F)};
    while (value >>= 7)
        bytes.insert(bytes.begin(), static_cast<std::uint8_t>(0x80 | (value & 0x7F)));
    return bytes;
}

std::vector<std::uint8_t> midiLasting(std::uint32_t milliseconds) {
    // 500 ticks a quarter at the default 500000 us a quarter: one tick is one millisecond.
    std::vector<std::uint8_t> track = {0x00, 0x90, 60, 100};
    // The wait stands before the note off, so it is the length of the note.
    const auto delta = midiNumber(milliseconds);
    track.insert(track.end(), delta.begin(), delta.end());
    track.insert(track.end(), {0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00});
    return midiFile(0, 500, {track});
}

std::vector<std::uint8_t> midiEnsemble(bool dense) {
    struct Part {
        std::uint8_t channel, program;
        std::vector<std::uint8_t> notes;
    };
    // A piano chord over a bass note, a flute above: what a short tune of a show starts with.
    std::vector<Part> parts = {{0, 0, {60, 64, 67}}, {1, 32, {36}}, {2, 73, {72}}};
    std::uint8_t velocity = 100;
    if (dense) {
        // Everything at once, as loud as a tune can ask: eight instruments of four notes (the
        // SoundFont's loudest, its strings, among them) and the drums.
        parts.clear();
        const std::uint8_t programs[] = {0, 19, 24, 33, 48, 61, 65, 73};
        // Each channel stacks four notes five semitones apart, one semitone above the channel
        // before: channel 0 has 48, 53, 58, 63 and channel 7 has 55, 60, 65, 70.
        for (std::uint8_t c = 0; c < 8; ++c)
            parts.push_back({c,
                             programs[c],
                             {std::uint8_t(48 + c), std::uint8_t(53 + c), std::uint8_t(58 + c),
                              std::uint8_t(63 + c)}});
        parts.push_back({9, 0, {36, 38, 42, 49}});
        velocity = 127;
    }
    std::vector<std::uint8_t> track;
    // Instruments are chosen before any note starts. Channel 9 is General MIDI's percussion
    // channel, so its program of 0 is never sent.
    for (const Part& p : parts)
        if (p.channel != 9)
            track.insert(track.end(), {0x00, std::uint8_t(0xC0 | p.channel), p.program});
    for (const Part& p : parts)
        for (std::uint8_t note : p.notes)
            track.insert(track.end(), {0x00, std::uint8_t(0x90 | p.channel), note, velocity});
    // 500 ticks a quarter at the default tempo: held for 1500 ms.
    const auto held = midiNumber(1500);
    track.insert(track.end(), held.begin(), held.end());
    // The first note off already has its delta time, the 1500 ticks just written; the others need
    // a zero so that all notes end together.
    bool first = true;
    for (const Part& p : parts)
        for (std::uint8_t note : p.notes) {
            if (!first)
                track.push_back(0x00);
            first = false;
            track.insert(track.end(), {std::uint8_t(0x80 | p.channel), note, 0});
        }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    return midiFile(0, 500, {track});
}

void writeShowFile(const std::string& path, const ShowContents& contents) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr) << path;
    const auto error = writeShow(contents, out);
    // Closed before the assertion, which may return early.
    std::fclose(out);
    ASSERT_FALSE(error) << error->file << ": " << error->problem;
}

void addOnePicture(ShowContents& contents, const std::string& showPath) {
    // The name depends only on the show's path, so a second call for the same show overwrites the
    // file. Nothing here deletes it.
    const std::string png = showPath + ".picture.png";
    writeFile(png, encodePng(rgbGradient(2, 2)));
    contents.pictures.push_back({png, PictureKind::Png, std::nullopt});
}

} // namespace showsaver::test
