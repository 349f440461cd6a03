// What the decoder libraries have to say about a file (a damaged stream read all the same, say):
// they never print to the terminal themselves; their warnings are kept here and shown as
// showpack's own lines, naming the file they are about.
#pragma once

#include <string>
#include <vector>

namespace showsaver::pack {

// Routes libvips' and FFmpeg's warnings here; safe to call again.
void captureDecoderWarnings();

// Thread-safe: decoders warn from their worker threads.
void noteDecoderWarning(std::string line);

// The warnings noted since the last call, oldest first, each once.
std::vector<std::string> takeDecoderWarnings();

} // namespace showsaver::pack
