/*
 * Decides whether a file is a sound and turns it into something a show can store. MIDI files and
 * plain PCM WAVs that storedAsItIs accepts are passed through untouched; other sounds are decoded
 * and written as a 16-bit WAV of one or two channels. probeSound only answers what a file is,
 * while prepareSound does the work: it looks at the head, opens a Decoder, and sends the samples
 * through copySamples or resampleSamples. FloatReader hides which library decodes. Its read gives
 * no reason for stopping, so the error has to be asked for once the samples have run out.
 */
#include "showpack/sound_import.h"

#include "archive/show_writer.h"
#include "sound/channel_mix.h"

#include <samplerate.h>
#include <sndfile.h>

// Built with SHOWPACK_NO_FFMPEG, the import reads what libsndfile reads and nothing else: the
// player's folder packer is built so, and its package needs none of FFmpeg's libraries.
#ifndef SHOWPACK_NO_FFMPEG
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace showsaver::pack {

namespace {

// Only the bytes really read are passed on, so a file shorter than 12 bytes is judged by what it
// has, and one that cannot be opened by an empty head.
FileKind headKind(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::uint8_t head[12] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    return detectFileKind({head, static_cast<std::size_t>(in.gcount())});
}

// MPEG audio (an ID3 tag or a frame header first) goes to FFmpeg's decoder, where there is one,
// rather than to libsndfile's: the one inside libsndfile prints its complaints about a damaged
// stream straight to the terminal, where FFmpeg's log is ours to word and attach to the file.
bool mpegAudio(const std::string& path) {
#ifdef SHOWPACK_NO_FFMPEG
    static_cast<void>(path);
    return false;
#else
    std::ifstream in(path, std::ios::binary);
    std::uint8_t head[3] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    // Two bytes are enough for a frame header, which begins with eleven set bits: FF FB matches,
    // since FB & E0 is E0, while FF D8 does not, since D8 & E0 is C0. The ID3 test needs the third
    // byte and so checks the count again.
    if (in.gcount() < 2)
        return false;
    return (in.gcount() == 3 && std::memcmp(head, "ID3", 3) == 0) ||
           (head[0] == 0xFF && (head[1] & 0xE0) == 0xE0);
#endif
}

// A deleter cannot report what sf_close returns. That is fine for files being read; prepareSound
// closes the file it writes by hand to see the result.
struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

struct ResamplerCloser {
    void operator()(SRC_STATE* state) const { src_delete(state); }
};

// libsndfile packs the container and the sample coding into one number, so each is masked out
// separately. Opus is a coding inside the Ogg container, hence the second look there.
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

// Mixes any number of channels into one or two, as sound/channel_mix.h says.
void mixDown(const float* in, int inChannels, float* out, int outChannels, sf_count_t frames) {
    // With unequal counts two samples are written per frame whatever outChannels says, so it must
    // then be 2. prepareSound keeps to that by asking for min(source, 2): the counts differ only
    // when the source has more than two channels.
    if (inChannels == outChannels) {
        std::copy(in, in + frames * inChannels, out);
        return;
    }
    for (sf_count_t f = 0; f < frames; ++f)
        mixToStereo(in + f * inChannels, inChannels, out[2 * f], out[2 * f + 1]);
}

} // namespace

namespace {

// Built byte by byte, so the result depends neither on the machine's byte order nor on alignment:
// the bytes 44 AC give 0xAC44, which is 44100.
std::uint16_t le16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// The "fmt " chunk of a RIFF WAVE file, as far as the file holds it; empty when there is none.
std::vector<std::uint8_t> waveFormatChunk(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::uint8_t header[12];
    // Bytes 4 to 7 hold the RIFF size, which is not looked at; the chunk walk below ends where the
    // file does.
    if (!in.read(reinterpret_cast<char*>(header), sizeof header) ||
        std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0)
        return {};
    for (std::uint8_t chunk[8]; in.read(reinterpret_cast<char*>(chunk), sizeof chunk);) {
        const std::uint32_t size = le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The size is the file's own claim and may be up to 4 GiB, so at most 1024 bytes are
            // allocated. storedAsItIs needs only the first 16.
            std::vector<std::uint8_t> format(std::min<std::uint32_t>(size, 1024));
            in.read(reinterpret_cast<char*>(format.data()), std::streamsize(format.size()));
            // Cut to what was read, so a truncated file gives a short chunk and not one filled up
            // with zeros.
            format.resize(std::size_t(in.gcount()));
            return format;
        }
        // RIFF chunks are padded to an even length, so a chunk of 5 bytes is followed by one more
        // and 6 are skipped. The sum is made in streamoff because a size near 4 GiB would wrap in
        // 32 bits. A skip beyond the end makes the next read fail, which ends the loop.
        in.seekg(std::streamoff(size) + (size & 1), std::ios::cur);
    }
    return {};
}

#ifndef SHOWPACK_NO_FFMPEG
// FFmpeg's free functions take the address of a pointer, which they set to null. The deleter's
// parameter is a copy that can be given for this; the closers below work the same way.
struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
struct CodecCloser {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct SwrFree {
    void operator()(SwrContext* swr) const { swr_free(&swr); }
};

// The file opened by FFmpeg's libraries when its content alone names a container they read
// (no guess from the name, which would take any text for a terminal animation).
FormatPtr openByContent(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The probe may read past the data it is given, so FFmpeg asks for this much zeroed padding
    // behind it.
    std::vector<std::uint8_t> head(4096 + AVPROBE_PADDING_SIZE, 0);
    in.read(reinterpret_cast<char*>(head.data()), 4096);
    // An ID3 tag (cover art, often far larger than the probe) is passed over: the frames after it
    // say what the file is.
    if (in.gcount() >= 10 && std::memcmp(head.data(), "ID3", 3) == 0) {
        // The tag's size is four bytes of seven bits each: 00 00 02 01 means 2 * 128 + 1 = 257. It
        // leaves out the tag's own 10-byte header, so the sound starts at 267, or at 277 when the
        // flag 0x10 announces a footer of 10 more.
        const std::uint32_t tag =
            10 +
            (std::uint32_t(head[6] & 0x7F) << 21 | std::uint32_t(head[7] & 0x7F) << 14 |
             std::uint32_t(head[8] & 0x7F) << 7 | (head[9] & 0x7F)) +
            ((head[5] & 0x10) != 0 ? 10 : 0);
        // The second read may be shorter than the first, and bytes of the tag left behind it would
        // stand where the probe expects zeros.
        std::fill(head.begin(), head.end(), 0);
        // A file under 4096 bytes has already set the stream's fail state, and seekg does nothing
        // until that is cleared.
        in.clear();
        in.seekg(tag);
        in.read(reinterpret_cast<char*>(head.data()), 4096);
    }
    AVProbeData probe{};
    probe.filename = "";
    probe.buf = head.data();
    // The count from the latest read: after a tag it covers only what follows the tag, and it is 0
    // when the tag claims to reach past the end.
    probe.buf_size = int(in.gcount());
    int score = 0;
    const AVInputFormat* format = av_probe_input_format3(&probe, 1, &score);
    // A match at or below a quarter of the top score is a weak guess and is treated as no match.
    if (format == nullptr || score <= AVPROBE_SCORE_MAX / 4)
        return nullptr;
    AVFormatContext* context = nullptr;
    // The format found above is passed in so that FFmpeg does not choose again by the file's name.
    // When opening fails it frees the context itself, so nothing is left to close here.
    if (avformat_open_input(&context, path.c_str(), format, nullptr) != 0)
        return nullptr;
    // Owned from here on, so the return below closes the file when no stream information can be
    // found.
    FormatPtr owned(context);
    if (avformat_find_stream_info(context, nullptr) < 0)
        return nullptr;
    return owned;
}

// Cover art in a music file appears as a video stream marked as an attached picture. It is not
// counted, or songs with a cover would be turned away as video clips.
bool hasVideo(const AVFormatContext& context) {
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        const AVStream& s = *context.streams[i];
        if (s.codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            (s.disposition & AV_DISPOSITION_ATTACHED_PIC) == 0)
            return true;
    }
    return false;
}
#endif

// Samples as 32-bit float, interleaved, at the source's own rate and channel count.
class FloatReader {
  public:
    // Virtual because Decoder destroys its reader through this base class.
    virtual ~FloatReader() = default;
    // Counts are in frames, one sample for each channel, so `out` needs room for frames times
    // channels floats. 0 means no more samples, whether at the end or after an error.
    virtual sf_count_t read(float* out, sf_count_t frames) = 0;
    // A decoding error met on the way, or "".
    virtual std::string error() const = 0;
};

class SndfileReader : public FloatReader {
  public:
    explicit SndfileReader(SNDFILE* file) : file_(file) {}
    sf_count_t read(float* out, sf_count_t frames) override {
        return sf_readf_float(file_, out, frames);
    }
    std::string error() const override {
        return sf_error(file_) != SF_ERR_NO_ERROR ? sf_strerror(file_) : "";
    }

  private:
    // Borrowed: Decoder::source owns the file and must outlive this reader.
    SNDFILE* file_;
};

#ifndef SHOWPACK_NO_FFMPEG
// The first audio stream of anything FFmpeg's libraries decode.
class FfmpegReader : public FloatReader {
  public:
    // "" when ready; else the problem.
    std::string open(const std::string& path) {
        // The checks go from the file inwards: container, video, audio stream, codec, converter. A
        // failure part way needs no cleaning up, since the members own what has been made so far.
        format_ = openByContent(path);
        if (!format_)
            return "not a sound any decoder reads";
        if (hasVideo(*format_))
            return "video clips are not shown";
        const AVCodec* codec = nullptr;
        stream_ = av_find_best_stream(format_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (stream_ < 0 || codec == nullptr)
            return "not a sound any decoder reads";
        codec_.reset(avcodec_alloc_context3(codec));
        if (!codec_ ||
            avcodec_parameters_to_context(codec_.get(), format_->streams[stream_]->codecpar) < 0 ||
            avcodec_open2(codec_.get(), codec, nullptr) < 0)
            return "cannot decode the sound";
        // These are the decoder's own values, so they hold only after avcodec_open2, and
        // openDecoder reads them only after open has returned "".
        rate = codec_->sample_rate;
        channels = codec_->ch_layout.nb_channels;
        codecName = codec->name;
        if (rate < 1 || channels < 1)
            return "not a sound any decoder reads";
        SwrContext* swr = nullptr;
        // Rate and channel layout are the same on both sides, so only the sample format changes,
        // to interleaved float. Mixing and resampling are left to resampleSamples, which treats
        // both libraries alike.
        if (swr_alloc_set_opts2(&swr, &codec_->ch_layout, AV_SAMPLE_FMT_FLT, rate,
                                &codec_->ch_layout, codec_->sample_fmt, rate, 0, nullptr) < 0)
            return "cannot convert the sound";
        swr_.reset(swr);
        if (swr_init(swr) < 0)
            return "cannot convert the sound";
        frame_.reset(av_frame_alloc());
        packet_.reset(av_packet_alloc());
        if (!frame_ || !packet_)
            return "not enough memory";
        return "";
    }

    // Fills the request from decoded frames of whatever size the codec gives, and keeps the rest
    // for the next call. With codec frames of 1152 and a request for 4096, three are used whole
    // (3456), then 640 of the fourth, and 512 stay in ready_.
    sf_count_t read(float* out, sf_count_t frames) override {
        sf_count_t done = 0;
        while (done < frames) {
            if (position_ < ready_.size()) {
                // position_ and ready_ count floats while done and n count frames, hence the
                // factor `channels` wherever the two meet.
                const std::size_t n = std::min<std::size_t>(
                    std::size_t(frames - done), (ready_.size() - position_) / std::size_t(channels));
                std::copy_n(ready_.data() + position_, n * std::size_t(channels),
                            out + done * channels);
                position_ += n * std::size_t(channels);
                done += sf_count_t(n);
                continue;
            }
            if (!decodeMore())
                break;
        }
        return done;
    }

    std::string error() const override { return error_; }

    int rate = 0, channels = 0;
    std::string codecName;

  private:
    // The next decoded frame into ready_; false at the end.
    bool decodeMore() {
        // Follows FFmpeg's order of calls: ask the decoder for a frame, and feed it a packet only
        // when it says it needs more. One packet may give several frames or none, so the loop goes
        // round until samples come out.
        ready_.clear();
        position_ = 0;
        for (;;) {
            const int got = avcodec_receive_frame(codec_.get(), frame_.get());
            if (got == 0) {
                ready_.resize(std::size_t(frame_->nb_samples) * std::size_t(channels));
                // Interleaved output has a single plane, so one destination pointer is enough for
                // any number of channels.
                std::uint8_t* dst[1] = {reinterpret_cast<std::uint8_t*>(ready_.data())};
                const int n = swr_convert(swr_.get(), dst, frame_->nb_samples,
                                          const_cast<const std::uint8_t**>(frame_->extended_data),
                                          frame_->nb_samples);
                av_frame_unref(frame_.get());
                // Fewer frames than asked for may come out, and a negative result must not turn
                // into a huge size. When nothing is left the loop goes on to the next frame.
                ready_.resize(std::size_t(std::max(n, 0)) * std::size_t(channels));
                if (!ready_.empty())
                    return true;
                continue;
            }
            if (got == AVERROR_EOF)
                return false;
            if (got != AVERROR(EAGAIN)) {
                error_ = "the decoder failed";
                return false;
            }
            // The decoder has been told that no more packets follow, so there is nothing left to
            // feed it; without this test the loop could go round forever.
            if (ended_)
                return false;
            const int read = av_read_frame(format_.get(), packet_.get());
            if (read < 0) {
                ended_ = true;
                // A null packet starts draining: the decoder gives out the frames it still holds
                // and only then reports AVERROR_EOF. Without it the last frames of the sound would
                // be lost.
                avcodec_send_packet(codec_.get(), nullptr);
                continue;
            }
            // Packets of other streams, such as cover art, are dropped, but they are released
            // below all the same, because the one packet is used again for the next read.
            if (packet_->stream_index == stream_)
                avcodec_send_packet(codec_.get(), packet_.get());
            av_packet_unref(packet_.get());
        }
    }

    FormatPtr format_;
    std::unique_ptr<AVCodecContext, CodecCloser> codec_;
    std::unique_ptr<SwrContext, SwrFree> swr_;
    std::unique_ptr<AVFrame, FrameFree> frame_;
    std::unique_ptr<AVPacket, PacketFree> packet_;
    int stream_ = -1;
    bool ended_ = false;
    // Decoded samples not yet handed out start at position_, which always stands at the beginning
    // of a frame.
    std::vector<float> ready_;
    std::size_t position_ = 0;
    std::string error_;
};
#endif

} // namespace

// Checks that the header agrees with itself as well as with the limits. 16-bit stereo at 44100
// must have a block of 2 * 16 / 8 = 4 bytes and 44100 * 4 = 176400 bytes per second. Tag 1 is
// plain PCM. A maxRate of 0 or less sets no limit; with 22050, that same file is refused and
// prepareSound converts it.
bool storedAsItIs(const std::uint8_t* format, std::size_t size, int maxRate) {
    if (format == nullptr || size < 16)
        return false;
    const std::uint16_t tag = le16(format), channels = le16(format + 2),
                        blockAlign = le16(format + 12), bits = le16(format + 14);
    const std::uint32_t rate = le32(format + 4), bytesPerSecond = le32(format + 8);
    return tag == 1 && (bits == 8 || bits == 16) && (channels == 1 || channels == 2) &&
           rate >= std::uint32_t(MinSoundRate) && rate <= std::uint32_t(MaxSoundRate) &&
           (maxRate <= 0 || rate <= std::uint32_t(maxRate)) &&
           blockAlign == channels * bits / 8 && bytesPerSecond == rate * blockAlign;
}

// Judges without decoding a sample. WAV and MIDI are accepted by their first bytes alone, so a
// Sound here can still fail in prepareSound.
SoundProbe probeSound(const std::string& path) {
    const FileKind kind = headKind(path);
    if (kind == FileKind::Wav || kind == FileKind::Midi)
        return SoundProbe::Sound;
    if (kind != FileKind::Unknown)
        return SoundProbe::NotSound;
    SF_INFO info{};
    // The temporary pointer closes the file again at the end of this test; only whether it opened
    // matters.
    if (!mpegAudio(path) && SndfilePtr(sf_open(path.c_str(), SFM_READ, &info)) != nullptr)
        return SoundProbe::Sound;
#ifdef SHOWPACK_NO_FFMPEG
    return SoundProbe::NotSound;
#else
    const FormatPtr format = openByContent(path);
    if (!format)
        return SoundProbe::NotSound;
    // Asked before looking for audio, because a clip with a soundtrack has both and must count as
    // video.
    if (hasVideo(*format))
        return SoundProbe::Video;
    return av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0
               ? SoundProbe::Sound
               : SoundProbe::NotSound;
#endif
}

namespace {

// The sound's decoder: libsndfile where it reads the file, else FFmpeg's libraries.
struct Decoder {
    SndfilePtr source; // before the reader, which reads through it
    std::unique_ptr<FloatReader> reader;
    SF_INFO in{};
    std::string format;
    // Tells whether `source` can be read directly. copySamples depends on it, since with FFmpeg
    // decoding there are no samples to be had from `source`.
    bool bySndfile = false;
};

std::optional<Decoder> openDecoder(const std::string& path, FileKind kind, std::string& error) {
    Decoder d;
    d.source.reset(mpegAudio(path) ? nullptr : sf_open(path.c_str(), SFM_READ, &d.in));
    // An open file still has to name at least one channel and a rate, as both become buffer sizes
    // and divisors later; otherwise FFmpeg is tried, where it is built in.
    d.bySndfile = d.source && d.in.channels >= 1 && d.in.samplerate >= 1;
    if (d.bySndfile) {
        d.reader = std::make_unique<SndfileReader>(d.source.get());
        d.format = formatName(d.in.format);
        // Decoders that work in floating point clip rather than wrap when giving 16-bit samples.
        sf_command(d.source.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
        // Moving the Decoder out keeps the reader valid, because it holds the library's file
        // pointer and not the address of `source`.
        return d;
    }
#ifdef SHOWPACK_NO_FFMPEG
    error = kind == FileKind::Wav ? "a WAV in a format no decoder converts"
                                  : "not a sound any decoder reads";
    return std::nullopt;
#else
    auto ffmpeg = std::make_unique<FfmpegReader>();
    if (std::string problem = ffmpeg->open(path); !problem.empty()) {
        // A file known to be a WAV is not called "not a sound"; the message blames its format
        // instead.
        error = kind == FileKind::Wav ? "a WAV in a format no decoder converts" : problem;
        return std::nullopt;
    }
    // Cleared of whatever the libsndfile attempt left behind. The format stays 0, so prepareSound
    // does not take an FFmpeg source for a floating-point file.
    d.in = SF_INFO{};
    d.in.samplerate = ffmpeg->rate;
    d.in.channels = ffmpeg->channels;
    d.format = ffmpeg->codecName;
    d.reader = std::move(ffmpeg);
    return d;
#endif
}

// Frames handled at a time, so memory use does not grow with the sound's length.
constexpr sf_count_t Frames = 4096;

// Nothing to mix or resample: the decoder's own 16-bit samples, unchanged. The problem, if any.
std::string copySamples(Decoder& d, SNDFILE* target, int channels) {
    // Needs a Decoder with bySndfile set. A count of 0 ends the copy on an error as well as at the
    // end, and prepareSound then asks the reader, which looks at the same file, for the error.
    std::vector<short> buffer(std::size_t(Frames) * std::size_t(channels));
    for (;;) {
        const sf_count_t got = sf_readf_short(d.source.get(), buffer.data(), Frames);
        if (got <= 0)
            return "";
        if (sf_writef_short(target, buffer.data(), got) != got)
            return "cannot write the converted sound";
    }
}

// Mixes down to `channels` and resamples to `rate`. The problem, if any.
std::string resampleSamples(Decoder& d, SNDFILE* target, int rate, int channels) {
    int status = 0;
    const std::unique_ptr<SRC_STATE, ResamplerCloser> resampler(
        src_new(SRC_SINC_MEDIUM_QUALITY, channels, &status));
    if (!resampler)
        return std::string("cannot resample: ") + src_strerror(status);
    // Output rate over input rate: 48000 to 44100 gives 0.91875, so 4096 frames become about
    // 3763.2, and the buffer below takes 3764 + 16 = 3780. The ratio is 1 for sounds that come
    // here only because they are floating point or decoded by FFmpeg.
    const double ratio = double(rate) / double(d.in.samplerate);
    std::vector<float> decoded(std::size_t(Frames) * std::size_t(d.in.channels));
    std::vector<float> mixed(std::size_t(Frames) * std::size_t(channels));
    std::vector<float> resampled(std::size_t(std::ceil(double(Frames) * ratio) + 16) *
                                 std::size_t(channels));
    bool end = false;
    while (!end) {
        const sf_count_t got = d.reader->read(decoded.data(), Frames);
        // The end takes one more round with no input, which is what brings out the frames the
        // resampler has held back.
        end = got <= 0;
        if (!end)
            mixDown(decoded.data(), d.in.channels, mixed.data(), channels, got);
        SRC_DATA data{};
        data.data_in = mixed.data();
        data.input_frames = end ? 0 : long(got);
        data.src_ratio = ratio;
        data.end_of_input = end ? 1 : 0;
        // The resampler may hold back frames; with end_of_input it gives them all.
        do {
            data.data_out = resampled.data();
            data.output_frames = long(resampled.size() / std::size_t(channels));
            if ((status = src_process(resampler.get(), &data)) != 0)
                return std::string("cannot resample: ") + src_strerror(status);
            if (data.output_frames_gen > 0 &&
                sf_writef_float(target, resampled.data(), data.output_frames_gen) !=
                    data.output_frames_gen)
                return "cannot write the converted sound";
            // The resampler may take only part of its input when the output buffer is full, so the
            // pointer moves on by the samples used and the rest is offered again. After the end
            // the loop goes on until a call yields nothing.
            data.data_in += data.input_frames_used * channels;
            data.input_frames -= data.input_frames_used;
        } while (data.input_frames > 0 || (end && data.output_frames_gen > 0));
    }
    return "";
}

} // namespace

// The returned path is either the source itself, with nothing written to convertedPath, or
// convertedPath holding the new WAV. On nullopt `error` says why, and a conversion that had begun
// leaves no file behind.
std::optional<PreparedSound> prepareSound(const std::string& path, const std::string& convertedPath,
                                          const SoundOptions& options, std::string& error) {
    PreparedSound prepared;
    const FileKind kind = headKind(path);
    // Only a WAV has its format chunk read. One that can't be stored as it is isn't refused here
    // but falls through to the conversion below.
    if (kind == FileKind::Midi || (kind == FileKind::Wav && [&] {
            const std::vector<std::uint8_t> format = waveFormatChunk(path);
            return storedAsItIs(format.data(), format.size(), options.maxRate);
        }())) {
        prepared.midi = kind == FileKind::Midi;
        prepared.path = path;
        prepared.report.format = fileKindName(kind);
        return prepared;
    }
    if (kind != FileKind::Unknown && kind != FileKind::Wav) {
        error = std::string("a ") + fileKindName(kind) + " file is not a sound";
        return std::nullopt;
    }
    std::optional<Decoder> decoder = openDecoder(path, kind, error);
    if (!decoder)
        return std::nullopt;
    const SF_INFO& in = decoder->in;

    SoundReport& report = prepared.report;
    report.format = decoder->format;
    report.converted = true;
    report.sourceRate = in.samplerate;
    report.sourceChannels = in.channels;
    int rate = std::clamp(in.samplerate, MinSoundRate, MaxSoundRate);
    // Applied after the clamp, so the caller's limit wins even below MinSoundRate.
    if (options.maxRate > 0)
        rate = std::min(rate, options.maxRate);
    // One channel stays one and two stay two; six become two.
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
    sf_command(target.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const auto failed = [&](const std::string& problem) -> std::optional<PreparedSound> {
        // The file is closed before it is removed, so that libsndfile does not write to it
        // afterwards.
        target.reset();
        std::remove(convertedPath.c_str());
        error = problem;
        return std::nullopt;
    };
    // Floating-point samples are never read as 16-bit ones, which libsndfile casts unscaled.
    const int sub = in.format & SF_FORMAT_SUBMASK;
    const bool floatSamples = sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE;
    // The direct copy needs all of these at once: libsndfile decoding, integer samples, and an
    // unchanged rate and channel count. Everything else goes through float, including FFmpeg
    // sources that need neither mixing nor resampling.
    const std::string problem =
        decoder->bySndfile && !floatSamples && rate == in.samplerate && channels == in.channels
            ? copySamples(*decoder, target.get(), channels)
            : resampleSamples(*decoder, target.get(), rate, channels);
    if (!problem.empty())
        return failed(problem);
    // Both ways of copying stop quietly when the decoder does, so a damaged sound would pass for a
    // short one if this were not asked.
    if (std::string e = decoder->reader->error(); !e.empty())
        return failed("cannot decode the sound (" + e + ")");
    // Closing finishes the WAV's header and can itself fail, on a full disk for instance, so it is
    // done by hand and checked. release gives the file up first; the reset inside `failed` then
    // finds nothing to close twice.
    if (sf_close(target.release()) != 0)
        return failed("cannot write the converted sound");
    prepared.path = convertedPath;
    return prepared;
}

} // namespace showsaver::pack
