/*
 * Decides from a file's first bytes whether a sound can go into the show unchanged, and otherwise
 * decodes it with libsndfile and writes a 16-bit PCM WAV. Both public functions classify the head
 * first and ask libsndfile only when the head is not recognised. A conversion copies the decoder's
 * samples straight through when rate and channel count already fit; otherwise blocks of float
 * samples are mixed down, resampled and written in turn. A conversion that fails once its output
 * is open closes and deletes the partial file.
 */
#include "showpack/sound_import.h"

#include "archive/show_writer.h"

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <vector>

namespace showsaver::pack {

namespace {

// A missing file or one shorter than 12 bytes is no error here: gcount() is then 0 or the bytes
// that were read, and detectFileKind gets just that many.
FileKind headKind(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::uint8_t head[12] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    return detectFileKind({head, static_cast<std::size_t>(in.gcount())});
}

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

struct ResamplerCloser {
    void operator()(SRC_STATE* state) const { src_delete(state); }
};

// The container decides the name, except in Ogg, where Opus is told from the other codecs by the
// subtype bits.
std::string formatName(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_FLAC:
        return "flac";
    case SF_FORMAT_OGG:
        return (format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS ? "opus" : "ogg";
    case SF_FORMAT_MPEG:
        return "mp3";
    case SF_FORMAT_AIFF:
        return "aiff";
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
        return "wav";
    default:
        return "sound";
    }
}

// Mixes any number of channels into one or two: front left and right keep their side, the
// other channels (centre, surround) go to both at -3 dB, and the sum is scaled back so that a
// full-scale signal on every channel stays in range.
void mixDown(const float* in, int inChannels, float* out, int outChannels, sf_count_t frames) {
    if (inChannels == outChannels) {
        std::copy(in, in + frames * inChannels, out);
        return;
    }
    // 0.7071 is -3 dB. With six channels at full scale, rest is 4 and the sum 1 + 0.7071 * 4 =
    // 3.83, which scale = 1 / 3.83 brings back to 1. One or two channels do not get here:
    // prepareSound asks for min(channels, 2), and equal counts are copied above.
    const float shared = 0.70710678f;
    const float scale = 1.0f / (1.0f + shared * float(inChannels - 2));
    for (sf_count_t f = 0; f < frames; ++f) {
        const float* s = in + f * inChannels;
        float rest = 0;
        for (int c = 2; c < inChannels; ++c)
            rest += s[c];
        out[2 * f] = (s[0] + shared * rest) * scale;
        out[2 * f + 1] = (s[1] + shared * rest) * scale;
    }
}

} // namespace

bool isSound(const std::string& path) {
    const FileKind kind = headKind(path);
    if (kind == FileKind::Wav || kind == FileKind::Midi)
        return true;
    if (kind != FileKind::Unknown)
        return false;
    // libsndfile wants the format field zero when it opens for reading, hence the braces.
    SF_INFO info{};
    return SndfilePtr(sf_open(path.c_str(), SFM_READ, &info)) != nullptr;
}

std::optional<PreparedSound> prepareSound(const std::string& path, const std::string& convertedPath,
                                          const SoundOptions& options, std::string& error) {
    PreparedSound prepared;
    const FileKind kind = headKind(path);
    if (kind == FileKind::Wav || kind == FileKind::Midi) {
        prepared.midi = kind == FileKind::Midi;
        prepared.path = path;
        prepared.report.format = fileKindName(kind);
        return prepared;
    }
    if (kind != FileKind::Unknown) {
        error = std::string("a ") + fileKindName(kind) + " file is not a sound";
        return std::nullopt;
    }
    SF_INFO in{};
    const SndfilePtr source(sf_open(path.c_str(), SFM_READ, &in));
    if (!source || in.channels < 1 || in.samplerate < 1) {
        error = "not a sound any decoder reads";
        return std::nullopt;
    }
    // Decoders that work in floating point clip rather than wrap when giving 16-bit samples.
    sf_command(source.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);

    SoundReport& report = prepared.report;
    report.format = formatName(in.format);
    report.converted = true;
    report.sourceRate = in.samplerate;
    report.sourceChannels = in.channels;
    // A 96000 Hz source becomes 48000 and a 44100 Hz one keeps its rate; the option can then only
    // lower it, so maxRate 22050 turns both into 22050.
    int rate = std::clamp(in.samplerate, MinSoundRate, MaxSoundRate);
    if (options.maxRate > 0)
        rate = std::min(rate, options.maxRate);
    const int channels = std::min(in.channels, 2);
    report.rate = rate;
    report.channels = channels;

    SF_INFO outInfo{};
    outInfo.samplerate = rate;
    outInfo.channels = channels;
    outInfo.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SndfilePtr target(sf_open(convertedPath.c_str(), SFM_WRITE, &outInfo));
    if (!target) {
        error = convertedPath + ": cannot write: " + sf_strerror(nullptr);
        return std::nullopt;
    }
    // Resampling can overshoot full scale slightly, and without clipping such float samples could
    // wrap to the opposite sign in 16 bits.
    sf_command(target.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // The file is closed before it is removed, since Windows does not delete a file that is still
    // open here.
    const auto failed = [&](const std::string& problem) -> std::optional<PreparedSound> {
        target.reset();
        std::remove(convertedPath.c_str());
        error = problem;
        return std::nullopt;
    };

    constexpr sf_count_t Frames = 4096;
    if (rate == in.samplerate && channels == in.channels) {
        // Nothing to mix or resample: the decoder's own 16-bit samples, unchanged.
        std::vector<short> buffer(std::size_t(Frames) * std::size_t(channels));
        for (;;) {
            // A result of 0 can mean the end or a decoding error; sf_error tells them apart after
            // the loops.
            const sf_count_t got = sf_readf_short(source.get(), buffer.data(), Frames);
            if (got <= 0)
                break;
            if (sf_writef_short(target.get(), buffer.data(), got) != got)
                return failed("cannot write the converted sound");
        }
    } else {
        int status = 0;
        const std::unique_ptr<SRC_STATE, ResamplerCloser> resampler(
            src_new(SRC_SINC_MEDIUM_QUALITY, channels, &status));
        if (!resampler)
            return failed(std::string("cannot resample: ") + src_strerror(status));
        const double ratio = double(rate) / double(in.samplerate);
        std::vector<float> decoded(std::size_t(Frames) * std::size_t(in.channels));
        std::vector<float> mixed(std::size_t(Frames) * std::size_t(channels));
        // Room for what one full block yields plus a margin: halving 96000 Hz gives 4096 * 0.5 +
        // 16 = 2064 frames.
        std::vector<float> resampled(std::size_t(std::ceil(double(Frames) * ratio) + 16) *
                                     std::size_t(channels));
        bool end = false;
        while (!end) {
            const sf_count_t got = sf_readf_float(source.get(), decoded.data(), Frames);
            end = got <= 0;
            if (!end)
                mixDown(decoded.data(), in.channels, mixed.data(), channels, got);
            SRC_DATA data{};
            data.data_in = mixed.data();
            // The last round has no input and only drains the resampler, so the old block left in
            // mixed is not read.
            data.input_frames = end ? 0 : long(got);
            data.src_ratio = ratio;
            data.end_of_input = end ? 1 : 0;
            // The resampler may hold back frames; with end_of_input it gives them all.
            do {
                data.data_out = resampled.data();
                data.output_frames = long(resampled.size() / std::size_t(channels));
                if ((status = src_process(resampler.get(), &data)) != 0)
                    return failed(std::string("cannot resample: ") + src_strerror(status));
                if (data.output_frames_gen > 0 &&
                    sf_writef_float(target.get(), resampled.data(), data.output_frames_gen) !=
                        data.output_frames_gen)
                    return failed("cannot write the converted sound");
                // src_process may take only part of the block when its output is full, so the rest
                // is offered again. data_in moves by samples, input_frames_used counts frames.
                data.data_in += data.input_frames_used * channels;
                data.input_frames -= data.input_frames_used;
            } while (data.input_frames > 0 || (end && data.output_frames_gen > 0));
        }
    }
    if (sf_error(source.get()) != SF_ERR_NO_ERROR)
        return failed(std::string("cannot decode the sound (") + sf_strerror(source.get()) + ")");
    // Closing completes the WAV header and can fail, so its result is checked; release() keeps the
    // deleter from closing the handle a second time.
    if (sf_close(target.release()) != 0)
        return failed("cannot write the converted sound");
    prepared.path = convertedPath;
    return prepared;
}

} // namespace showsaver::pack
