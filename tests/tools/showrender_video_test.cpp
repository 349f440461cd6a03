// showrender's videos, read back with FFmpeg's libraries and checked with ffprobe.
#include "picture/picture.h"
#include "showrender/showrender.h"
#include "showrender/sound_track.h"
#include "support/byte_builders.h"
#include "support/fixtures.h"
#include "support/loudness.h"
#include "support/showrender_run.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>

namespace showsaver {
namespace {

namespace fs = std::filesystem;

using test::showrender;
using test::ToolRun;

// A WAV image: a 16-byte "fmt " chunk and `data` as it stands.
std::vector<std::uint8_t> wavImage(int tag, int rate, int channels, int bits,
                                   const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> v;
    test::putTag(v, "RIFF");
    // The RIFF size counts what follows it: "WAVE" (4), the format chunk's header and body (8 +
    // 16), the data chunk's header (8) and the data. Four bytes of data give 40.
    test::put32(v, std::uint32_t(4 + 8 + 16 + 8 + data.size()));
    test::putTag(v, "WAVE");
    test::putTag(v, "fmt ");
    test::put32(v, 16);
    test::put16(v, std::uint32_t(tag));
    test::put16(v, std::uint32_t(channels));
    test::put32(v, std::uint32_t(rate));
    // Bytes a second, at offset 28 of the image: 44100 Hz in 16-bit stereo gives 176400.
    // ASoundTheDeviceRefusesIsSilence overwrites this field by its offset, so the order of the
    // fields matters there.
    test::put32(v, std::uint32_t(rate * channels * bits / 8));
    test::put16(v, std::uint32_t(channels * bits / 8));
    test::put16(v, std::uint32_t(bits));
    test::putTag(v, "data");
    test::put32(v, std::uint32_t(data.size()));
    v.insert(v.end(), data.begin(), data.end());
    return v;
}

// A 16-bit PCM WAV image of interleaved `samples`.
std::vector<std::uint8_t> pcmWav(int rate, int channels, const std::vector<std::int16_t>& samples) {
    std::vector<std::uint8_t> data;
    // Low byte first, as WAV stores it: -2 is 0xFFFE and becomes FE, FF.
    for (std::int16_t s : samples)
        data.insert(data.end(), {std::uint8_t(s), std::uint8_t(std::uint16_t(s) >> 8)});
    return wavImage(1, rate, channels, 16, data);
}

// Everything a video holds, decoded: frames as 0x00RRGGBB and 16-bit PCM sound as stored.
struct Decoded {
    // Values stay at these defaults when the file has no stream of that kind or cannot be opened.
    int width = 0, height = 0;
    AVRational frameRate{0, 1};
    double seconds = 0;
    std::vector<std::vector<std::uint32_t>> frames;
    bool hasAudio = false;
    int audioRate = 0, audioChannels = 0;
    std::vector<std::int16_t> samples;          // interleaved, only for PCM tracks
    std::vector<float> planarLeft, planarRight; // only for tracks decoded to planar floats (AAC)
};

// Opens one decoder for each stream, hands every packet to the decoder of its stream and collects
// what comes out, then drains the decoders. A file that does not open is recorded as a test
// failure and gives an empty result, so callers should check the counts before they index.
Decoded decode(const std::string& path) {
    Decoded d;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "cannot open " << path;
        return d;
    }
    avformat_find_stream_info(format, nullptr);
    // The container's duration is in units of AV_TIME_BASE, a millionth of a second: 6000000
    // becomes 6.0.
    d.seconds = double(format->duration) / AV_TIME_BASE;
    std::map<int, AVCodecContext*> decoders;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* par = format->streams[i]->codecpar;
        AVCodecContext* c = avcodec_alloc_context3(avcodec_find_decoder(par->codec_id));
        avcodec_parameters_to_context(c, par);
        avcodec_open2(c, c->codec, nullptr);
        // Kept by stream index because that is what a packet carries to say where it belongs.
        decoders[int(i)] = c;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            d.width = par->width;
            d.height = par->height;
            d.frameRate = format->streams[i]->avg_frame_rate;
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            d.hasAudio = true;
            d.audioRate = par->sample_rate;
            // Has to be known before the first packet is decoded: `take` uses it to work out how
            // many values a sound frame holds.
            d.audioChannels = par->ch_layout.nb_channels;
        }
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // One packet may give no frame or several, so this asks until the decoder reports that it
    // needs more input or has ended.
    const auto take = [&](AVCodecContext* c) {
        while (avcodec_receive_frame(c, frame) >= 0) {
            if (c->codec_type == AVMEDIA_TYPE_VIDEO) {
                std::vector<std::uint32_t> pixels(std::size_t(frame->width) * frame->height);
                // The size stays the same, so just the pixel format changes. The target is a
                // 32-bit word in the machine's byte order, which lets a frame be compared with
                // readShot's pixels directly. Accurate rounding and full chroma keep the
                // conversion from adding errors of its own.
                SwsContext* sws = sws_getContext(
                    frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                    frame->height, AV_PIX_FMT_0RGB32,
                    SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
                std::uint8_t* dst[1] = {reinterpret_cast<std::uint8_t*>(pixels.data())};
                // Four bytes a pixel and no padding, to match the vector being filled.
                const int stride[1] = {frame->width * 4};
                sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
                sws_freeContext(sws);
                d.frames.push_back(std::move(pixels));
            } else if (frame->format == AV_SAMPLE_FMT_S16) {
                // Interleaved sound lies entirely in the first plane, while nb_samples counts one
                // channel: 1024 samples in stereo are 2048 values.
                const auto* s = reinterpret_cast<const std::int16_t*>(frame->data[0]);
                d.samples.insert(d.samples.end(), s,
                                 s + std::size_t(frame->nb_samples) * d.audioChannels);
            } else if (frame->format == AV_SAMPLE_FMT_FLTP && d.audioChannels == 2) {
                // Planar sound has one plane for each channel, so the sides are collected
                // separately and both grow by nb_samples.
                const auto* left = reinterpret_cast<const float*>(frame->data[0]);
                const auto* right = reinterpret_cast<const float*>(frame->data[1]);
                d.planarLeft.insert(d.planarLeft.end(), left, left + frame->nb_samples);
                d.planarRight.insert(d.planarRight.end(), right, right + frame->nb_samples);
            }
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        AVCodecContext* c = decoders[packet->stream_index];
        avcodec_send_packet(c, packet);
        // Can be released before the frames are taken, as the decoder holds its own reference to
        // the data or a copy of it.
        av_packet_unref(packet);
        take(c);
    }
    // A null packet tells a decoder that the input has ended, and it then gives out the frames it
    // was holding back. Without this step the last frames could be missing and the exact frame
    // counts in the tests would fail.
    for (auto& [index, c] : decoders) {
        avcodec_send_packet(c, nullptr);
        take(c);
        avcodec_free_context(&c);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&format);
    return d;
}

// A shot PNG as 0x00RRGGBB.
std::vector<std::uint32_t> readShot(const std::string& path) {
    std::vector<std::uint32_t> pixels;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        // A missing shot is recorded as a failure, and the empty result then differs from any
        // decoded frame.
        ADD_FAILURE() << "no shot " << path;
        return pixels;
    }
    Picture picture;
    picture.loadPng(file);
    std::fclose(file);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            // The rows hold blue, green, red: the bytes 10 20 30 (hex) become 0x00302010.
            const std::uint8_t* p = picture.row(y) + 3 * x;
            pixels.push_back(std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]);
        }
    return pixels;
}

// Peak signal-to-noise ratio in decibels over all three colour channels; higher means closer. `b`
// must have at least as many pixels as `a`, and `a` at least one. If every channel is off by 4,
// the mean square is 16 and the result about 36.1; off by 5 it is about 34.2, below the bound of
// 35 used for MP4.
double psnr(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    double squared = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (int shift : {0, 8, 16}) {
            const int d = int(a[i] >> shift & 0xFF) - int(b[i] >> shift & 0xFF);
            squared += d * d;
        }
    const double mse = squared / (3.0 * double(a.size()));
    // Equal pictures would divide by zero, so they get a fixed high value instead.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The times at which the run's sounds started, from its event log.
std::vector<std::uint32_t> soundStarts(const std::string& eventsPath) {
    std::vector<std::uint32_t> times;
    const auto bytes = test::readFile(eventsPath);
    std::istringstream lines(std::string(bytes.begin(), bytes.end()));
    // A log line is taken to begin with {"t": and the time, so the number starts at character 5
    // and the conversion stops at the comma after it.
    for (std::string line; std::getline(lines, line);)
        if (line.find("\"event\":\"sound\"") != std::string::npos)
            times.push_back(std::uint32_t(std::stoul(line.substr(5))));
    return times;
}

// Returns what the shell command writes to its standard output. Its exit status is not looked at,
// and a command that cannot be started gives an empty text, so callers must check for the lines
// they expect.
std::string command(const std::string& line) {
    std::string output;
    if (std::FILE* pipe = popen(line.c_str(), "r")) {
        // A line longer than the buffer arrives in pieces, which are joined again in `output`.
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            output += buffer;
        pclose(pipe);
    }
    return output;
}

class ShowrenderVideo : public ::testing::Test {
  protected:
    // Three pictures of two seconds each in the plain slide show: the first with one second of a
    // 44.1 kHz stereo WAV, the second with a 22.05 kHz mono sine, the third silent.
    void SetUp() override {
        // 7919 is odd, so the sequence goes through all 65536 values before it repeats. A sample
        // that is shifted, lost or swapped with the other channel therefore shows up in the
        // comparison.
        for (std::size_t i = 0; i < direct.size(); ++i)
            direct[i] = std::int16_t((i * 7919) % 65536 - 32768); // every value differs
        // 441 Hz at 22050 samples a second is exactly 50 samples a period, and the 22050 samples
        // last one second.
        for (std::size_t i = 0; i < sine.size(); ++i)
            sine[i] =
                std::int16_t(std::lround(12000 * std::sin(2 * M_PI * 441 * double(i) / 22050)));
        test::writeFile(dir.file("direct.wav"), pcmWav(44100, 2, direct));
        test::writeFile(dir.file("sine.wav"), pcmWav(22050, 1, sine));
        contents.preset.delay = 2;
        contents.preset.mode = 2;
        for (int i = 0; i < 3; ++i) {
            const std::string path = dir.file("p" + std::to_string(i) + ".png");
            test::writeFile(path, encodePng(test::rgbGradient(64 + 16 * i, 48)));
            contents.pictures.push_back({path, PictureKind::Png, std::nullopt});
        }
        // The flag tells the kinds of sound apart: false for the WAVs here, true for the MIDI file
        // in a later test.
        contents.pictures[0].sound = ShowSound{dir.file("direct.wav"), false};
        contents.pictures[1].sound = ShowSound{dir.file("sine.wav"), false};
        test::writeShowFile(show, contents);
    }

    // Comes before the paths below, whose initialisers use it.
    test::TempDir dir;
    // Kept after SetUp so that a test can change a picture or a sound and write the show again to
    // the same path.
    ShowContents contents;
    // One second of stereo, two values for each sample time. The parentheses give a length; braces
    // would make a list holding that one number.
    std::vector<std::int16_t> direct = std::vector<std::int16_t>(44100 * 2);
    std::vector<std::int16_t> sine = std::vector<std::int16_t>(22050);
    std::string show = dir.file("show.scr");
    std::string out = dir.file("out");
};

TEST_F(ShowrenderVideo, LosslessFramesAreTheShotsAndTheSoundIsTheWavs) {
    const std::string video = dir.file("run.mkv");
    // At 25 frames a second a frame lasts 40 ms. The shot times are all multiples of 40, so each
    // shot has a frame of exactly its moment, such as 2040 / 40 = 51.
    const ToolRun run =
        showrender({show, "-o", out, "--video", video, "--fps", "25", "--size", "96x64",
                    "--seconds", "6", "--shot-at", "0,40,1000,2040,3000,4080,5960"});
    ASSERT_EQ(run.status, ShowrenderOk) << run.err;
    const Decoded d = decode(video);
    EXPECT_EQ(d.width, 96);
    EXPECT_EQ(d.height, 64);
    // Compares the values of the fractions, so the same rate written with other terms also passes.
    EXPECT_EQ(av_cmp_q(d.frameRate, AVRational{25, 1}), 0);
    // Six seconds at 25 frames; the last shot, at 5960 ms, is compared with the last frame, 149.
    ASSERT_EQ(d.frames.size(), 150u);
    EXPECT_NEAR(d.seconds, 6.0, 0.05);
    for (std::uint32_t t : {0u, 40u, 1000u, 2040u, 3000u, 4080u, 5960u})
        EXPECT_EQ(d.frames[t / 40], readShot(out + "/shot-" + std::to_string(t) + ".png"))
            << "frame at " << t << " ms";
    EXPECT_NE(d.frames[0], d.frames[1]) << "the first picture arrives after the black screen";

    ASSERT_TRUE(d.hasAudio);
    ASSERT_EQ(d.audioRate, render::SoundTrack::Rate);
    ASSERT_EQ(d.audioChannels, 2);
    const std::int64_t rate = d.audioRate;
    // The sound has to cover the whole run to the sample, including the silent picture at the end.
    EXPECT_EQ(std::int64_t(d.samples.size()), 6 * rate * 2);
    const std::vector<std::uint32_t> starts = soundStarts(out + "/events.jsonl");
    // The third picture has no sound, so two starts are logged.
    ASSERT_EQ(starts.size(), 2u);
    // The log gives milliseconds; these are positions in the track, counted in pairs of left and
    // right samples.
    const std::int64_t first = render::SoundTrack::sampleAt(starts[0]);
    const std::int64_t second = render::SoundTrack::sampleAt(starts[1]);
    // Turns such a position and a channel into an index: position 10 on the right is value 21.
    const auto at = [&](std::int64_t frame, int channel) {
        return d.samples[std::size_t(frame * 2 + channel)];
    };
    const auto silent = [&](std::int64_t from, std::int64_t to) {
        for (std::int64_t i = from; i < to; ++i)
            if (at(i, 0) != 0 || at(i, 1) != 0)
                return false;
        return true;
    };
    // Silence before the first sound, the WAV's own samples while it plays, silence after it.
    EXPECT_TRUE(silent(0, first));
    // Differences are counted and checked once, so a misplaced sound gives one failure and not
    // tens of thousands.
    std::int64_t differ = 0;
    for (std::int64_t i = 0; i < rate; ++i)
        differ += at(first + i, 0) != direct[std::size_t(2 * i)] ||
                  at(first + i, 1) != direct[std::size_t(2 * i + 1)];
    EXPECT_EQ(differ, 0);
    EXPECT_TRUE(silent(first + rate, second));
    // The 22.05 kHz mono sine at twice the rate on both channels, within the resampler's error;
    // its edges are left out, where the filter starts and stops.
    double worst = 0;
    for (std::int64_t i = 64; i < rate - 64; ++i) {
        // The same tone as in SetUp, now computed at the track's rate. The phase depends on time
        // alone, so a sound resampled with a delay would also exceed the bound.
        const double expected = 12000 * std::sin(2 * M_PI * 441 * double(i) / double(rate));
        worst = std::max({worst, std::abs(at(second + i, 0) - expected),
                          std::abs(at(second + i, 1) - expected)});
    }
    EXPECT_LT(worst, 120.0); // 1 % of the amplitude
    // Starts 64 samples after the nominal end to leave room for the tail of the resampler's
    // filter.
    EXPECT_TRUE(silent(second + rate + 64, 6 * rate));
}

TEST_F(ShowrenderVideo, FramesAreWhatTheDisplayShowsAtEachDepth) {
    for (const char* depth : {"8", "16"}) {
        const std::string video = dir.file("depth.mkv");
        // At ten frames a second a frame lasts 100 ms, so the shot at 1000 ms belongs to frame 10
        // of the 20.
        const ToolRun run =
            showrender({show, "-o", out, "--video", video, "--fps", "10", "--size", "48x32",
                        "--depth", depth, "--seconds", "2", "--shot-at", "1000"});
        ASSERT_EQ(run.status, ShowrenderOk) << run.err;
        const Decoded d = decode(video);
        ASSERT_EQ(d.frames.size(), 20u);
        EXPECT_EQ(d.frames[10], readShot(out + "/shot-1000.png")) << depth << " bits";
    }
}

TEST(SoundTrackWav, PcmOfEachSizeBecomesSixteenBitStereo) {
    test::TempDir dir;
    struct Case {
        int tag, channels, bits;
        std::vector<std::uint8_t> data;
        std::vector<std::int16_t> expected; // empty: refused
    };
    // 8-bit samples are unsigned with 0x80 as silence, so 0xFF is 127 and becomes 127 * 256 =
    // 32512. Wider ones keep their top 16 bits: 0x563412 becomes 0x5634. Mono goes to both sides.
    // In the three-channel case left is 16384, right -16384 and centre 8192; the centre adds about
    // 5793 to each side, and dividing by 1.707 gives about 12990 and -6205.
    const Case cases[] = {
        {1, 1, 8, {0x00, 0x80, 0xFF}, {-32768, -32768, 0, 0, 32512, 32512}},
        {1, 2, 16, {0x01, 0x80, 0xFF, 0x7F}, {-32767, 32767}},
        {1, 1, 24, {0x12, 0x34, 0x56}, {0x5634, 0x5634}},
        {1, 2, 32, {0, 0, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x7F}, {-32768, 32767}},
        {3, 1, 32, {0, 0, 0, 0x3F}, {16384, 16384}}, // 0.5 as a float
        {2, 1, 4, {0x11, 0x22}, {}},                 // ADPCM
        // Three channels: the centre reaches both sides at -3 dB, the sum scaled back.
        {1, 3, 16, {0x00, 0x40, 0x00, 0xC0, 0x00, 0x20}, {12990, -6205}},
        {1, 9, 16, std::vector<std::uint8_t>(18, 0), {}}, // more than any device has
    };
    for (const Case& c : cases) {
        const std::string path = dir.file("sound.wav");
        test::writeFile(path, wavImage(c.tag, 8000, c.channels, c.bits, c.data));
        const render::WavSamples wav = render::readWavAsStereo(path, 0, 8000);
        EXPECT_EQ(wav.samples, c.expected) << c.bits << " bits, " << c.channels << " channels";
        // A refused file gives no samples and a message, an accepted one samples and no message; a
        // mixture of the two fails.
        EXPECT_EQ(wav.error.empty(), !c.expected.empty()) << wav.error;
    }
}

// The track's tunes are as loud as the Linux player plays them (its test holds the same bounds):
// a few instruments at velocity 100 where recorded music lies, the loudest tune unclipped.
TEST(SoundTrackMidi, ATuneIsAsLoudAsThePlayerPlaysIt) {
    test::TempDir dir;
    std::vector<test::Loudness> measured;
    // The thin tune is measured first and the dense one second, which is the order the indices
    // below rely on.
    for (const bool dense : {false, true}) {
        const std::string path = dir.file("tune.mid");
        const std::vector<std::uint8_t> tune = test::midiEnsemble(dense);
        test::writeFile(path, tune);
        // Needs this sound font to be installed on the machine that runs the test.
        render::SoundTrack track(path, "/usr/share/sounds/sf2/default-GM.sf2");
        track.start(0, std::uint32_t(tune.size()), true);
        std::vector<std::int16_t> samples;
        // Asks for the first two seconds of the tune.
        track.renderUntil(2 * render::SoundTrack::Rate, samples);
        // Shows the track's own message if something went wrong, which explains more than the
        // failed loudness bounds that would follow.
        EXPECT_EQ(track.problem(), "");
        measured.push_back(test::loudnessOf(samples));
    }
    // Levels are relative to full scale, which is 0, so quieter means more negative.
    EXPECT_GE(measured[0].rms, -20.0);
    EXPECT_LE(measured[0].rms, -14.0);
    EXPECT_LT(measured[0].peak, 0.0);
    EXPECT_EQ(measured[1].atFullScale, 0u);
    // The dense tune must avoid clipping and still be the louder of the two, so turning it down
    // below the thin one is no way to pass.
    EXPECT_GT(measured[1].rms, measured[0].rms);
}

TEST_F(ShowrenderVideo, TheVideoChangesNothingElseOfTheRun) {
    const std::vector<std::string> args = {
        show, "-o", out, "--size", "80x60", "--seconds", "5", "--shot-every", "500"};
    ASSERT_EQ(showrender(args).status, ShowrenderOk);
    // Read before the second run, which writes to the same folder and replaces these files.
    const auto events = test::readFile(out + "/events.jsonl");
    const auto sheet = test::readFile(out + "/sheet.png");
    const auto shot = test::readFile(out + "/shot-2500.png");
    std::vector<std::string> withVideo = args;
    withVideo.insert(withVideo.end(), {"--video", dir.file("v.mkv")});
    const ToolRun run = showrender(withVideo);
    ASSERT_EQ(run.status, ShowrenderOk) << run.err;
    EXPECT_EQ(test::readFile(out + "/events.jsonl"), events);
    EXPECT_EQ(test::readFile(out + "/sheet.png"), sheet);
    EXPECT_EQ(test::readFile(out + "/shot-2500.png"), shot);
    // The path of the video has to be named in the ordinary output.
    EXPECT_NE(run.out.find(dir.file("v.mkv")), std::string::npos) << run.out;
}

TEST_F(ShowrenderVideo, MidiSoundsAreRenderedUntilTheShowStopsThem) {
    // One note held for twenty quarters (ten seconds): longer than the simulated sequencer plays.
    test::writeFile(dir.file("held.mid"),
                    {'M', 'T', 'h',  'd',  0,    0,   0, 6,    0,    0,    0,    1,
                     0,   96,  'M',  'T',  'r',  'k', 0, 0,    0,    13,   0x00, 0x90,
                     60,  100, 0x8F, 0x00, 0x80, 60,  0, 0x00, 0xFF, 0x2F, 0x00});
    // Longer than the seven-second run, so the first picture stays and its sound is the only one
    // to start.
    contents.preset.delay = 30;
    contents.pictures[0].sound = ShowSound{dir.file("held.mid"), true};
    test::writeShowFile(show, contents);
    const std::string video = dir.file("midi.mkv");
    const ToolRun run = showrender(
        {show, "-o", out, "--video", video, "--fps", "10", "--size", "32x24", "--seconds", "7"});
    ASSERT_EQ(run.status, ShowrenderOk) << run.err;
    const Decoded d = decode(video);
    ASSERT_TRUE(d.hasAudio);
    const std::vector<std::uint32_t> starts = soundStarts(out + "/events.jsonl");
    ASSERT_EQ(starts.size(), 1u);
    // The simulated sequencer plays every tune for five seconds; the window then stops it.
    const std::int64_t start = render::SoundTrack::sampleAt(starts[0]);
    // Five seconds after the logged start, converted from milliseconds as a whole so that it is
    // rounded the same way as the track's other positions.
    const std::int64_t stop = render::SoundTrack::sampleAt(starts[0] + 5000);
    // The mean absolute value over both channels between two positions, so 0 means complete
    // silence. `to` must be greater than `from`, as the length is the divisor.
    const auto energy = [&](std::int64_t from, std::int64_t to) {
        double sum = 0;
        for (std::int64_t i = from * 2; i < to * 2; ++i)
            sum += std::abs(double(d.samples[std::size_t(i)]));
        return sum / double(2 * (to - from));
    };
    EXPECT_EQ(energy(0, start), 0.0);
    // The first half second has to be clearly audible, not merely different from zero.
    EXPECT_GT(energy(start, start + 22050), 50.0);
    EXPECT_GT(energy(stop - 4410, stop), 0.0) << "the note still sounds until the stop";
    // 441 samples are 10 ms at 44100 Hz: the time allowed for the note to fade before every value
    // must be exactly zero.
    EXPECT_EQ(energy(stop + 441, 7 * 44100), 0.0) << "silence within 10 ms of the stop";
}

TEST_F(ShowrenderVideo, ASoundTheDeviceRefusesIsSilence) {
    std::vector<std::uint8_t> refused = pcmWav(44100, 2, direct);
    std::fill(refused.begin() + 28, refused.begin() + 32, 0); // no bytes a second: no device opens
    test::writeFile(dir.file("direct.wav"), refused);
    // Removes the other sound, so that nothing but the refused one could be heard in the video.
    contents.pictures[1].sound.reset();
    test::writeShowFile(show, contents);
    const std::string video = dir.file("refused.mkv");
    const ToolRun run = showrender(
        {show, "-o", out, "--video", video, "--fps", "10", "--size", "32x24", "--seconds", "2"});
    ASSERT_EQ(run.status, ShowrenderOk) << run.err;
    // The request is logged although the device refuses it, which shows that the silence below
    // does not come from a show that asked for nothing.
    ASSERT_EQ(soundStarts(out + "/events.jsonl").size(), 1u) << "the show did ask for it";
    const Decoded d = decode(video);
    ASSERT_TRUE(d.hasAudio);
    // The track keeps its full length: two seconds of two channels are 176400 values, and the next
    // check wants every one to be zero.
    ASSERT_EQ(d.samples.size(), 2u * 2 * 44100);
    EXPECT_EQ(std::count(d.samples.begin(), d.samples.end(), 0), std::ptrdiff_t(d.samples.size()));
}

TEST_F(ShowrenderVideo, MuteAndSoundlessShowsHaveNoAudioTrack) {
    const std::string registry = dir.file("mute.json");
    const std::string json = "{\"Software\\\\Screen Savers\\\\Quiet\": {\"mute\": 1}}";
    test::writeFile(registry, {json.begin(), json.end()});
    // Has to match the last part of the registry key above, or the mute setting would not apply to
    // this show.
    std::strcpy(contents.trailer.showName.data(), "Quiet");
    const std::string named = dir.file("quiet.scr");
    test::writeShowFile(named, contents);
    // A copy, so the named show written above and this one differ in their sounds alone.
    ShowContents soundless = contents;
    for (ShowPicture& p : soundless.pictures)
        p.sound.reset();
    const std::string plain = dir.file("soundless.scr");
    test::writeShowFile(plain, soundless);
    struct Case {
        std::vector<std::string> args;
        bool audio;
    };
    // The same show is run with and without the mute setting, and the third show has no sounds at
    // all. The first case proves that a track does appear when neither reason applies.
    const Case cases[] = {
        {{named}, true},
        {{named, "--registry", registry}, false},
        {{plain}, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        const std::string video = dir.file("quiet.mkv");
        args.insert(args.end(), {"--video", video, "--size", "32x24", "--seconds", "3"});
        const ToolRun run = showrender(args);
        ASSERT_EQ(run.status, ShowrenderOk) << run.err;
        EXPECT_EQ(decode(video).hasAudio, c.audio) << args[1];
    }
}

TEST_F(ShowrenderVideo, Mp4IsH264AndAacCloseToTheShots) {
    // A picture of smooth colours, as photographs have: the hard single-pixel colour steps of the
    // gradient fixture are beyond what 4:2:0 chroma keeps.
    PngImage smooth;
    smooth.width = 120;
    smooth.height = 90;
    // Colour type 2 is PNG's plain RGB, so the loop below adds three bytes for each pixel.
    smooth.colorType = 2;
    // The waves swing by 90 around 128, so each value lies between 38 and 218 and fits a byte
    // without being cut off.
    for (int y = 0; y < smooth.height; ++y)
        for (int x = 0; x < smooth.width; ++x)
            for (double v : {128 + 90 * std::sin(x * 0.11 + y * 0.05),
                             128 + 90 * std::sin(y * 0.13), 128 + 90 * std::cos((x + y) * 0.07)})
                smooth.data.push_back(std::uint8_t(std::lround(v)));
    test::writeFile(contents.pictures[0].path, encodePng(smooth));
    // The second picture uses the same file, because the shot at 2500 ms falls into its time and
    // needs smooth colours too.
    contents.pictures[1].path = contents.pictures[0].path;
    // The first sound a tone on the left and silence on the right, so that each channel is told
    // from the other after the lossy coding.
    std::vector<std::int16_t> sides(44100 * 2, 0);
    // Steps over the right-hand samples, which stay zero. i / 2 is the position in time: values 0,
    // 2, 4 are samples 0, 1, 2 of the tone.
    for (std::size_t i = 0; i < sides.size(); i += 2)
        sides[i] =
            std::int16_t(std::lround(12000 * std::sin(2 * M_PI * 441 * double(i / 2) / 44100)));
    test::writeFile(dir.file("sides.wav"), pcmWav(44100, 2, sides));
    contents.pictures[0].sound = ShowSound{dir.file("sides.wav"), false};
    test::writeShowFile(show, contents);
    const std::string video = dir.file("run.mp4");
    // No frame rate is given, so this also checks the default of 30 that the ffprobe output must
    // show.
    const ToolRun run = showrender({show, "-o", out, "--video", video, "--size", "160x120",
                                    "--seconds", "3", "--shot-at", "1000,2500"});
    ASSERT_EQ(run.status, ShowrenderOk) << run.err;
    const std::string probe =
        command("ffprobe -v error -show_entries stream=codec_name,width,height,r_frame_rate "
                "-show_entries format=duration -of default=noprint_wrappers=1 '" +
                video + "'");
    // Each text ends with its newline, so that "width=160" cannot be found inside "width=1600".
    for (const char* line : {"codec_name=h264\n", "codec_name=aac\n", "width=160\n", "height=120\n",
                             "r_frame_rate=30/1\n"})
        EXPECT_NE(probe.find(line), std::string::npos) << line << " in\n" << probe;
    const std::size_t duration = probe.find("duration=");
    ASSERT_NE(duration, std::string::npos) << probe;
    // Skips the nine characters of "duration=" to reach the number.
    EXPECT_NEAR(std::stod(probe.substr(duration + 9)), 3.0, 0.05) << probe;

    const Decoded d = decode(video);
    ASSERT_EQ(d.frames.size(), 90u);
    for (std::uint32_t t : {1000u, 2500u}) {
        const auto shot = readShot(out + "/shot-" + std::to_string(t) + ".png");
        // At 30 frames a second, 1000 ms is frame 30 and 2500 ms frame 75. The coding is lossy, so
        // the frames need to be close to the shots and not equal.
        EXPECT_GT(psnr(d.frames[t * 30 / 1000], shot), 35.0) << "frame at " << t << " ms";
    }

    // The tone's level on the left, next to none on the right, over the middle of its second.
    ASSERT_TRUE(d.hasAudio);
    ASSERT_EQ(d.audioChannels, 2);
    const std::vector<std::uint32_t> starts = soundStarts(out + "/events.jsonl");
    ASSERT_FALSE(starts.empty());
    // Skips the first fifth of the tone's second and measures the next three fifths, 8820 and
    // 26460 samples at 44100 Hz. A fifth is left at the end too, so the edges blurred by the
    // coding do not count.
    const std::size_t from = std::size_t(render::SoundTrack::sampleAt(starts[0]) + d.audioRate / 5);
    const std::size_t to = from + std::size_t(d.audioRate * 3 / 5);
    // Makes sure the measured range exists on the left, and the next line that the right is as
    // long, before the loop indexes them.
    ASSERT_LE(to, d.planarLeft.size());
    ASSERT_EQ(d.planarLeft.size(), d.planarRight.size());
    const auto rms = [&](const std::vector<float>& channel) {
        double energy = 0;
        for (std::size_t i = from; i < to; ++i)
            energy += double(channel[i]) * channel[i];
        return std::sqrt(energy / double(to - from));
    };
    // A sine's root mean square is its peak divided by the square root of 2: 12000 / 32768 is
    // 0.366, which gives about 0.259. The left may differ from it by a tenth, and the right must
    // stay below a twentieth.
    const double tone = 12000 / 32768.0 / std::sqrt(2);
    EXPECT_NEAR(rms(d.planarLeft), tone, tone * 0.1);
    EXPECT_LT(rms(d.planarRight), tone * 0.05);
}

TEST_F(ShowrenderVideo, AFailingEncoderLeavesNothingAndSaysSoInOneLine) {
    const std::string video = dir.file("big.mkv");
    // The file size limit makes the muxer's writes fail part way, as a full disk would. The child
    // starts afresh: FluidSynth's OpenMP threads from other tests must not be forked.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs in a fixture of its own, so it looks for what was left behind itself: each
    // file found adds a line to what it says. Its exit skips the fixture's clean-up: the child
    // removes its folder itself.
    const auto runWithSmallDisk = [&] {
        // By default this signal ends the process when a file grows past the limit. Ignored, it
        // lets the write return an error, which is what the encoder has to handle.
        std::signal(SIGXFSZ, SIG_IGN);
        // 64 KB for each file, as both the soft and the hard limit.
        const rlimit limit{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        const std::vector<std::string> args = {show,      "--video",   video, "--size",
                                               "320x240", "--seconds", "4"};
        const int status = runShowrender(args, std::cout, std::cerr);
        // Matches the name anywhere within a file name, so a temporary file named after the video
        // is found as well.
        for (const auto& entry : fs::directory_iterator(dir.path()))
            if (entry.path().filename().string().find("big.mkv") != std::string::npos)
                std::cerr << "left behind: " << entry.path() << '\n';
        // With an error code the removal does not throw, so the child still ends with the status
        // of the run.
        std::error_code ec;
        fs::remove_all(dir.path(), ec);
        std::exit(status);
    };
    // The pattern spans the whole error text and allows a single newline at its end. A "left
    // behind" line would add a second one and break the match, which is how the child's search
    // reaches the parent.
    EXPECT_EXIT(runWithSmallDisk(), ::testing::ExitedWithCode(ShowrenderBadInput),
                "^showrender: [^\n]*big\\.mkv: [^\n]*\n$");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST_F(ShowrenderVideo, BadVideoOptionsGiveOneLineAndLeaveNothing) {
    struct Case {
        std::vector<std::string> args;
        std::string named;
    };
    const std::string missing = dir.file("no/such/folder/v.mp4");
    // In order: an unsupported file ending, a rate of zero, an odd width for MP4, shots without a
    // folder to put them in, and a video in a folder that does not exist.
    const Case cases[] = {
        {{show, "--video", dir.file("v.avi")}, "v.avi"},
        {{show, "--video", dir.file("v.mp4"), "--fps", "0"}, "--fps"},
        {{show, "--video", dir.file("v.mp4"), "--size", "81x60"}, "even"},
        {{show, "--video", dir.file("v.mp4"), "--shot-at", "5"}, "-o DIR"},
        {{show, "--video", missing, "--seconds", "1"}, missing},
    };
    for (const Case& c : cases) {
        const ToolRun run = showrender(c.args);
        EXPECT_EQ(run.status, ShowrenderBadInput) << c.named;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    // Searching backwards from position 0 can match at the very start alone, so this tests whether
    // a name begins with "v.", whatever ending follows.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().rfind("v.", 0), std::string::npos)
            << entry.path();
}

} // namespace
} // namespace showsaver
