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
// A Standard MIDI File: the header with `format` and `division`, then one "MTrk" chunk for each
// track's event bytes (delta times included), each with its true length.
std::vector<std::uint8_t> midiFile(std::uint16_t format, std::uint16_t division,
                                   const std::vector<std::vector<std::uint8_t>>& tracks);
// A tune of one note that lasts `milliseconds` (at most 2^28 - 1) and then ends its track.
std::vector<std::uint8_t> midiLasting(std::uint32_t milliseconds);
// A tune that starts every note at once and holds them 1500 ms: a piano chord, a bass note and a
// flute at velocity 100 (a few General MIDI instruments as a tune of a show sounds them), or,
// `dense`, eight instruments of four notes each and the drums at velocity 127.
std::vector<std::uint8_t> midiEnsemble(bool dense);
// The variable-length number of a MIDI file.
std::vector<std::uint8_t> midiNumber(std::uint32_t value);

// Writes a show made of `pictures` to `path`, with an empty program image unless a player path
// is given in contents. Fails the current test on error.
void writeShowFile(const std::string& path, const ShowContents& contents);
// Gives a show that has no pictures one, a 2 x 2 PNG written beside `showPath`: a file without
// pictures holds no show, and the settings and the dialog tests need a show that is one.
void addOnePicture(ShowContents& contents, const std::string& showPath);

} // namespace showsaver::test
