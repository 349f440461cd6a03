// showpack's arguments, run inside a private folder that holds a player, pictures, sounds, a
// show and a folder of pictures: the input is the argument list, split at NUL bytes. Arguments
// that could name a place outside the folder (a slash or two dots anywhere: ".." is the folder of
// every target's sandbox, whose files come and go) or hold a line break are not run, so every file
// a command reads or writes is inside and a finding does the same when run again. Every run must
// end in status 0, 2 or 3, a failure in one error line and no part file left.
#include "fixture_show.h"
#include "sandbox.h"
#include "showpack/showpack.h"

#include <fstream>
#include <sstream>

namespace {

using namespace showsaver;

void put(const fuzz::Sandbox& sandbox, const char* name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(sandbox.file(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void stock(const fuzz::Sandbox& sandbox) {
    static const std::vector<std::uint8_t> png = [] {
        PngImage image;
        image.width = 6;
        image.height = 4;
        image.colorType = 2;
        image.data.assign(6 * 4 * 3, 77);
        return encodePng(image);
    }();
    static const std::vector<std::uint8_t> jpeg = [] {
        JpegImage image;
        image.width = 8;
        image.height = 8;
        image.data.assign(8 * 8 * 3, 200);
        return encodeJpeg(image);
    }();
    put(sandbox, "a.png", png);
    put(sandbox, "b.jpg", jpeg);
    put(sandbox, "s.wav", fuzz::tinyWavBytes(100));
    put(sandbox, "m.mid", fuzz::tinyMidiBytes());
    put(sandbox, "show.scr", fuzz::fixtureShow());
    put(sandbox, "showsaver", std::vector<std::uint8_t>(64, 0x90)); // the default player
    // A folder as people keep them: pictures, a sound, a file that is neither and a subfolder.
    std::error_code error;
    std::filesystem::create_directories(sandbox.path() / "pics" / "sub", error);
    put(sandbox, "pics/c.png", png);
    put(sandbox, "pics/d.jpg", jpeg);
    put(sandbox, "pics/d.wav", fuzz::tinyWavBytes(40));
    put(sandbox, "pics/notes.txt", {'h', 'i', '\n'});
    put(sandbox, "pics/sub/e.png", png);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::Sandbox sandbox;
    static const bool entered = [] {
        std::filesystem::current_path(sandbox.path());
        return true;
    }();
    (void)entered;

    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        // showpack quotes arguments in its messages as given, so one with a line break would
        // break the one-line rule by itself.
        if (data[i] == '/' || data[i] == '\n' || data[i] == '\r')
            return 0;
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back().push_back(static_cast<char>(data[i]));
    }
    if (args.size() > 64)
        return 0;
    // A name of the form the tools give their part files would be taken for one; ".." is above.
    for (const std::string& arg : args)
        if (arg.find(".part-") != std::string::npos || arg.find("..") != std::string::npos)
            return 0;

    stock(sandbox);
    std::ostringstream out, err;
    const int status = runShowpack(args, sandbox.file("showpack"), out, err);
    fuzz::checkToolOutcome(status, err.str(), "showpack: ");
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(sandbox.path(), error))
        fuzz::check(entry.path().filename().string().find(".part-") == std::string::npos,
                    "a part file left behind");
    sandbox.empty();
    return 0;
}
