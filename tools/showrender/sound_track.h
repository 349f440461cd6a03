// The sound of a run as one stereo track: each sound the show starts is placed at the virtual
// time it starts and ends where the show stops it (or where its data ends). WAV entries are
// converted to the track's rate and layout; MIDI entries are rendered with FluidSynth and the
// General MIDI SoundFont that the Linux player uses. One sound plays at a time, as in the player.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace showsaver::render {

class SoundTrack {
  public:
    static constexpr int Rate = 44100;
    static constexpr int Channels = 2;

    // `soundFont` is read the first time a MIDI sound starts.
    SoundTrack(std::string modulePath, std::string soundFont);
    ~SoundTrack();
    SoundTrack(const SoundTrack&) = delete;
    SoundTrack& operator=(const SoundTrack&) = delete;

    // The first sample at or after virtual time `ms`.
    static std::int64_t sampleAt(std::uint32_t ms) {
        return (std::int64_t(ms) * Rate + 999) / 1000;
    }

    // Starts the sound whose data lies at `offset` (`length` bytes) of the show file where the
    // track has been rendered to (so render up to the sound's time first), ending the one before. A
    // sound that cannot be read is silence; the first such problem is kept in problem().
    void start(std::uint32_t offset, std::uint32_t length, bool midi);
    // Ends the sound that plays at `ms`.
    void stop(std::uint32_t ms);

    // Appends the samples from the last one rendered up to sample `end` (not included), stereo
    // interleaved. Times given to start and stop must not lie before what was rendered.
    void renderUntil(std::int64_t end, std::vector<std::int16_t>& out);
    std::int64_t rendered() const { return rendered_; }

    const std::string& problem() const { return problem_; }

    // A source of samples at the track's rate: render answers how many frames it gave (fewer
    // when it has ended).
    class Source {
      public:
        virtual ~Source() = default;
        virtual std::size_t render(std::int16_t* out, std::size_t frames) = 0;
    };

  private:
    void endAt(std::int64_t sample);
    void renderCurrent(std::int64_t end, std::vector<std::int16_t>& out);

    std::string modulePath_;
    std::string soundFont_;
    struct Synth;
    std::unique_ptr<Synth> synth_;
    std::unique_ptr<Source> current_;
    std::int64_t currentEnd_ = -1; // where the current source is cut, or -1
    std::int64_t rendered_ = 0;
    std::string problem_;
};

// The samples of a RIFF WAVE image's "data" chunk at `offset` of `path` (read as far as the file
// reaches), as 16-bit stereo at `rate`, all at once: the track reads them the same way, a piece at
// a time. PCM of 8, 16, 24 or 32 bits or 32-bit float, plain or in the extensible record, 1 to 8
// channels (more than two mixed down); other formats give an error line.
struct WavSamples {
    std::vector<std::int16_t> samples; // interleaved stereo
    std::string error;
};
WavSamples readWavAsStereo(const std::string& path, std::uint32_t offset, int rate);

} // namespace showsaver::render
