// The show builder page's reading of a show it opens for editing (web/core): any bytes as a show
// give its entries or an error that says why there are none. Every entry's range, and every
// sound's data, lies inside the file, behind the program before the first entry, so that the page
// can write the entries again from the bytes it has.
#include "fuzz_support.h"
#include "show_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace showsaver;
    static fuzz::MemoryFile file("show");
    const std::string& path = file.write(data, size);
    std::string error;
    const std::optional<web::ShowEntries> entries = web::readShowEntries(path, error);
    if (!entries) {
        fuzz::check(!error.empty(), "no show and no reason");
        return 0;
    }
    fuzz::check(entries->pictures.size() <= std::size_t(MaxPictures), "more pictures than a show holds");
    fuzz::check(entries->playerLength <= size, "a program longer than the file");
    const auto inside = [&](const web::EntryRange& range) {
        return std::uint64_t(range.offset) + range.length <= size;
    };
    for (const web::ShowEntries::Picture& picture : entries->pictures) {
        fuzz::check(inside(picture.range), "a picture's range reaches past the file");
        fuzz::check(!picture.sound || inside(*picture.sound), "a sound reaches past the file");
    }
    return 0;
}
