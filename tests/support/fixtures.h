// Small fixtures the tests make for themselves: temporary folders, files, PNG images and shows.
#pragma once

#include "archive/show_writer.h"
#include "toolkit/png_write.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace showsaver::test {

// A fresh folder, removed with everything in it when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> readFile(const std::string& path);

// An 8-bit RGB image whose pixel (x, y) has red x*16+y, green 100+y, blue 200-x (mod 256).
PngImage rgbGradient(int width, int height);

// A minimal WAV file image (RIFF/WAVE with fmt and data chunks) and a minimal MIDI file image.
std::vector<std::uint8_t> tinyWav(std::size_t dataBytes = 16);
std::vector<std::uint8_t> tinyMidi();

// Writes a show made of `pictures` to `path`, with an empty program image unless a player path
// is given in contents. Fails the current test on error.
void writeShowFile(const std::string& path, const ShowContents& contents);

} // namespace showsaver::test
