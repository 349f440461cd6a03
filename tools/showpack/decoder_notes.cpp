/*
 * Collects the warnings libvips and FFmpeg raise, so that they come back to the caller as text
 * instead of being printed by the libraries. Both handlers end in noteDecoderWarning, which tidies
 * a line and adds it to one list guarded by a lock; takeDecoderWarnings hands that list over and
 * leaves it empty. Warnings raised before captureDecoderWarnings has run are not collected.
 */
#include "showpack/decoder_notes.h"

#include <glib.h>

#ifndef SHOWPACK_NO_FFMPEG
extern "C" {
#include <libavutil/log.h>
}
#endif

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace showsaver::pack {

namespace {

std::mutex noteLock;
std::vector<std::string> notes;

std::string tidy(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r'))
        text.pop_back();
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

#ifndef SHOWPACK_NO_FFMPEG
void fromFfmpeg(void*, int level, const char* format, va_list args) {
    // FFmpeg's level numbers rise as messages matter less, so this drops info and debug and keeps
    // warnings and errors.
    if (level > AV_LOG_WARNING)
        return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    // Said of every MP3 without a seek table; the duration is never used, the frames are counted.
    if (std::strstr(text, "Estimating duration from bitrate") != nullptr)
        return;
    noteDecoderWarning(text);
}
#endif

} // namespace

void captureDecoderWarnings() {
    static const bool once = [] {
        // Message and info levels are claimed only to be dropped; otherwise GLib's default handler
        // would get them.
        g_log_set_handler(
            "VIPS", GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO),
            [](const gchar*, GLogLevelFlags level, const gchar* message, gpointer) {
                if ((level & G_LOG_LEVEL_WARNING) != 0 && message != nullptr)
                    noteDecoderWarning(message);
            },
            nullptr);
#ifndef SHOWPACK_NO_FFMPEG
        av_log_set_callback(&fromFfmpeg);
#endif
        return true;
    }();
    (void)once;
}

void noteDecoderWarning(std::string line) {
    line = tidy(std::move(line));
    if (line.empty())
        return;
    const std::lock_guard<std::mutex> hold(noteLock);
    // Lines are compared after tidy, so "x\n" and "x" make one note; once taken, the same line can
    // be noted again.
    if (std::find(notes.begin(), notes.end(), line) == notes.end())
        notes.push_back(std::move(line));
}

std::vector<std::string> takeDecoderWarnings() {
    const std::lock_guard<std::mutex> hold(noteLock);
    std::vector<std::string> taken;
    taken.swap(notes);
    return taken;
}

} // namespace showsaver::pack
