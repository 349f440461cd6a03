// For the tests of showpack: one run of it inside the test process, the sound files it is given
// (written with libsndfile), and what it leaves behind read back: a folder's names, and picture
// files decoded as the player decodes pictures.
#pragma once

#include "picture/picture.h"
#include "showpack/showpack.h"
#include "support/tool_run.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace showsaver::test {

// `terminal`: showpack's error stream is taken for a terminal, where progress lines go.
inline ToolRun showpack(const std::vector<std::string>& args, bool terminal = false) {
    std::ostringstream out, err;
    const int status = runShowpack(args, "", out, err, terminal);
    return {status, out.str(), err.str()};
}

// A sound file of libsndfile's `format` holding `samples` (interleaved, `channels` a frame);
// false, with nothing kept, where libsndfile cannot write it.
inline bool writeSoundFile(const std::string& path, int format, int rate, int channels,
                           const std::vector<float>& samples) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    const sf_count_t frames = sf_count_t(samples.size() / std::size_t(channels));
    const bool ok = sf_writef_float(file, samples.data(), frames) == frames;
    if (sf_close(file) == 0 && ok)
        return true;
    std::filesystem::remove(path);
    return false;
}

// The names in `folder`, sorted.
inline std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Decodes a picture file the way the player decodes pictures.
inline void loadPictureFile(Picture& picture, const std::string& path, PictureKind kind) {
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    ASSERT_NE(stream, nullptr) << path;
    if (kind == PictureKind::Png)
        picture.loadPng(stream);
    else
        picture.loadJpeg(stream);
    std::fclose(stream);
}

} // namespace showsaver::test
