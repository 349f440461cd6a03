/*
 * Builds the sound of a run as interleaved 16-bit stereo on a clock counted in samples. Starting a
 * sound opens a WAV reader or a MIDI player as the current source, and renderUntil pulls samples
 * from that source, filling the rest with silence. Stopping renders nothing: it marks a cut point
 * that the next renderUntil applies. The caller therefore renders up to an event's time before it
 * starts a sound there. MIDI sources borrow one synthesiser that lives as long as the track, so a
 * source has to go before the next one is made and before the synthesiser is freed.
 */
#include "showrender/sound_track.h"

#include "archive/show_archive.h"
#include "sound/channel_mix.h"
#include "sound/midi_level.h"
#include "sound/riff_file.h"

#include <fluidsynth.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace showsaver::render {

namespace {

std::uint16_t le16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}
std::uint32_t le32(const std::uint8_t* p) {
    // Each byte is widened to unsigned before its shift, since a top byte of 0x80 or more shifted
    // by 24 would not fit an int.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// One sample as a value from -1 to 1: little-endian integer PCM of `bits` (8-bit PCM is
// unsigned) or 32-bit float.
float sampleValue(const std::uint8_t* p, int bits, bool isFloat) {
    // The bits are copied rather than the pointer cast, which keeps clear of alignment and
    // aliasing rules. NaN and infinity become silence because clamp lets a NaN through and it has
    // no integer value. Finite values beyond 1 pass here and are clamped in toInt16.
    if (isFloat) {
        float f;
        const std::uint32_t v = le32(p);
        std::memcpy(&f, &v, sizeof f);
        return std::isfinite(f) ? f : 0.0f;
    }
    switch (bits) {
    case 8:
        // Silence is 128 in unsigned PCM: 0 gives -1, 128 gives 0 and 255 gives 127/128.
        return float(int(p[0]) - 128) / 128.0f;
    case 16:
        return float(std::int16_t(le16(p))) / 32768.0f;
    case 24:
        // The three bytes fill the top of a 32-bit word so that their sign bit becomes the word's:
        // 00 00 80 reads as 0x80000000, which is -1.
        return float(std::int32_t(std::uint32_t(p[0]) << 8 | std::uint32_t(p[1]) << 16 |
                                  std::uint32_t(p[2]) << 24)) /
               2147483648.0f;
    default:
        return float(std::int32_t(le32(p))) / 2147483648.0f;
    }
}

// Wider samples keep their top 16 bits, as a device given 16 bits would play them.
std::int16_t toInt16(float v) {
    // The upper bound is one step below 1, as 1.0 would scale to 32768 and overflow. floor matches
    // dropping the low bits for negative values too: a 24-bit -1 scales to -1/256 and gives -1,
    // where a plain cast would give 0.
    return std::int16_t(std::floor(std::clamp(v, -1.0f, 32767.0f / 32768.0f) * 32768.0f));
}

struct SwrFree {
    void operator()(SwrContext* swr) const { swr_free(&swr); }
};

// A WAV entry read piece by piece as the track plays it, as the player streams it: the whole
// "data" chunk, as far as the file reaches, converted to 16-bit stereo at the track's rate. Only a
// piece is held at a time, whatever the sound's length or rate.
class WavSource : public SoundTrack::Source {
  public:
    // The most source frames read at once. At a track rate of 44100, a sound of 11025 is read 1024
    // frames at a time, one of 88200 is held to 4096, and the lower bound of 1 keeps very low
    // rates from giving empty pieces.
    static constexpr std::size_t PieceFrames = 4096;
    static constexpr unsigned MaxChannels = 8;

    // An error line, or "" when the sound is ready to play.
    std::string open(const std::string& path, std::uint32_t offset, int rate) {
        RiffChunk riff, fmt, data;
        std::uint8_t format[40] = {};
        if (!file_.open(path))
            return "cannot read the file";
        // The chunks are walked in file order: into the RIFF form, into its format, out again,
        // then on to the data. The file is left at the first sample, where refill goes on reading.
        if (!file_.seek(offset) ||
            !file_.descend(riff, nullptr, ChunkSearch::Riff, fourCC("WAVE")) ||
            !file_.descend(fmt, &riff, ChunkSearch::Chunk, fourCC("fmt ")) || fmt.size < 16)
            return "a WAV sound without its format or data";
        // A format record longer than the buffer is cut to what is used here, and ascend then
        // leaves the chunk whatever was read of it.
        const std::size_t formatSize = std::min<std::size_t>(fmt.size, sizeof format);
        if (file_.read(format, formatSize) != formatSize || !file_.ascend(fmt) ||
            !file_.descend(data, &riff, ChunkSearch::Chunk, fourCC("data")))
            return "a WAV sound without its format or data";
        unsigned tag = le16(format);
        const unsigned channels = le16(format + 2), bits = le16(format + 14);
        const std::uint32_t sourceRate = le32(format + 4);
        // The extensible record names its samples by the first two bytes of its sub-format.
        if (tag == 0xFFFE && formatSize >= 26)
            tag = le16(format + 24);
        const bool pcm = tag == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
        const bool isFloat = tag == 3 && bits == 32;
        if ((!pcm && !isFloat) || channels < 1 || channels > MaxChannels || sourceRate == 0 ||
            sourceRate > 768000)
            return "a WAV sound in a format other than 8- to 32-bit PCM or 32-bit float, 1 to 8 "
                   "channels";
        channels_ = int(channels);
        bits_ = int(bits);
        float_ = isFloat;
        // About PieceFrames at the track's rate: a sound of a low rate is read in small pieces.
        pieceFrames_ =
            std::clamp<std::size_t>(PieceFrames * sourceRate / std::uint32_t(rate), 1, PieceFrames);
        left_ = data.size;
        // Both sides of the converter are 16-bit stereo, because refill has mixed and narrowed the
        // samples by then; it changes the rate and nothing else. At equal rates swr_ stays null
        // and refill hands its pieces on directly.
        if (int(sourceRate) != rate) {
            SwrContext* swr = nullptr;
            AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            const int made = swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, rate, &stereo,
                                                 AV_SAMPLE_FMT_S16, int(sourceRate), 0, nullptr);
            // Ownership is taken before the result is tested, so a converter that fails to
            // initialise is freed as well.
            swr_.reset(swr);
            if (made < 0 || swr_init(swr_.get()) < 0)
                return "cannot convert the sound's rate";
        }
        return "";
    }

    // position_ and ready_ count single values, two to a frame, hence the factors of 2. A refill
    // may succeed with nothing ready; n is then 0 and the loop asks again.
    std::size_t render(std::int16_t* out, std::size_t frames) override {
        std::size_t done = 0;
        while (done < frames) {
            if (position_ == ready_.size() && !refill())
                break;
            const std::size_t n = std::min(frames - done, (ready_.size() - position_) / 2);
            std::copy_n(ready_.data() + position_, n * 2, out + done * 2);
            position_ += n * 2;
            done += n;
        }
        return done;
    }

  private:
    // The next piece into ready_; false when the sound has ended.
    bool refill() {
        ready_.clear();
        position_ = 0;
        const std::size_t frameBytes = std::size_t(channels_ * bits_ / 8);
        std::vector<std::int16_t> piece;
        if (left_ >= frameBytes) {
            raw_.resize(std::size_t(std::min<std::uint64_t>(left_, pieceFrames_ * frameBytes)));
            // Whole frames are kept. With 10 bytes left and 4-byte frames, got is 8, which is
            // below 10, so a trailing partial frame ends the data just as a truncated file does.
            const std::size_t got = file_.read(raw_.data(), raw_.size()) / frameBytes * frameBytes;
            left_ = got < raw_.size() ? 0 : left_ - got; // a short read ends the sound
            const std::size_t sampleBytes = std::size_t(bits_ / 8);
            for (std::size_t i = 0; i < got; i += frameBytes) {
                float frame[MaxChannels] = {};
                for (int c = 0; c < channels_; ++c)
                    frame[c] = sampleValue(&raw_[i + std::size_t(c) * sampleBytes], bits_, float_);
                // Mono goes to both sides at full level, and is then passed to the mixer as two
                // channels.
                if (channels_ == 1)
                    frame[1] = frame[0];
                float left = 0, right = 0;
                // More than two channels are mixed down as showpack mixes them.
                mixToStereo(frame, std::max(channels_, 2), left, right);
                piece.push_back(toInt16(left));
                piece.push_back(toInt16(right));
            }
        }
        if (!swr_) {
            ready_ = std::move(piece);
            return !ready_.empty();
        }
        // Through the converter; once the data has run out, what it still holds comes out.
        const int inFrames = int(piece.size() / 2);
        // The first empty piece drains the converter by passing it null input; the second finds
        // flushed_ set and ends the sound. Without that extra round the tail held in the resampler
        // would be lost.
        if (inFrames == 0 && flushed_)
            return false;
        flushed_ = inFrames == 0;
        // Sized for the most the converter may give, then shrunk below to what it gave; an error
        // counts as no samples.
        ready_.resize(std::size_t(swr_get_out_samples(swr_.get(), inFrames) + 16) * 2);
        const std::uint8_t* in[1] = {reinterpret_cast<const std::uint8_t*>(piece.data())};
        std::uint8_t* dst[1] = {reinterpret_cast<std::uint8_t*>(ready_.data())};
        const int got = swr_convert(swr_.get(), dst, int(ready_.size() / 2),
                                    inFrames == 0 ? nullptr : in, inFrames);
        ready_.resize(std::size_t(std::max(got, 0)) * 2);
        // A small piece can vanish into the resampler's delay and yield nothing, which is not the
        // end until the drain has been done.
        return !ready_.empty() || !flushed_;
    }

    RiffFile file_;
    int channels_ = 0, bits_ = 0;
    bool float_ = false;
    std::size_t pieceFrames_ = PieceFrames;
    std::uint64_t left_ = 0; // bytes of the data chunk not read yet
    std::unique_ptr<SwrContext, SwrFree> swr_;
    std::vector<std::uint8_t> raw_;
    std::vector<std::int16_t> ready_;
    // Index in ready_ of the next value to hand out.
    std::size_t position_ = 0;
    bool flushed_ = false;
};

} // namespace

WavSamples readWavAsStereo(const std::string& path, std::uint32_t offset, int rate) {
    WavSource source;
    // On an error the samples are empty; a valid sound without a whole frame gives empty samples
    // and no error.
    if (std::string e = source.open(path, offset, rate); !e.empty())
        return {{}, e};
    WavSamples result;
    std::int16_t piece[2 * 1024];
    for (std::size_t got; (got = source.render(piece, 1024)) > 0;)
        result.samples.insert(result.samples.end(), piece, piece + got * 2);
    return result;
}

// FluidSynth with the SoundFont loaded once per run, rendering at the track's rate on the
// samples asked for rather than on the system clock.
struct SoundTrack::Synth {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    // Stays FLUID_FAILED until a font has loaded, so start can tell a synthesiser without sounds
    // from a usable one.
    int font = FLUID_FAILED;
    ~Synth() {
        // The synthesiser was made from the settings and goes before them.
        if (synth != nullptr)
            delete_fluid_synth(synth);
        if (settings != nullptr)
            delete_fluid_settings(settings);
    }
};

namespace {

// Owns the player but borrows the synthesiser. The limiter is new for each sound, so its state
// does not carry over.
class MidiSource : public SoundTrack::Source {
  public:
    MidiSource(fluid_synth_t* synth, fluid_player_t* player)
        : synth_(synth), player_(player), limiter_(SoundTrack::Rate) {}
    ~MidiSource() override {
        // The reset comes last, once no player can send events, and silences notes still ringing
        // so that they do not leak into the next MIDI sound.
        fluid_player_stop(player_);
        delete_fluid_player(player_);
        fluid_synth_system_reset(synth_);
    }
    std::size_t render(std::int16_t* out, std::size_t frames) override {
        // Through the same gain and limiter as the Linux player's sequencer, so both sound alike.
        std::size_t done = 0;
        float rendered[2 * 64];
        // The player advances as samples are rendered, so its status is checked again after each
        // block of at most 64 frames. Coming back with fewer frames than asked tells renderUntil
        // that the tune has ended.
        while (done < frames && fluid_player_get_status(player_) == FLUID_PLAYER_PLAYING) {
            const std::size_t n = std::min<std::size_t>(frames - done, 64);
            // Left and right share one buffer: left starts at 0, right at 1, both with a step of
            // 2.
            if (fluid_synth_write_float(synth_, int(n), rendered, 0, 2, rendered, 1, 2) != FLUID_OK)
                break;
            limiter_.toInt16(rendered, n, out + done * 2);
            done += n;
        }
        return done;
    }

  private:
    fluid_synth_t* synth_;
    fluid_player_t* player_;
    MidiLimiter limiter_;
};

// A sound named as the author knows it: by the picture it belongs to.
std::string soundName(const std::string& show, std::uint32_t offset, bool midi) {
    // The show is opened again just to word an error. If several pictures share the offset the
    // lowest index is named; if none matches, the offset itself is.
    ShowArchive archive;
    archive.open(show);
    if (archive.stream() != nullptr) {
        archive.readTables();
        for (std::int32_t i = 0; i < archive.pictureCount(); ++i)
            if (const SoundRef s = archive.locateSound(i); s.present() && s.offset == offset)
                return std::string("the ") + (midi ? "MIDI " : "") + "sound of picture " +
                       std::to_string(i);
    }
    return std::string("the ") + (midi ? "MIDI " : "") + "sound at offset " +
           std::to_string(offset);
}

void quietFluidSynth() {
    // The static initialiser runs once per process. A null function drops the messages of that
    // level; failures reach the user through problem() instead.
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
    // The earliest cut wins: with a cut at 44100, a later stop at 88200 changes nothing. Without a
    // current sound the call has no effect.
    if (current_ && (currentEnd_ < 0 || sample < currentEnd_))
        currentEnd_ = sample;
}

void SoundTrack::start(std::uint32_t offset, std::uint32_t length, bool midi) {
    // The old source goes first, so a start that fails leaves silence, and a MIDI source resets
    // the synthesiser before the next player exists. An old cut point left in place would cut the
    // new sound.
    current_.reset();
    currentEnd_ = -1;
    const auto note = [&](const std::string& what) {
        if (problem_.empty())
            problem_ = what;
    };
    if (!midi) {
        auto wav = std::make_unique<WavSource>();
        if (std::string e = wav->open(modulePath_, offset, Rate); !e.empty())
            return note(soundName(modulePath_, offset, false) + ": " + e);
        current_ = std::move(wav);
        return;
    }
    // Made at the first MIDI sound and kept even when it fails, so a font that cannot be loaded is
    // not tried again for each sound.
    if (!synth_) {
        quietFluidSynth();
        synth_ = std::make_unique<Synth>();
        synth_->settings = new_fluid_settings();
        fluid_settings_setnum(synth_->settings, "synth.sample-rate", Rate);
        // Ties the player's tempo to the samples rendered, so a tune keeps its timing however fast
        // the run goes.
        fluid_settings_setstr(synth_->settings, "player.timing-source", "sample");
        fluid_settings_setint(synth_->settings, "synth.lock-memory", 0);
        fluid_settings_setnum(synth_->settings, "synth.gain", MidiSynthGain);
        synth_->synth = new_fluid_synth(synth_->settings);
        if (synth_->synth != nullptr)
            synth_->font = fluid_synth_sfload(synth_->synth, soundFont_.c_str(), 1);
    }
    if (synth_->synth == nullptr || synth_->font == FLUID_FAILED)
        return note(soundFont_ + ": cannot load the SoundFont; MIDI sounds are silent");
    // Unlike a WAV sound, which plays as far as its data reaches, a MIDI entry must be read in
    // full or it is reported as unplayable.
    std::vector<char> bytes(length);
    std::FILE* in = std::fopen(modulePath_.c_str(), "rb");
    const bool read = in != nullptr && std::fseek(in, long(offset), SEEK_SET) == 0 &&
                      std::fread(bytes.data(), 1, bytes.size(), in) == bytes.size();
    if (in != nullptr)
        std::fclose(in);
    fluid_player_t* player = read ? new_fluid_player(synth_->synth) : nullptr;
    if (player == nullptr || fluid_player_add_mem(player, bytes.data(), bytes.size()) != FLUID_OK ||
        fluid_player_play(player) != FLUID_OK) {
        // No MidiSource owns the player yet, so it is freed here.
        if (player != nullptr)
            delete_fluid_player(player);
        return note(soundName(modulePath_, offset, true) + " cannot be played");
    }
    current_ = std::make_unique<MidiSource>(synth_->synth, player);
}

void SoundTrack::stop(std::uint32_t ms) {
    // The time is rounded up to a sample and that sample is the first one silenced: 1 ms is 44.1
    // samples, so samples up to 44 play and the cut is at 45.
    endAt(sampleAt(ms));
}

void SoundTrack::renderUntil(std::int64_t end, std::vector<std::int16_t>& out) {
    if (end <= rendered_)
        return;
    const std::size_t first = out.size();
    // The new stretch starts as zeros, so whatever the source does not fill is silence.
    out.resize(first + std::size_t(end - rendered_) * Channels, 0);
    std::int64_t from = rendered_;
    if (current_) {
        // With 0 rendered, an end of 1000 and a cut at 600, the source gives 600 frames, 400 stay
        // silent and the source is dropped below.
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
    // The clock moves on through silence too, so the next sound starts at its proper place.
    rendered_ = end;
}

} // namespace showsaver::render
