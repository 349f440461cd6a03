#include "showrender/sound_track.h"

#include "sound/riff_file.h"

#include <fluidsynth.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace showsaver::render {

namespace {

std::uint16_t le16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// One sample of `bits` little-endian PCM as a 16-bit value (8-bit PCM is unsigned).
std::int16_t sample16(const std::uint8_t* p, int bits) {
    switch (bits) {
    case 8:
        return std::int16_t((int(p[0]) - 128) * 256);
    case 16:
        return std::int16_t(le16(p));
    case 24:
        return std::int16_t(le16(p + 1));
    default:
        return std::int16_t(le16(p + 2));
    }
}

// Converts interleaved 16-bit stereo from `from` Hz to `to` Hz.
std::string resample(std::vector<std::int16_t>& samples, int from, int to) {
    SwrContext* swr = nullptr;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, to, &stereo, AV_SAMPLE_FMT_S16, from,
                            0, nullptr) < 0 ||
        swr_init(swr) < 0) {
        swr_free(&swr);
        return "cannot convert the sound's rate";
    }
    const int inFrames = int(samples.size() / 2);
    std::vector<std::int16_t> out(std::size_t(swr_get_out_samples(swr, inFrames) + 64) * 2);
    const std::uint8_t* in[1] = {reinterpret_cast<const std::uint8_t*>(samples.data())};
    std::size_t produced = 0;
    for (bool flushing : {false, true}) {
        std::uint8_t* dst[1] = {reinterpret_cast<std::uint8_t*>(out.data() + produced * 2)};
        const int room = int(out.size() / 2 - produced);
        const int got = flushing ? swr_convert(swr, dst, room, nullptr, 0)
                                 : swr_convert(swr, dst, room, in, inFrames);
        if (got < 0) {
            swr_free(&swr);
            return "cannot convert the sound's rate";
        }
        produced += std::size_t(got);
    }
    swr_free(&swr);
    out.resize(produced * 2);
    samples = std::move(out);
    return "";
}

class WavSource : public SoundTrack::Source {
  public:
    explicit WavSource(std::vector<std::int16_t> samples) : samples_(std::move(samples)) {}
    std::size_t render(std::int16_t* out, std::size_t frames) override {
        const std::size_t n = std::min(frames, samples_.size() / 2 - position_);
        std::copy_n(samples_.data() + position_ * 2, n * 2, out);
        position_ += n;
        return n;
    }

  private:
    std::vector<std::int16_t> samples_;
    std::size_t position_ = 0;
};

} // namespace

WavSamples readWavAsStereo(const std::string& path, std::uint32_t offset, int rate) {
    WavSamples result;
    RiffFile file;
    RiffChunk riff, fmt, data;
    std::uint8_t format[16] = {};
    if (!file.open(path))
        return {{}, "cannot read the file"};
    if (!file.seek(offset) || !file.descend(riff, nullptr, ChunkSearch::Riff, fourCC("WAVE")) ||
        !file.descend(fmt, &riff, ChunkSearch::Chunk, fourCC("fmt ")) || fmt.size < 16 ||
        file.read(format, sizeof format) != sizeof format || !file.ascend(fmt) ||
        !file.descend(data, &riff, ChunkSearch::Chunk, fourCC("data")))
        return {{}, "a WAV sound without its format or data"};
    const unsigned tag = le16(format), channels = le16(format + 2), bits = le16(format + 14);
    const std::uint32_t sourceRate = le32(format + 4);
    if (tag != 1 || (channels != 1 && channels != 2) ||
        (bits != 8 && bits != 16 && bits != 24 && bits != 32) || sourceRate == 0 ||
        sourceRate > 768000)
        return {{}, "a WAV sound in a format other than 8- to 32-bit PCM, mono or stereo"};

    // Read as the player streams it: the whole "data" chunk, as far as the file reaches.
    const std::size_t frameBytes = channels * bits / 8;
    std::vector<std::uint8_t> chunk(64 * 1024 * frameBytes);
    for (std::uint64_t left = data.size; left >= frameBytes;) {
        const std::size_t want = std::size_t(std::min<std::uint64_t>(left, chunk.size()));
        const std::size_t got = file.read(chunk.data(), want) / frameBytes * frameBytes;
        for (std::size_t i = 0; i < got; i += frameBytes) {
            const std::int16_t left16 = sample16(&chunk[i], int(bits));
            result.samples.push_back(left16);
            result.samples.push_back(channels == 2 ? sample16(&chunk[i + bits / 8], int(bits))
                                                   : left16);
        }
        if (got < want)
            break;
        left -= got;
    }
    if (int(sourceRate) != rate)
        if (std::string e = resample(result.samples, int(sourceRate), rate); !e.empty())
            return {{}, e};
    return result;
}

// FluidSynth with the SoundFont loaded once per run, rendering at the track's rate on the
// samples asked for rather than on the system clock.
struct SoundTrack::Synth {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    int font = FLUID_FAILED;
    ~Synth() {
        if (synth != nullptr)
            delete_fluid_synth(synth);
        if (settings != nullptr)
            delete_fluid_settings(settings);
    }
};

namespace {

class MidiSource : public SoundTrack::Source {
  public:
    MidiSource(fluid_synth_t* synth, fluid_player_t* player) : synth_(synth), player_(player) {}
    ~MidiSource() override {
        fluid_player_stop(player_);
        delete_fluid_player(player_);
        fluid_synth_system_reset(synth_);
    }
    std::size_t render(std::int16_t* out, std::size_t frames) override {
        std::size_t done = 0;
        while (done < frames && fluid_player_get_status(player_) == FLUID_PLAYER_PLAYING) {
            const int n = int(std::min<std::size_t>(frames - done, 64));
            if (fluid_synth_write_s16(synth_, n, out + done * 2, 0, 2, out + done * 2, 1, 2) !=
                FLUID_OK)
                break;
            done += std::size_t(n);
        }
        return done;
    }

  private:
    fluid_synth_t* synth_;
    fluid_player_t* player_;
};

void quietFluidSynth() {
    static const bool once = [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, nullptr, nullptr);
        return true;
    }();
    (void)once;
}

} // namespace

SoundTrack::SoundTrack(std::string modulePath, std::string soundFont)
    : modulePath_(std::move(modulePath)), soundFont_(std::move(soundFont)) {}

SoundTrack::~SoundTrack() {
    current_.reset(); // before the synthesiser it plays on
}

void SoundTrack::endAt(std::int64_t sample) {
    if (current_ && (currentEnd_ < 0 || sample < currentEnd_))
        currentEnd_ = sample;
}

void SoundTrack::start(std::uint32_t offset, std::uint32_t length, bool midi) {
    current_.reset();
    currentEnd_ = -1;
    const auto note = [&](const std::string& what) {
        if (problem_.empty())
            problem_ = what;
    };
    if (!midi) {
        WavSamples wav = readWavAsStereo(modulePath_, offset, Rate);
        if (!wav.error.empty())
            return note("the sound at offset " + std::to_string(offset) + ": " + wav.error);
        current_ = std::make_unique<WavSource>(std::move(wav.samples));
        return;
    }
    if (!synth_) {
        quietFluidSynth();
        synth_ = std::make_unique<Synth>();
        synth_->settings = new_fluid_settings();
        fluid_settings_setnum(synth_->settings, "synth.sample-rate", Rate);
        fluid_settings_setstr(synth_->settings, "player.timing-source", "sample");
        fluid_settings_setint(synth_->settings, "synth.lock-memory", 0);
        synth_->synth = new_fluid_synth(synth_->settings);
        if (synth_->synth != nullptr)
            synth_->font = fluid_synth_sfload(synth_->synth, soundFont_.c_str(), 1);
    }
    if (synth_->synth == nullptr || synth_->font == FLUID_FAILED)
        return note(soundFont_ + ": cannot load the SoundFont; MIDI sounds are silent");
    std::vector<char> bytes(length);
    std::FILE* in = std::fopen(modulePath_.c_str(), "rb");
    const bool read = in != nullptr && std::fseek(in, long(offset), SEEK_SET) == 0 &&
                      std::fread(bytes.data(), 1, bytes.size(), in) == bytes.size();
    if (in != nullptr)
        std::fclose(in);
    fluid_player_t* player = read ? new_fluid_player(synth_->synth) : nullptr;
    if (player == nullptr || fluid_player_add_mem(player, bytes.data(), bytes.size()) != FLUID_OK ||
        fluid_player_play(player) != FLUID_OK) {
        if (player != nullptr)
            delete_fluid_player(player);
        return note("the MIDI sound at offset " + std::to_string(offset) + " cannot be played");
    }
    current_ = std::make_unique<MidiSource>(synth_->synth, player);
}

void SoundTrack::stop(std::uint32_t ms) {
    endAt(sampleAt(ms));
}

void SoundTrack::renderUntil(std::int64_t end, std::vector<std::int16_t>& out) {
    if (end <= rendered_)
        return;
    const std::size_t first = out.size();
    out.resize(first + std::size_t(end - rendered_) * Channels, 0);
    std::int64_t from = rendered_;
    if (current_) {
        const std::int64_t until = currentEnd_ < 0 ? end : std::min(end, currentEnd_);
        if (until > from) {
            const std::size_t want = std::size_t(until - from);
            const std::size_t got = current_->render(out.data() + first, want);
            if (got < want) // the sound has ended of itself
                currentEnd_ = from + std::int64_t(got);
        }
        if (currentEnd_ >= 0 && currentEnd_ <= end)
            current_.reset();
    }
    rendered_ = end;
}

} // namespace showsaver::render
