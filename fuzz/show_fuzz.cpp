// Feeds arbitrary bytes to the player as its program file: the archive reader, the sound
// records, both picture decoders and the fit must come to a defined outcome on any input.
#include "archive/show_archive.h"
#include "picture/picture.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/showsaver-fuzz-" + std::to_string(getpid()) + ".scr";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);

    showsaver::ShowArchive archive;
    archive.open(path);
    archive.readTables();
    showsaver::Picture picture;
    for (std::int32_t i = 0; i < archive.pictureCount() && i < 8; ++i) {
        archive.locateSound(i);
        const showsaver::PictureKind kind = archive.seekPicture(i);
        picture.load(kind, archive.stream());
        // What the picture cycle does next with a decoded picture.
        picture.resample(64, 48);
        picture.buildHeader();
    }
    archive.close();
    return 0;
}
