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
    std::filesystem::remove_all(path_, ec);
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

PngImage rgbGradient(int width, int height) {
    PngImage image = rgbPng(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            image.data.push_back(static_cast<std::uint8_t>(x * 16 + y));
            image.data.push_back(static_cast<std::uint8_t>(100 + y));
            image.data.push_back(static_cast<std::uint8_t>(200 - x));
        }
    return image;
}

std::vector<std::uint8_t> tinyWav(std::size_t dataBytes) {
    std::vector<std::uint8_t> v;
    putTag(v, "RIFF");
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
    std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(value & 0x7F)};
    while (value >>= 7)
        bytes.insert(bytes.begin(), static_cast<std::uint8_t>(0x80 | (value & 0x7F)));
    return bytes;
}

std::vector<std::uint8_t> midiLasting(std::uint32_t milliseconds) {
    // 500 ticks a quarter at the default 500000 us a quarter: one tick is one millisecond.
    std::vector<std::uint8_t> track = {0x00, 0x90, 60, 100};
    const auto delta = midiNumber(milliseconds);
    track.insert(track.end(), delta.begin(), delta.end());
    track.insert(track.end(), {0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00});
    return midiFile(0, 500, {track});
}

void writeShowFile(const std::string& path, const ShowContents& contents) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr) << path;
    const auto error = writeShow(contents, out);
    std::fclose(out);
    ASSERT_FALSE(error) << error->file << ": " << error->problem;
}

} // namespace showsaver::test
