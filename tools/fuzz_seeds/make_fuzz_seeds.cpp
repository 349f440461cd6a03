// Makes the small files the fuzz targets' seed corpora are made from: pictures of every kind the
// player decodes (each PNG colour type and bit depth, interlaced, with transparency and with the
// chunks the loader skips; JPEGs of every colour layout, baseline and progressive), sounds of every
// WAVE format and chunk the player reads, MIDI tunes with every event kind and timing division,
// and shows with every flag of the trailer and the odd tables the reader must survive. Everything
// is computed here and kept to a few hundred bytes a file.
//
// usage: make_fuzz_seeds DIR   (writes DIR/pictures, DIR/sounds, DIR/shows; DIR/source.ppm is a
//                              colour picture for other encoders)
#include "archive/show_writer.h"
#include "common/byte_order.h"
#include "support/png_fixture.h"
#include "toolkit/jpeg_write.h"
#include "toolkit/png_write.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace showsaver;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr int PictureWidth = 13; // odd sizes: padded rows, partial blocks and MCUs
constexpr int PictureHeight = 9;

void writeFile(const fs::path& path, const Bytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
        std::fclose(f) != 0)
        throw std::runtime_error(path.string() + ": cannot be written");
}

Bytes readFile(const fs::path& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        throw std::runtime_error(path.string() + ": cannot be read");
    Bytes bytes;
    std::uint8_t buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

void putBe32(Bytes& v, std::uint32_t x) {
    for (int shift = 24; shift >= 0; shift -= 8)
        v.push_back(static_cast<std::uint8_t>(x >> shift));
}
void putLe(Bytes& v, std::uint32_t x, int bytes) {
    for (int i = 0; i < bytes; ++i)
        v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}
void putText(Bytes& v, const char* text) {
    v.insert(v.end(), text, text + std::strlen(text));
}

// --- Pictures ----------------------------------------------------------------------------------

// A sample of `bits` at pixel x, y of channel c: a pattern that uses the whole range.
std::uint32_t sample(int x, int y, int c, int bits) {
    const std::uint32_t top = (1u << bits) - 1;
    return std::uint32_t(x * 37 + y * 91 + c * 53 + x * y * 7) % (top + 1);
}

PngImage png(int colorType, int bitDepth, bool interlaced = false, int width = PictureWidth,
             int height = PictureHeight) {
    PngImage image = test::packedPng(colorType, bitDepth, width, height, interlaced,
                                     [bitDepth](int x, int y, int c) {
                                         return sample(x, y, c, bitDepth);
                                     });
    if (colorType == 3) {
        for (int i = 0; i < (1 << bitDepth); ++i)
            image.palette.push_back({static_cast<std::uint8_t>(i * 255 / ((1 << bitDepth) - 1)),
                                     static_cast<std::uint8_t>(255 - i * 7),
                                     static_cast<std::uint8_t>(i * 97)});
    }
    return image;
}

// A chunk with its checksum.
Bytes chunk(const char* type, const Bytes& data) {
    Bytes out;
    putBe32(out, static_cast<std::uint32_t>(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    putBe32(out, static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
    return out;
}

// The file with `extra` chunks put right behind the header chunk (signature 8 + IHDR 25 bytes).
Bytes withChunksAfterHeader(const Bytes& file, const std::vector<Bytes>& extra) {
    Bytes out(file.begin(), file.begin() + 33);
    for (const Bytes& c : extra)
        out.insert(out.end(), c.begin(), c.end());
    out.insert(out.end(), file.begin() + 33, file.end());
    return out;
}

// The file with its image data split into chunks of at most `piece` bytes.
Bytes withSplitImageData(const Bytes& file, std::size_t piece) {
    Bytes out(file.begin(), file.begin() + 8);
    Bytes data;
    std::size_t at = 8;
    bool placed = false;
    while (at + 12 <= file.size()) {
        const std::uint32_t length = std::uint32_t(file[at]) << 24 | std::uint32_t(file[at + 1]) << 16 |
                                     std::uint32_t(file[at + 2]) << 8 | file[at + 3];
        const bool idat = std::memcmp(&file[at + 4], "IDAT", 4) == 0;
        if (idat) {
            data.insert(data.end(), file.begin() + std::ptrdiff_t(at + 8),
                        file.begin() + std::ptrdiff_t(at + 8 + length));
        } else {
            if (!data.empty() && !placed) {
                for (std::size_t i = 0; i < data.size(); i += piece) {
                    const Bytes part(data.begin() + std::ptrdiff_t(i),
                                     data.begin() + std::ptrdiff_t(std::min(data.size(), i + piece)));
                    const Bytes c = chunk("IDAT", part);
                    out.insert(out.end(), c.begin(), c.end());
                }
                placed = true;
            }
            out.insert(out.end(), file.begin() + std::ptrdiff_t(at),
                       file.begin() + std::ptrdiff_t(at + 12 + length));
        }
        at += 12 + length;
    }
    return out;
}

JpegImage jpeg(JpegImage::Layout layout, bool progressive = false, int quality = 50) {
    JpegImage image;
    image.width = PictureWidth;
    image.height = PictureHeight;
    image.layout = layout;
    image.progressive = progressive;
    image.quality = quality;
    const int n = image.samplesPerPixel();
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < n; ++c)
                image.data.push_back(static_cast<std::uint8_t>(sample(x, y, c, 8)));
    return image;
}

void makePictures(const fs::path& dir) {
    fs::create_directories(dir);
    const auto put = [&](const std::string& name, const Bytes& bytes) {
        if (bytes.empty())
            throw std::runtime_error(name + ": the encoder refused it");
        writeFile(dir / name, bytes);
    };
    // Every colour type at every bit depth it allows.
    const struct {
        int colorType;
        std::vector<int> depths;
        const char* name;
    } types[] = {{0, {1, 2, 4, 8, 16}, "grey"},
                 {2, {8, 16}, "rgb"},
                 {3, {1, 2, 4, 8}, "palette"},
                 {4, {8, 16}, "grey-alpha"},
                 {6, {8, 16}, "rgba"}};
    for (const auto& t : types)
        for (int depth : t.depths)
            put("png-" + std::string(t.name) + std::to_string(depth) + ".png",
                encodePng(png(t.colorType, depth)));
    // Interlaced, each kind of row the loader converts.
    for (const auto& t : types)
        put("png-" + std::string(t.name) + "-interlaced.png",
            encodePng(png(t.colorType, t.depths.back() == 16 ? 16 : 8, true)));
    put("png-grey2-interlaced.png", encodePng(png(0, 2, true)));
    // Transparency: a palette's alpha table, and the one transparent colour of grey and RGB.
    PngImage palette = png(3, 4);
    palette.paletteAlpha = {0, 128, 255, 7};
    put("png-palette4-trns.png", encodePng(palette));
    PngImage grey = png(0, 8);
    grey.transparentColour = std::array<std::uint16_t, 3>{12, 0, 0};
    put("png-grey8-trns.png", encodePng(grey));
    PngImage grey16 = png(0, 16);
    grey16.transparentColour = std::array<std::uint16_t, 3>{300, 0, 0};
    put("png-grey16-trns.png", encodePng(grey16));
    PngImage rgb = png(2, 8);
    rgb.transparentColour = std::array<std::uint16_t, 3>{1, 2, 3};
    put("png-rgb8-trns.png", encodePng(rgb));
    // Sizes at the edges: one pixel, a line, a tall column, and the shortest stride.
    put("png-1x1.png", encodePng(png(2, 8, false, 1, 1)));
    put("png-line.png", encodePng(png(0, 8, false, 300, 1)));
    put("png-column.png", encodePng(png(2, 8, false, 2, 200)));
    put("png-64x48.png", encodePng(png(2, 8, false, 64, 48)));
    // The chunks the loader skips, and image data split into many chunks.
    const Bytes plain = encodePng(png(2, 8));
    put("png-chunks.png",
        withChunksAfterHeader(plain, {chunk("gAMA", {0, 0, 0xB1, 0x8F}),
                                      chunk("tEXt", {'K', 'e', 'y', 0, 'v', 'a', 'l'}),
                                      chunk("zTXt", {'K', 0, 0, 0x78, 0x9C, 0x03, 0, 0, 0, 0, 1}),
                                      chunk("iCCP", {'p', 0, 0, 0x78, 0x9C, 0x03, 0, 0, 0, 0, 1}),
                                      chunk("pHYs", {0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1}),
                                      chunk("prIv", {1, 2, 3})}));
    put("png-split-data.png", withSplitImageData(plain, 16));
    // Damaged: cut inside the image data, and a checksum that does not match.
    put("png-cut.png", Bytes(plain.begin(), plain.begin() + std::ptrdiff_t(plain.size() - 20)));
    Bytes badCrc = plain;
    badCrc[29] ^= 0x55; // inside the header chunk's checksum
    put("png-bad-crc.png", badCrc);

    using L = JpegImage::Layout;
    const struct {
        L layout;
        const char* name;
    } layouts[] = {{L::Grey, "grey"},  {L::YCbCr, "ycbcr"}, {L::Rgb, "rgb"},
                   {L::Cmyk, "cmyk"},  {L::Ycck, "ycck"},   {L::TwoChannels, "two-channels"}};
    for (const auto& l : layouts) {
        put("jpeg-" + std::string(l.name) + ".jpg", encodeJpeg(jpeg(l.layout)));
        put("jpeg-" + std::string(l.name) + "-progressive.jpg", encodeJpeg(jpeg(l.layout, true)));
    }
    JpegImage plainCmyk = jpeg(L::Cmyk);
    plainCmyk.adobeMarker = false;
    put("jpeg-cmyk-no-adobe.jpg", encodeJpeg(plainCmyk));
    put("jpeg-ycbcr-q100.jpg", encodeJpeg(jpeg(L::YCbCr, false, 100)));
    const Bytes baseline = encodeJpeg(jpeg(L::YCbCr));
    put("jpeg-cut.jpg", Bytes(baseline.begin(), baseline.begin() + std::ptrdiff_t(baseline.size() / 2)));

    // A colour picture for the encoders the corpus script runs (other samplings, arithmetic
    // coding, restart markers).
    Bytes ppm;
    putText(ppm, ("P6\n" + std::to_string(PictureWidth) + " " + std::to_string(PictureHeight) +
                  "\n255\n")
                     .c_str());
    for (int y = 0; y < PictureHeight; ++y)
        for (int x = 0; x < PictureWidth; ++x)
            for (int c = 0; c < 3; ++c)
                ppm.push_back(static_cast<std::uint8_t>(sample(x, y, c, 8)));
    writeFile(dir.parent_path() / "source.ppm", ppm);
}

// --- Sounds ------------------------------------------------------------------------------------

// A WAVE file of `chunks` (each complete with id, size and data; odd sizes padded).
Bytes riff(const std::vector<std::pair<std::string, Bytes>>& chunks,
           std::optional<std::uint32_t> declaredRiffSize = std::nullopt) {
    Bytes body;
    putText(body, "WAVE");
    for (const auto& [id, data] : chunks) {
        putText(body, id.c_str());
        putLe(body, static_cast<std::uint32_t>(data.size()), 4);
        body.insert(body.end(), data.begin(), data.end());
        if (data.size() % 2 != 0)
            body.push_back(0);
    }
    Bytes out;
    putText(out, "RIFF");
    putLe(out, declaredRiffSize.value_or(static_cast<std::uint32_t>(body.size())), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes formatChunk(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                  std::optional<std::uint16_t> extraSize = std::nullopt) {
    Bytes f;
    const std::uint16_t block = static_cast<std::uint16_t>(channels * bits / 8);
    putLe(f, tag, 2);
    putLe(f, channels, 2);
    putLe(f, rate, 4);
    putLe(f, rate * block, 4);
    putLe(f, block, 2);
    putLe(f, bits, 2);
    if (extraSize)
        putLe(f, *extraSize, 2);
    return f;
}

// The extensible record: cbSize 22, valid bits, channel mask, sub-format (PCM 1 or float 3).
Bytes extensibleChunk(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                      std::uint8_t subFormat) {
    Bytes f = formatChunk(0xFFFE, channels, rate, bits, 22);
    putLe(f, bits, 2);
    putLe(f, channels == 1 ? 4u : 3u, 4);
    const std::uint8_t guid[16] = {subFormat, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                   0x80,      0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    f.insert(f.end(), guid, guid + 16);
    return f;
}

Bytes samples(std::size_t bytes) {
    Bytes d(bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        d[i] = static_cast<std::uint8_t>(128 + (i * 29) % 64);
    return d;
}

// Sound data in MIDI: variable-length numbers and events.
void putNumber(Bytes& v, std::uint32_t x) {
    std::uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = static_cast<std::uint8_t>(x & 0x7F);
        x >>= 7;
    } while (x != 0);
    while (n > 1)
        v.push_back(groups[--n] | 0x80);
    v.push_back(groups[0]);
}

Bytes midiHeader(std::uint16_t format, std::uint16_t tracks, std::uint16_t division) {
    Bytes m;
    putText(m, "MThd");
    putBe32(m, 6);
    m.insert(m.end(), {static_cast<std::uint8_t>(format >> 8), static_cast<std::uint8_t>(format),
                       static_cast<std::uint8_t>(tracks >> 8), static_cast<std::uint8_t>(tracks),
                       static_cast<std::uint8_t>(division >> 8),
                       static_cast<std::uint8_t>(division)});
    return m;
}

void putTrack(Bytes& m, const Bytes& events, std::optional<std::uint32_t> declared = std::nullopt) {
    putText(m, "MTrk");
    putBe32(m, declared.value_or(static_cast<std::uint32_t>(events.size())));
    m.insert(m.end(), events.begin(), events.end());
}

// Every kind of event a track may hold, with running status after the first note.
Bytes everyEvent() {
    Bytes e;
    const auto event = [&](std::uint32_t delta, std::initializer_list<std::uint8_t> bytes) {
        putNumber(e, delta);
        e.insert(e.end(), bytes);
    };
    event(0, {0xFF, 0x03, 4, 'S', 'e', 'e', 'd'});         // track name
    event(0, {0xFF, 0x01, 2, 'h', 'i'});                   // text
    event(0, {0xFF, 0x02, 1, 'c'});                        // copyright
    event(0, {0xFF, 0x58, 4, 4, 2, 24, 8});                // time signature
    event(0, {0xFF, 0x59, 2, 0xFE, 0});                    // key signature
    event(0, {0xFF, 0x54, 5, 96, 0, 0, 0, 0});             // SMPTE offset
    event(0, {0xFF, 0x51, 3, 0x07, 0xA1, 0x20});           // tempo
    event(0, {0xFF, 0x7F, 3, 0x00, 0x00, 0x41});           // sequencer specific
    event(0, {0xF0, 5, 0x7E, 0x7F, 0x09, 0x01, 0xF7});     // system exclusive
    event(0, {0xF7, 2, 0xF3, 0x01});                       // escape
    event(0, {0xC0, 5});                                   // program change
    event(0, {0xB0, 7, 100});                              // control change
    event(0, {0x90, 60, 100});                             // note on
    event(10, {62, 90});                                   // running status
    event(10, {0xA0, 60, 40});                             // key pressure
    event(10, {0xD0, 50});                                 // channel pressure
    event(10, {0xE0, 0x00, 0x40});                         // pitch bend
    event(0x0FFFFFFF - 0x0FFFFF00, {0x80, 60, 0});         // note off after a long delta
    event(0, {0x90, 62, 0});                               // note on of velocity 0
    event(20, {0xFF, 0x51, 3, 0x03, 0xD0, 0x90});          // tempo change
    event(30, {0xFF, 0x2F, 0});                            // end of track
    return e;
}

Bytes notes(std::uint8_t channel, std::uint32_t ticks) {
    Bytes e;
    putNumber(e, 0);
    e.insert(e.end(), {std::uint8_t(0x90 | channel), 64, 80});
    putNumber(e, ticks);
    e.insert(e.end(), {std::uint8_t(0x80 | channel), 64, 0});
    putNumber(e, 0);
    e.insert(e.end(), {0xFF, 0x2F, 0});
    return e;
}

void makeSounds(const fs::path& dir) {
    fs::create_directories(dir);
    // Low rates keep the two-second buffers small: 50 frames a second of 8-bit mono is a buffer
    // of 100 bytes.
    constexpr std::uint32_t Rate = 50;
    const auto wav = [&](const std::string& name, const Bytes& bytes) {
        writeFile(dir / (name + ".wav"), bytes);
    };
    wav("pcm8-mono", riff({{"fmt ", formatChunk(1, 1, Rate, 8)}, {"data", samples(150)}}));
    wav("pcm16-stereo", riff({{"fmt ", formatChunk(1, 2, Rate, 16)}, {"data", samples(480)}}));
    wav("pcm24", riff({{"fmt ", formatChunk(1, 1, Rate, 24)}, {"data", samples(330)}}));
    wav("pcm32", riff({{"fmt ", formatChunk(1, 1, Rate, 32)}, {"data", samples(440)}}));
    wav("float32", riff({{"fmt ", formatChunk(3, 1, Rate, 32, 0)}, {"data", samples(200)}}));
    wav("extensible-pcm", riff({{"fmt ", extensibleChunk(2, Rate, 16, 1)}, {"data", samples(400)}}));
    wav("extensible-float", riff({{"fmt ", extensibleChunk(1, Rate, 32, 3)}, {"data", samples(400)}}));
    wav("eight-channels", riff({{"fmt ", formatChunk(1, 8, Rate, 8)}, {"data", samples(1000)}}));
    // A format chunk with extra bytes behind the record, and one of odd length (padded).
    Bytes longFormat = formatChunk(1, 1, Rate, 8, 4);
    longFormat.insert(longFormat.end(), {1, 2, 3, 4});
    wav("format-extra", riff({{"fmt ", longFormat}, {"data", samples(120)}}));
    Bytes oddFormat = formatChunk(1, 1, Rate, 8);
    oddFormat.push_back(9);
    wav("format-odd", riff({{"fmt ", oddFormat}, {"data", samples(121)}}));
    // Chunks the player walks past: a list, a fact chunk, a chunk of odd size, before and between.
    Bytes list;
    putText(list, "INFO");
    putText(list, "INAM");
    putLe(list, 3, 4);
    putText(list, "ab");
    list.push_back(0);
    list.push_back(0);
    wav("chunks", riff({{"LIST", list},
                        {"fmt ", formatChunk(1, 1, Rate, 8)},
                        {"fact", {100, 0, 0, 0}},
                        {"junk", {1, 2, 3}},
                        {"data", samples(100)}}));
    // Data lengths at the buffer's edges: none, exactly one buffer, exactly two, five seconds.
    wav("data-empty", riff({{"fmt ", formatChunk(1, 1, Rate, 8)}, {"data", {}}}));
    wav("data-one-buffer", riff({{"fmt ", formatChunk(1, 1, Rate, 8)}, {"data", samples(100)}}));
    wav("data-two-buffers", riff({{"fmt ", formatChunk(1, 1, Rate, 8)}, {"data", samples(200)}}));
    wav("data-five-seconds", riff({{"fmt ", formatChunk(1, 1, Rate, 8)}, {"data", samples(250)}}));
    // Broken: data that claims more than the file holds, no data chunk, no format chunk, a
    // compressed format, sizes that disagree, a RIFF size beyond the file.
    Bytes claims = riff({{"fmt ", formatChunk(1, 1, Rate, 8)}, {"data", samples(60)}});
    claims[40] = 0xF0;
    wav("data-claims-more", claims);
    wav("no-data", riff({{"fmt ", formatChunk(1, 1, Rate, 8)}}));
    wav("no-format", riff({{"data", samples(40)}}));
    wav("adpcm", riff({{"fmt ", formatChunk(2, 1, Rate, 4)}, {"data", samples(40)}}));
    Bytes disagree = formatChunk(1, 2, Rate, 16);
    disagree[12] = 3; // block align
    wav("block-disagrees", riff({{"fmt ", disagree}, {"data", samples(40)}}));
    wav("riff-claims-more", riff({{"fmt ", formatChunk(1, 1, Rate, 8)}, {"data", samples(40)}},
                                 0x7FFFFFF0));

    const auto mid = [&](const std::string& name, const Bytes& bytes) {
        writeFile(dir / (name + ".mid"), bytes);
    };
    // Format 0 with every event, at the common divisions in ticks a quarter note and every SMPTE
    // frame rate.
    for (const std::uint16_t division : {std::uint16_t(96), std::uint16_t(480), std::uint16_t(1)}) {
        Bytes m = midiHeader(0, 1, division);
        putTrack(m, everyEvent());
        mid("format0-every-event-" + std::to_string(division), m);
    }
    for (const int fps : {24, 25, 29, 30}) {
        const auto division = static_cast<std::uint16_t>(std::uint8_t(-fps) << 8 | 40);
        Bytes m = midiHeader(0, 1, division);
        putTrack(m, notes(0, 80));
        mid("smpte-" + std::to_string(fps), m);
    }
    // Format 1: a tempo track and two voices; format 2: tracks one after the other.
    Bytes tempoTrack;
    for (const auto& [delta, tempo] : {std::pair{0u, 600000u}, std::pair{96u, 250000u}}) {
        putNumber(tempoTrack, delta);
        tempoTrack.insert(tempoTrack.end(), {0xFF, 0x51, 3, std::uint8_t(tempo >> 16),
                                             std::uint8_t(tempo >> 8), std::uint8_t(tempo)});
    }
    putNumber(tempoTrack, 0);
    tempoTrack.insert(tempoTrack.end(), {0xFF, 0x2F, 0});
    Bytes format1 = midiHeader(1, 3, 96);
    putTrack(format1, tempoTrack);
    putTrack(format1, notes(0, 200));
    putTrack(format1, notes(9, 50));
    mid("format1-tempo-map", format1);
    Bytes format2 = midiHeader(2, 2, 96);
    putTrack(format2, tempoTrack);
    putTrack(format2, notes(1, 100));
    mid("format2", format2);
    // A chunk of another kind between tracks, a longer header, a track without its end event, a
    // track that claims more than the file holds, a data byte with no status, a division of 0.
    Bytes alien = midiHeader(1, 2, 96);
    putTrack(alien, notes(0, 10));
    putText(alien, "XFIH");
    putBe32(alien, 3);
    alien.insert(alien.end(), {1, 2, 3});
    putTrack(alien, notes(2, 10));
    mid("alien-chunk", alien);
    Bytes longHeader;
    putText(longHeader, "MThd");
    putBe32(longHeader, 8);
    longHeader.insert(longHeader.end(), {0, 0, 0, 1, 0, 96, 0xAB, 0xCD});
    putTrack(longHeader, notes(0, 10));
    mid("long-header", longHeader);
    Bytes open = midiHeader(0, 1, 96);
    Bytes unended = notes(0, 30);
    unended.resize(unended.size() - 4);
    putTrack(open, unended);
    mid("no-end-of-track", open);
    Bytes cut = midiHeader(0, 1, 96);
    putTrack(cut, notes(0, 30), 1000);
    mid("track-claims-more", cut);
    Bytes stray = midiHeader(0, 1, 96);
    putTrack(stray, {0x00, 0x40, 0x40, 0x00, 0xFF, 0x2F, 0x00});
    mid("data-without-status", stray);
    Bytes noDivision = midiHeader(0, 1, 0);
    putTrack(noDivision, notes(0, 10));
    mid("division-0", noDivision);
}

// --- Shows -------------------------------------------------------------------------------------

struct ShowSpec {
    std::string name;
    std::function<void(ShowTrailer&, ShowSettings&)> set;
    std::vector<ShowPicture> pictures;
};

Bytes makeShow(const fs::path& work, const ShowSpec& spec) {
    ShowContents contents;
    std::strncpy(contents.trailer.showName.data(), spec.name.c_str(), 99);
    std::strncpy(contents.trailer.title.data(), "Seed", 99);
    std::strncpy(contents.trailer.aboutLine1.data(), "about", 99);
    contents.preset.delay = 1;
    contents.preset.slide = 1;
    spec.set(contents.trailer, contents.preset);
    contents.pictures = spec.pictures;
    const fs::path out = work / "show.tmp";
    std::FILE* file = std::fopen(out.c_str(), "wb");
    if (file == nullptr)
        throw std::runtime_error(out.string() + ": cannot be written");
    const std::optional<ShowWriteError> error = writeShow(contents, file);
    std::fclose(file);
    if (error)
        throw std::runtime_error(spec.name + ": " + error->file + ": " + error->problem);
    Bytes bytes = readFile(out);
    fs::remove(out);
    return bytes;
}

// The stored count and the tables, counted from the end of the file.
std::size_t countAt(const Bytes& show) {
    return show.size() - TablesEndFromFileEnd;
}
void setLe32(Bytes& v, std::size_t at, std::uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v[at + std::size_t(i)] = static_cast<std::uint8_t>(x >> (8 * i));
}

void makeShows(const fs::path& dir, const fs::path& pictures, const fs::path& sounds) {
    fs::create_directories(dir);
    const auto pic = [&](const char* file, std::optional<ShowSound> sound = std::nullopt) {
        const std::string name(file);
        return ShowPicture{(pictures / name).string(),
                           name.ends_with(".png") ? PictureKind::Png : PictureKind::Jpeg,
                           std::move(sound)};
    };
    const auto wav = [&](const char* file) { return ShowSound{(sounds / file).string(), false}; };
    const auto mid = [&](const char* file) { return ShowSound{(sounds / file).string(), true}; };
    const std::vector<ShowPicture> mixed = {pic("png-rgb8.png", wav("pcm8-mono.wav")),
                                            pic("jpeg-ycbcr.jpg", mid("format1-tempo-map.mid")),
                                            pic("png-palette4-trns.png"),
                                            pic("jpeg-grey-progressive.jpg", wav("pcm16-stereo.wav"))};
    const auto none = [](ShowTrailer&, ShowSettings&) {};
    const ShowSpec specs[] = {
        {"plain", none, mixed},
        {"no-enlarge", [](ShowTrailer& t, ShowSettings&) { t.pictureFlags = 1; }, mixed},
        {"preset",
         [](ShowTrailer& t, ShowSettings& s) {
             t.presetFlag = 1;
             s.mode = 3;
             s.order = 2;
         },
         mixed},
        {"no-sound", [](ShowTrailer& t, ShowSettings&) { t.noSoundFlag = 1; },
         {pic("png-grey8.png"), pic("jpeg-rgb.jpg")}},
        {"single-sound", [](ShowTrailer& t, ShowSettings&) { t.singleSoundFlag = 1; }, mixed},
        {"wait-for-sound", [](ShowTrailer& t, ShowSettings&) { t.waitForSoundFlag = 1; }, mixed},
        {"every-flag",
         [](ShowTrailer& t, ShowSettings&) {
             t.pictureFlags = 1;
             t.presetFlag = t.noSoundFlag = t.singleSoundFlag = t.waitForSoundFlag = 0xFFFFFFFF;
         },
         mixed},
        {"one-picture", none, {pic("png-1x1.png", mid("smpte-25.mid"))}},
        {"pictures-of-every-kind", none,
         {pic("png-grey1.png"), pic("png-grey16.png"), pic("png-rgba16.png"),
          pic("png-grey-alpha8.png"), pic("png-palette8.png"), pic("png-rgb-interlaced.png"),
          pic("jpeg-cmyk.jpg"), pic("jpeg-ycck.jpg")}},
        {"no-pictures", none, {}},
    };
    for (const ShowSpec& spec : specs)
        writeFile(dir / (spec.name + ".scr"), makeShow(dir, spec));

    // Tables the reader must survive, made by changing a plain show's bytes.
    const Bytes base = makeShow(dir, specs[0]);
    const std::size_t count = countAt(base);
    const std::size_t pictureTable = count - 4 * mixed.size();
    const std::size_t soundTable = pictureTable - 4 * mixed.size();
    const auto variant = [&](const std::string& name, const std::function<void(Bytes&)>& change) {
        Bytes bytes = base;
        change(bytes);
        writeFile(dir / (name + ".scr"), bytes);
    };
    variant("count-over-cap", [&](Bytes& b) { setLe32(b, count, 1500); });
    variant("count-negative", [&](Bytes& b) { setLe32(b, count, 0xFFFFFFFE); });
    variant("count-zero", [&](Bytes& b) { setLe32(b, count, 0); });
    variant("count-more-than-stored", [&](Bytes& b) { setLe32(b, count, 9); });
    variant("picture-ignored-bits", [&](Bytes& b) {
        for (std::size_t i = 0; i < mixed.size(); ++i)
            b[pictureTable + 4 * i + 3] |= 0x70;
    });
    variant("picture-kind-swapped", [&](Bytes& b) {
        for (std::size_t i = 0; i < mixed.size(); ++i)
            b[pictureTable + 4 * i + 3] ^= 0x80;
    });
    variant("sound-ignored-bits", [&](Bytes& b) {
        for (std::size_t i = 0; i < mixed.size(); ++i)
            b[soundTable + 4 * i + 3] |= 0xE0;
    });
    variant("sound-kind-swapped", [&](Bytes& b) {
        for (std::size_t i = 0; i < mixed.size(); ++i)
            b[soundTable + 4 * i + 3] ^= 0x10;
    });
    variant("sound-at-file-end", [&](Bytes& b) {
        setLe32(b, soundTable, static_cast<std::uint32_t>(b.size()));
    });
    variant("sound-reaches-file-end", [&](Bytes& b) {
        const std::uint32_t at = readLe32(&b[soundTable]) & 0x0FFFFFFF;
        setLe32(b, at, static_cast<std::uint32_t>(b.size() - at));
    });
    variant("sound-length-0", [&](Bytes& b) {
        const std::uint32_t at = readLe32(&b[soundTable]) & 0x0FFFFFFF;
        setLe32(b, at, 0);
    });
    variant("settings-offset-outside", [&](Bytes& b) {
        setLe32(b, b.size() - TrailerSize + 4, 0xFFFFFF00);
    });
    variant("name-without-end", [&](Bytes& b) {
        for (std::size_t i = 0; i < 100; ++i)
            b[b.size() - TrailerSize + 0x38 + i] = 'n';
    });
    variant("picture-in-the-tables", [&](Bytes& b) {
        setLe32(b, pictureTable, 0x80000000u | static_cast<std::uint32_t>(soundTable));
    });
}

int run(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_fuzz_seeds DIR\n";
        return 2;
    }
    const fs::path dir = argv[1];
    makePictures(dir / "pictures");
    makeSounds(dir / "sounds");
    makeShows(dir / "shows", dir / "pictures", dir / "sounds");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "make_fuzz_seeds: " << e.what() << "\n";
        return 1;
    }
}
