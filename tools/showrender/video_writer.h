// Writing a run as a video through FFmpeg's libraries: H.264 with AAC sound in MP4 for watching
// and sharing, or lossless FFV1 with 16-bit PCM sound in Matroska for tests and editing. The file
// appears at its path only when everything was written (see PendingFile).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace showsaver::render {

struct VideoSettings {
    std::string path; // ".mkv": lossless; anything else: MP4
    int width = 0;
    int height = 0;
    int fps = 30;
    bool audio = false; // with a stereo 16-bit track at audioRate
    int audioRate = 44100;
};

// Whether `path` asks for the lossless kind.
bool losslessVideoPath(const std::string& path);

class VideoWriter {
  public:
    VideoWriter();
    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // Each answers an error line naming the file, or "".
    std::string open(const VideoSettings& settings);
    // One frame of width x height pixels 0x00RRGGBB, rows top first; frames follow each other at
    // the frame rate from time 0.
    std::string addFrame(const std::uint32_t* pixels);
    // The last frame once more, without converting it again (the screen has not changed).
    std::string repeatFrame();
    // Stereo interleaved samples that follow those given before, from time 0.
    std::string addAudio(const std::int16_t* samples, std::size_t frames);
    // Flushes the encoders and puts the file in place. Without it nothing is left at the path.
    std::string finish();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace showsaver::render
