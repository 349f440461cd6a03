// Sounds every player plays: what showpack stores of each kind of WAV and of an M4A, and how the
// players' own readers take the WAVs older shows hold. Every sound is made here.
#include "archive/show_archive.h"
#include "showpack/picture_import.h"
#include "showpack/showpack.h"
#include "showpack/sound_import.h"
#include "showrender/sound_track.h"
#include "support/fixtures.h"
#include "support/showpack_fixtures.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <vips/vips8>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>
#include <filesystem>
#include <sstream>

namespace showsaver {
namespace {

namespace fs = std::filesystem;

// Runs showpack with the given arguments and hands back its exit status. The text of standard
// error is copied out only when a caller passes a string for it.
int run(const std::vector<std::string>& args, std::string* err = nullptr) {
    const test::ToolRun done = test::showpack(args);
    if (err != nullptr)
        *err = done.err;
    return done.status;
}

// A 440 Hz tone at half scale on every channel, a tenth of a second.
std::vector<float> tone(int rate, int channels) {
    // Samples are interleaved, and the division drops any fraction: 22050 Hz gives 2205 frames,
    // times the number of channels.
    std::vector<float> samples(std::size_t(rate / 10) * channels);
    // i / channels is the frame number, so all channels of one frame get the same value.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * float(std::sin(2 * M_PI * 440 * double(i / channels) / rate));
    return samples;
}

// The ASSERT leaves only this helper. A caller runs on after a failed write, and the failure shows
// in the test's result.
void writeSound(const std::string& path, int format, int rate, int channels) {
    ASSERT_TRUE(test::writeSoundFile(path, format, rate, channels, tone(rate, channels)))
        << path << ": " << sf_strerror(nullptr);
}

// An AAC tone in an M4A file, as a phone's voice memo is.
void writeM4a(const std::string& path, int rate) {
    // Encodes tone() in the order FFmpeg needs: open the encoder, describe the stream from it,
    // write the header, feed frames, flush, then write the trailer. As in writeSound, a failed
    // ASSERT leaves only this function.
    AVFormatContext* out = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&out, nullptr, "ipod", path.c_str()), 0);
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    ASSERT_NE(codec, nullptr);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->sample_rate = rate;
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->bit_rate = 64000;
    av_channel_layout_default(&c->ch_layout, 1);
    c->time_base = {1, rate};
    // Containers with this flag keep the codec's setup data in their header and not in the
    // packets. The encoder must be told before avcodec_open2.
    if (out->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ASSERT_GE(avcodec_open2(c, codec, nullptr), 0);
    AVStream* stream = avformat_new_stream(out, nullptr);
    // Copied after the encoder is opened, because opening it fills in the setup data that the
    // stream's header carries.
    avcodec_parameters_from_context(stream->codecpar, c);
    stream->time_base = c->time_base;
    ASSERT_GE(avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
    ASSERT_GE(avformat_write_header(out, nullptr), 0);
    const std::vector<float> samples = tone(rate, 1);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    // Takes the packets the encoder has ready, which may be none or several for one frame.
    // Timestamps are rescaled because avformat_write_header may have changed the stream's time
    // base from the one asked for.
    const auto drain = [&] {
        while (avcodec_receive_packet(c, packet) == 0) {
            av_packet_rescale_ts(packet, c->time_base, stream->time_base);
            packet->stream_index = stream->index;
            av_interleaved_write_frame(out, packet);
        }
    };
    // The encoder takes whole frames, so the last one is filled up with silence. With AAC's 1024
    // samples a frame, 4410 samples make five frames, the last with 314 samples of tone and 710
    // zeros.
    for (std::size_t at = 0; at < samples.size(); at += std::size_t(c->frame_size)) {
        frame->nb_samples = c->frame_size;
        frame->format = c->sample_fmt;
        av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
        frame->sample_rate = rate;
        ASSERT_GE(av_frame_get_buffer(frame, 0), 0);
        auto* data = reinterpret_cast<float*>(frame->data[0]);
        for (int i = 0; i < c->frame_size; ++i)
            data[i] = at + std::size_t(i) < samples.size() ? samples[at + std::size_t(i)] : 0;
        // The time base is one sample, so a frame's timestamp is the index of its first sample.
        frame->pts = std::int64_t(at);
        avcodec_send_frame(c, frame);
        // Unref also clears the size, format and layout, which is why each round sets them again
        // before asking for a buffer.
        av_frame_unref(frame);
        drain();
    }
    // A null frame ends the input and makes the encoder give up the packets it still holds. They
    // have to be written before the trailer.
    avcodec_send_frame(c, nullptr);
    drain();
    av_write_trailer(out);
    avio_closep(&out->pb);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&c);
    avformat_free_context(out);
}

// The "fmt " chunk of a WAV file's image.
std::vector<std::uint8_t> formatChunk(const std::vector<std::uint8_t>& wav) {
    // Walks the chunks behind the 12-byte RIFF header, each with a four-letter name and a
    // little-endian 32-bit size. A chunk said to run past the end is cut at the end, and a file
    // without the chunk gives an empty result.
    for (std::size_t at = 12; at + 8 <= wav.size();) {
        const std::uint32_t size =
            wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16 | std::uint32_t(wav[at + 7]) << 24;
        if (std::string(wav.begin() + long(at), wav.begin() + long(at) + 4) == "fmt ")
            return {wav.begin() + long(at) + 8,
                    wav.begin() + long(std::min<std::size_t>(at + 8 + size, wav.size()))};
        // Chunks start at even offsets: one of 17 bytes is followed by a pad byte, so the walk
        // moves on 8 + 17 + 1 = 26 bytes.
        at += 8 + size + (size & 1);
    }
    return {};
}

// Level of the left channel only, as a fraction of full scale. The half-scale sine of tone() gives
// 0.5 / sqrt(2), about 0.354, and silence or an empty buffer gives 0.
double rms(const std::vector<std::int16_t>& stereo) {
    double sum = 0;
    for (std::size_t i = 0; i < stereo.size(); i += 2)
        sum += double(stereo[i]) * stereo[i];
    return stereo.empty() ? 0 : std::sqrt(sum / double(stereo.size() / 2)) / 32768;
}

// Gives each test a folder with one tiny photo, since a sound goes into a show as the companion of
// a picture.
class ShowpackSounds : public ::testing::Test {
  protected:
    // The imaging library has to be started before the first image is made with it.
    void SetUp() override {
        pack::startImaging("showpack_tests");
        vips::VImage::black(8, 8).jpegsave(photo.c_str());
    }
    // The show's first sound: its record's data offset.
    std::uint32_t soundOffset() const {
        // Opens the show afresh on each call, because the tests write a new one to the same path
        // for each case.
        ShowArchive archive;
        archive.open(show);
        archive.readTables();
        return archive.locateSound(0).offset;
    }

    test::TempDir dir;
    // Both paths are built from dir, so dir must stay declared before them.
    std::string photo = dir.file("photo.jpg"), show = dir.file("show.scr");
};

// Packs each WAV, extracts it and compares the bytes with the source, then reads the sound
// straight from the show with showrender's reader.
TEST_F(ShowpackSounds, WavsSomePlayerCannotPlayAreConvertedAndEveryStoredSoundPlays) {
    struct Case {
        const char* what;
        int format, rate, channels;
        std::vector<std::string> options;
        bool storedAsItIs;
        int storedRate;
    };
    // A sound kept as it is must come back byte for byte, and a converted one must differ from its
    // source. The last two cases change the rate as well: 96000 Hz comes down to 48000, and 44100
    // Hz to the rate asked for.
    const Case cases[] = {
        {"8-bit mono", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 8000, 1, {}, true, 8000},
        {"16-bit stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, {}, true, 48000},
        {"24-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 2, {}, false, 44100},
        {"extensible", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 44100, 2, {}, false, 44100},
        {"float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 22050, 1, {}, false, 22050},
        {"6 channels", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 6, {}, false, 48000},
        {"ADPCM", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 22050, 1, {}, false, 22050},
        {"mu-law", SF_FORMAT_WAV | SF_FORMAT_ULAW, 8000, 1, {}, false, 8000},
        {"96 kHz", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 96000, 1, {}, false, 48000},
        {"--sound-rate", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, {"--sound-rate", "22050"},
         false, 22050},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string sound = dir.file("sound.wav");
        writeSound(sound, c.format, c.rate, c.channels);
        std::vector<std::string> args = {"create", "-o", show};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(photo + ":" + sound);
        std::string err;
        ASSERT_EQ(run(args, &err), 0) << err;
        const std::string out = dir.file("out");
        // The folder still holds the files of the case before, so extract has to be forced.
        ASSERT_EQ(run({"extract", show, out, "--force"}), 0);
        const std::vector<std::uint8_t> stored = test::readFile(out + "/sound-000.wav");
        EXPECT_EQ(stored == test::readFile(sound), c.storedAsItIs);
        const std::vector<std::uint8_t> format = formatChunk(stored);
        // The rate is read from bytes 4 to 6 below, so a missing or short chunk must stop the test
        // here.
        ASSERT_GE(format.size(), 16u);
        // The packer's own rule must accept what it stored, converted sounds included.
        EXPECT_TRUE(pack::storedAsItIs(format.data(), format.size(), 0));
        // Three of the rate's four bytes are enough for rates below 16,777,216: 48000 is stored as
        // 80 BB 00.
        const std::uint32_t rate = format[4] | format[5] << 8 | format[6] << 16;
        EXPECT_EQ(rate, std::uint32_t(c.storedRate));
        // Still the tone, in showrender's video.
        const render::WavSamples played =
            render::readWavAsStereo(show, soundOffset(), render::SoundTrack::Rate);
        EXPECT_EQ(played.error, "");
        // As long as the tone; ADPCM's encoder fills its last block of some 2000 frames.
        EXPECT_GE(double(played.samples.size() / 2), render::SoundTrack::Rate / 10.0 * 0.98);
        EXPECT_LE(double(played.samples.size() / 2),
                  render::SoundTrack::Rate / 10.0 + (c.format & SF_FORMAT_IMA_ADPCM ? 4200 : 100));
        // The tone's 0.354 has to survive nearly whole. Six channels folded into two may come out
        // quieter, so that case only has to be clearly above silence.
        EXPECT_GT(rms(played.samples), c.channels > 2 ? 0.1 : 0.3);
    }
}

TEST_F(ShowpackSounds, AnM4aBecomesAPcmWav) {
    const std::string memo = dir.file("memo.m4a");
    writeM4a(memo, 44100);
    std::string err;
    ASSERT_EQ(run({"create", "-o", show, "--verbose", photo + ":" + memo}, &err), 0) << err;
    EXPECT_NE(err.find("memo.m4a: converted from aac (44100 Hz, 1 channel)"), std::string::npos)
        << err;
    const render::WavSamples played =
        render::readWavAsStereo(show, soundOffset(), render::SoundTrack::Rate);
    EXPECT_EQ(played.error, "");
    // AAC's priming and padding make it a little longer than the tone.
    EXPECT_GE(played.samples.size() / 2, std::size_t(render::SoundTrack::Rate / 10));
    EXPECT_LT(played.samples.size() / 2, std::size_t(render::SoundTrack::Rate / 10 + 4096));
    // Silence around the tone lowers the average from 0.354, which is why the limit lies below the
    // 0.3 used for WAVs.
    EXPECT_GT(rms(played.samples), 0.25);
}

// Older shows hold WAVs as they came; showrender's track plays what the Windows player plays.
TEST_F(ShowpackSounds, ShowrenderPlaysTheWavsOlderShowsHold) {
    struct Case {
        const char* what;
        int format, channels;
        bool plays;
    };
    // All of these are written at the track's own rate, so that nothing is resampled and the
    // samples can be compared one by one.
    const Case cases[] = {
        {"24-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, true},
        {"32-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 1, true},
        {"extensible 24-bit", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 2, true},
        {"float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, true},
        {"6 channels", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 6, true},
        {"mu-law", SF_FORMAT_WAV | SF_FORMAT_ULAW, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string sound = dir.file("sound.wav");
        writeSound(sound, c.format, render::SoundTrack::Rate, c.channels);
        ShowContents contents;
        // The show is written directly, since create would convert these sounds and the reader
        // would never see them.
        contents.pictures.push_back({photo, PictureKind::Jpeg, ShowSound{sound, false}});
        test::writeShowFile(show, contents);
        const render::WavSamples played =
            render::readWavAsStereo(show, soundOffset(), render::SoundTrack::Rate);
        if (!c.plays) {
            EXPECT_NE(played.error, "");
            // The track names the sound by its picture.
            render::SoundTrack track(show, "");
            // A sound that cannot be read is reported through problem() after start.
            track.start(soundOffset(), 0, false);
            EXPECT_EQ(track.problem().rfind("the sound of picture 0: ", 0), 0u) << track.problem();
            continue;
        }
        ASSERT_EQ(played.error, "");
        // Exact, unlike the lengths checked after a conversion: one stereo pair for each frame of
        // the file.
        ASSERT_EQ(played.samples.size(), std::size_t(render::SoundTrack::Rate / 10) * 2);
        // A mix of six channels has no single sample in the file to be compared with, so only its
        // level is checked.
        if (c.channels > 2) {
            EXPECT_GT(rms(played.samples), 0.1);
            continue;
        }
        // The samples of the file, to the 16 bits a device given 16 would play.
        SF_INFO info{};
        SNDFILE* file = sf_open(sound.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr);
        std::vector<float> samples(std::size_t(info.frames) * std::size_t(info.channels));
        sf_readf_float(file, samples.data(), info.frames);
        sf_close(file);
        std::vector<int> decoded;
        // floor keeps the upper 16 bits as an arithmetic shift does. A 24-bit sample of -300 is
        // -300 / 256 = -1.17 and becomes -2, where a plain cast would give -1.
        for (float v : samples)
            decoded.push_back(int(std::floor(v * 32768)));
        // For a mono file the channel index is held at 0, so both sides of the output are compared
        // with the same sample. The tolerance of 1 allows for rounding.
        for (std::size_t f = 0; f < std::size_t(info.frames); ++f)
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_NEAR(played.samples[2 * f + std::size_t(ch)],
                            decoded[f * std::size_t(info.channels) +
                                    std::size_t(std::min(ch, info.channels - 1))],
                            1)
                    << "frame " << f;
    }
}

} // namespace
} // namespace showsaver
