/*
 * Encodes pictures and optional stereo sound with FFmpeg and muxes them into one MP4 or Matroska
 * file, built under a temporary name and renamed at the end. open makes the container, the
 * encoders and their streams and writes the header. After that, pictures and blocks of sound go to
 * their encoder through encode, and drain passes the finished packets to the muxer. Timestamps
 * come from two running counters, one for pictures and one for sound. finish empties the encoders,
 * writes the trailer, closes the file and only then commits it.
 */
#include "showrender/video_writer.h"

#include "toolkit/atomic_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace showsaver::render {

namespace {

std::string averror(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Owners for FFmpeg's objects.
struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;

// 0x00RRGGBB words in memory order: B, G, R, unused on little-endian machines.
constexpr AVPixelFormat ScreenFormat = AV_PIX_FMT_0RGB32;

} // namespace

// The comparison is case-sensitive and looks only at the last four characters: run.mkv is
// lossless, run.MKV and run.mp4 are not.
bool losslessVideoPath(const std::string& path) {
    return path.size() >= 4 && path.compare(path.size() - 4, 4, ".mkv") == 0;
}

struct VideoWriter::Impl {
    VideoSettings settings;
    bool lossless = false;
    std::optional<PendingFile> file;
    AVFormatContext* format = nullptr;
    // audio stays null when the settings ask for no sound; addAudio and finish test it for that.
    CodecContext video, audio;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    std::unique_ptr<SwsContext, SwsFree> sws;
    Frame videoFrame, audioFrame;
    Packet packet;
    // The two counters are also the next timestamps, because the encoders' time bases are one
    // picture and one stereo sample. Sound blocks of 1024 get 0, 1024, 2048.
    std::int64_t framesWritten = 0;
    std::int64_t samplesWritten = 0;
    std::vector<std::int16_t> pendingAudio; // interleaved, less than one encoder frame
    // PCM takes blocks of any length and reports a frame size of 0, so this value stays; openAudio
    // replaces it when the encoder sets its own.
    int audioFrameSize = 1024;
    bool headerWritten = false;

    // The body runs before the members are destroyed, so the output is closed before PendingFile
    // removes an uncommitted temporary file. After a completed finish pb is already null and is
    // not closed twice. avformat_free_context frees the streams too, so videoStream and
    // audioStream need no owner.
    ~Impl() {
        if (format != nullptr) {
            if (format->pb != nullptr)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    std::string fail(const std::string& what) const { return settings.path + ": " + what; }
    std::string fail(const std::string& what, int code) const {
        return fail(what + ": " + averror(code));
    }

    // Hands the encoder's packets to the muxer.
    std::string drain(AVCodecContext* codec, AVStream* stream, const char* name) {
        // One picture sent may give no packet or several, as x264 holds pictures back to look
        // ahead. EAGAIN means the encoder wants more input, EOF that a flush is complete; both end
        // the loop as success.
        for (;;) {
            const int got = avcodec_receive_packet(codec, packet.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return "";
            if (got < 0)
                return fail(std::string("the ") + name + " encoder failed", got);
            // The muxer may have changed the stream's time base when the header was written, so
            // timestamps are converted from the encoder's. At 30 fps picture 45 has timestamp 45
            // in units of 1/30 s, which becomes 1500 in Matroska's milliseconds.
            av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The muxer takes over the packet's data and leaves the packet blank, so the same one
            // serves the next round without an unref.
            if (const int w = av_interleaved_write_frame(format, packet.get()); w < 0)
                return fail("cannot write", w);
        }
    }

    std::string encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame, const char* name) {
        // A null frame flushes the encoder, after which it takes no more input; finish uses this.
        // Draining after each send keeps room in the encoder, so the next send is not refused with
        // EAGAIN.
        if (const int sent = avcodec_send_frame(codec, frame); sent < 0)
            return fail(std::string("the ") + name + " encoder failed", sent);
        return drain(codec, stream, name);
    }

    std::string openVideo() {
        const AVCodec* codec = lossless ? avcodec_find_encoder(AV_CODEC_ID_FFV1)
                                        : avcodec_find_encoder_by_name("libx264");
        if (codec == nullptr)
            return fail(lossless ? "no FFV1 encoder in FFmpeg's libraries"
                                 : "no libx264 encoder in FFmpeg's libraries");
        video.reset(avcodec_alloc_context3(codec));
        AVCodecContext* c = video.get();
        c->width = settings.width;
        c->height = settings.height;
        c->time_base = {1, settings.fps};
        c->framerate = {settings.fps, 1};
        c->sample_aspect_ratio = {1, 1};
        c->thread_count = 0; // as many as the machine has
        if (lossless) {
            c->pix_fmt = ScreenFormat;
            c->gop_size = settings.fps; // a key frame every second, for seeking
            // Version 3 of FFV1 can code a picture in separate slices; slicecrc 0 leaves out the
            // checksum of each slice.
            av_opt_set_int(c->priv_data, "level", 3, 0);
            av_opt_set_int(c->priv_data, "slicecrc", 0, 0);
            c->slices = 16; // slices are coded on threads of their own
        } else {
            c->pix_fmt = AV_PIX_FMT_YUV420P;
            c->gop_size = 2 * settings.fps;
            // Pictures converted as BT.601, limited range, and labelled so.
            c->colorspace = AVCOL_SPC_SMPTE170M;
            c->color_primaries = AVCOL_PRI_SMPTE170M;
            c->color_trc = AVCOL_TRC_SMPTE170M;
            c->color_range = AVCOL_RANGE_MPEG;
            av_opt_set(c->priv_data, "preset", "veryfast", 0);
            av_opt_set(c->priv_data, "crf", "18", 0);
            sws.reset(sws_getContext(settings.width, settings.height, ScreenFormat, settings.width,
                                     settings.height, AV_PIX_FMT_YUV420P,
                                     SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr,
                                     nullptr, nullptr));
            if (!sws)
                return fail("cannot convert the screen's pixels for H.264");
        }
        // Containers with this flag keep the codec's setup data in their own header instead of in
        // the stream. The encoder must know before avcodec_open2, which then produces that data as
        // extradata.
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (const int r = avcodec_open2(c, codec, nullptr); r < 0)
            return fail(lossless ? "cannot open the FFV1 encoder" : "cannot open the H.264 encoder",
                        r);
        videoStream = avformat_new_stream(format, nullptr);
        if (videoStream == nullptr)
            return fail("cannot add the video stream");
        videoStream->time_base = c->time_base;
        videoStream->avg_frame_rate = c->framerate;
        // Done after avcodec_open2 so that the extradata it produced reaches the stream, and
        // before open writes the header from it.
        if (const int r = avcodec_parameters_from_context(videoStream->codecpar, c); r < 0)
            return fail("cannot add the video stream", r);
        videoFrame.reset(av_frame_alloc());
        videoFrame->format = c->pix_fmt;
        videoFrame->width = c->width;
        videoFrame->height = c->height;
        if (const int r = av_frame_get_buffer(videoFrame.get(), 0); r < 0)
            return fail("out of memory for a frame", r);
        return "";
    }

    std::string openAudio() {
        const AVCodec* codec =
            avcodec_find_encoder(lossless ? AV_CODEC_ID_PCM_S16LE : AV_CODEC_ID_AAC);
        if (codec == nullptr)
            return fail(lossless ? "no PCM encoder in FFmpeg's libraries"
                                 : "no AAC encoder in FFmpeg's libraries");
        audio.reset(avcodec_alloc_context3(codec));
        AVCodecContext* c = audio.get();
        c->sample_fmt = lossless ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
        c->sample_rate = settings.audioRate;
        c->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
        c->time_base = {1, settings.audioRate};
        if (!lossless)
            c->bit_rate = 192000;
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (const int r = avcodec_open2(c, codec, nullptr); r < 0)
            return fail("cannot open the audio encoder", r);
        if (c->frame_size > 0)
            audioFrameSize = c->frame_size;
        audioStream = avformat_new_stream(format, nullptr);
        if (audioStream == nullptr)
            return fail("cannot add the audio stream");
        audioStream->time_base = c->time_base;
        if (const int r = avcodec_parameters_from_context(audioStream->codecpar, c); r < 0)
            return fail("cannot add the audio stream", r);
        audioFrame.reset(av_frame_alloc());
        return "";
    }

    // Encodes `frames` interleaved samples from `samples` as one audio frame.
    std::string encodeAudio(const std::int16_t* samples, int frames) {
        AVFrame* f = audioFrame.get();
        // Drops this frame's hold on the previous block, which the encoder may still reference,
        // and resets the fields. Format, sample count and layout are therefore set again each
        // time, before av_frame_get_buffer uses them to size a new buffer.
        av_frame_unref(f);
        f->format = audio->sample_fmt;
        f->sample_rate = audio->sample_rate;
        f->nb_samples = frames;
        if (const int r = av_channel_layout_copy(&f->ch_layout, &audio->ch_layout); r < 0)
            return fail("out of memory for sound", r);
        if (const int r = av_frame_get_buffer(f, 0); r < 0)
            return fail("out of memory for sound", r);
        if (lossless) {
            std::memcpy(f->data[0], samples, std::size_t(frames) * 4);
        } else {
            auto* left = reinterpret_cast<float*>(f->data[0]);
            auto* right = reinterpret_cast<float*>(f->data[1]);
            for (int i = 0; i < frames; ++i) {
                // AAC takes one plane of floats for each channel, from -1.0 to just under 1.0:
                // -32768 gives -1.0 and 16384 gives 0.5.
                left[i] = samples[2 * i] / 32768.0f;
                right[i] = samples[2 * i + 1] / 32768.0f;
            }
        }
        f->pts = samplesWritten;
        samplesWritten += frames;
        return encode(audio.get(), audioStream, f, "audio");
    }
};

VideoWriter::VideoWriter() : impl_(std::make_unique<Impl>()) {}
VideoWriter::~VideoWriter() = default;

std::string VideoWriter::open(const VideoSettings& settings) {
    Impl& m = *impl_;
    m.settings = settings;
    av_log_set_level(AV_LOG_QUIET); // failures come back as one line of ours
    m.lossless = losslessVideoPath(settings.path);
    m.packet.reset(av_packet_alloc());
    m.file.emplace(settings.path);
    if (std::string e = m.file->create(); !e.empty())
        return e;
    // The container is named outright because the temporary name ends in a .part- suffix that
    // tells FFmpeg nothing. It comes before openVideo and openAudio, which read its flags and add
    // streams to it.
    if (const int r = avformat_alloc_output_context2(
            &m.format, nullptr, m.lossless ? "matroska" : "mp4", m.file->temporary().c_str());
        r < 0)
        return m.fail("cannot make the container", r);
    if (std::string e = m.openVideo(); !e.empty())
        return e;
    if (settings.audio)
        if (std::string e = m.openAudio(); !e.empty())
            return e;
    if (const int r = avio_open(&m.format->pb, m.file->temporary().c_str(), AVIO_FLAG_WRITE); r < 0)
        return m.fail("cannot write", r);
    AVDictionary* options = nullptr;
    if (!m.lossless)
        av_dict_set(&options, "movflags", "+faststart", 0); // playable while it downloads
    // The streams must exist by now. FFmpeg leaves options it did not use in the dictionary, so it
    // is freed on success and failure alike.
    const int r = avformat_write_header(m.format, &options);
    av_dict_free(&options);
    if (r < 0)
        return m.fail("cannot write", r);
    m.headerWritten = true;
    return "";
}

std::string VideoWriter::addFrame(const std::uint32_t* pixels) {
    Impl& m = *impl_;
    AVFrame* f = m.videoFrame.get();
    // The encoder may still hold the last picture's buffers; this gives the frame its own copy
    // first, so pictures waiting in the encoder are not overwritten.
    if (const int r = av_frame_make_writable(f); r < 0)
        return m.fail("out of memory for a frame", r);
    const int stride = m.settings.width * 4;
    if (m.lossless) {
        // Goes row by row because FFmpeg may pad its rows: linesize can exceed the width * 4 bytes
        // of a source row.
        for (int y = 0; y < m.settings.height; ++y)
            std::memcpy(f->data[0] + std::ptrdiff_t(y) * f->linesize[0],
                        reinterpret_cast<const std::uint8_t*>(pixels) + std::ptrdiff_t(y) * stride,
                        std::size_t(stride));
    } else {
        const std::uint8_t* source[1] = {reinterpret_cast<const std::uint8_t*>(pixels)};
        sws_scale(m.sws.get(), source, &stride, 0, m.settings.height, f->data, f->linesize);
    }
    f->pts = m.framesWritten++;
    return m.encode(m.video.get(), m.videoStream, f, m.lossless ? "FFV1" : "H.264");
}

std::string VideoWriter::repeatFrame() {
    Impl& m = *impl_;
    if (m.framesWritten == 0)
        return m.fail("no frame to repeat");
    // The encoder keeps its own reference to what it was sent, so the frame can go again as it is.
    m.videoFrame->pts = m.framesWritten++;
    return m.encode(m.video.get(), m.videoStream, m.videoFrame.get(),
                    m.lossless ? "FFV1" : "H.264");
}

std::string VideoWriter::addAudio(const std::int16_t* samples, std::size_t frames) {
    Impl& m = *impl_;
    if (!m.audio)
        return "";
    m.pendingAudio.insert(m.pendingAudio.end(), samples, samples + frames * 2);
    const std::size_t chunk = std::size_t(m.audioFrameSize) * 2;
    std::size_t used = 0;
    // Encodes whole blocks and keeps the rest for the next call. With a block size of 1024 and
    // 1500 stereo samples given to an empty buffer, chunk is 2048 values, one block is encoded and
    // 952 values, or 476 stereo samples, stay.
    for (; m.pendingAudio.size() - used >= chunk; used += chunk)
        if (std::string e = m.encodeAudio(m.pendingAudio.data() + used, m.audioFrameSize);
            !e.empty())
            return e;
    m.pendingAudio.erase(m.pendingAudio.begin(), m.pendingAudio.begin() + std::ptrdiff_t(used));
    return "";
}

std::string VideoWriter::finish() {
    Impl& m = *impl_;
    if (!m.headerWritten)
        return m.fail("the video was never started");
    // Only the last block may be shorter than the encoder's frame size, so the leftover goes out
    // here and the flush follows.
    if (m.audio) {
        if (!m.pendingAudio.empty())
            if (std::string e =
                    m.encodeAudio(m.pendingAudio.data(), int(m.pendingAudio.size() / 2));
                !e.empty())
                return e;
        m.pendingAudio.clear();
        if (std::string e = m.encode(m.audio.get(), m.audioStream, nullptr, "audio"); !e.empty())
            return e;
    }
    if (std::string e =
            m.encode(m.video.get(), m.videoStream, nullptr, m.lossless ? "FFV1" : "H.264");
        !e.empty())
        return e;
    if (const int r = av_write_trailer(m.format); r < 0)
        return m.fail("cannot write", r);
    // Writes are buffered, so an earlier failure may show only in pb->error, which is read before
    // avio_closep frees pb. The rename in commit waits for both results, so a full disk leaves the
    // path untouched.
    const int error = m.format->pb->error;
    if (const int r = avio_closep(&m.format->pb); r < 0 || error < 0)
        return m.fail("cannot write", r < 0 ? r : error);
    return m.file->commit();
}

} // namespace showsaver::render
