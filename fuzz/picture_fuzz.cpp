// One picture file as the decoders get it from the archive: PNG or JPEG by its signature, then
// fitted to a target chosen by the input's last byte, as the picture cycle does.
#include "fuzz_support.h"
#include "picture/picture.h"

#include <cstring>

namespace {

struct Target {
    std::int32_t width, height;
};
constexpr Target targets[] = {{152, 112}, {640, 480}, {1024, 768}, {1, 1}, {3, 2000}, {2000, 3}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static showsaver::fuzz::MemoryFile file("picture");
    static std::FILE* stream = nullptr;
    if (stream != nullptr)
        std::fclose(stream);
    stream = std::fopen(file.write(data, size).c_str(), "rb");
    if (stream == nullptr)
        showsaver::fuzz::fail("the in-memory file does not open");

    showsaver::Picture picture;
    static const std::uint8_t pngSignature[] = {137, 80, 78, 71};
    if (size >= 4 && std::memcmp(data, pngSignature, 4) == 0)
        picture.loadPng(stream);
    else
        picture.loadJpeg(stream);
    const Target& target = targets[size == 0 ? 0 : data[size - 1] % std::size(targets)];
    picture.Fit(target.width, target.height);
    picture.buildHeader();
    if (picture.failed == 0) {
        showsaver::fuzz::check(picture.pixels != nullptr, "a Ready picture without pixels");
        showsaver::fuzz::check(picture.stride == showsaver::Picture::strideFor(picture.width),
                               "a stride that does not match the width");
    }
    return 0;
}
