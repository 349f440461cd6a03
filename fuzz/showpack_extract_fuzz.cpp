// showpack extract on any file, into a folder of the sandbox that may already hold something in
// the way: a file, a symbolic link or a folder with the name of an output. The first byte chooses
// the obstacle and --force; the rest is the file. Every run must end in status 0, 2 or 3 with at
// most one error line. A success adds exactly the manifest and the files it names, each a plain
// file no larger than the show; a failure leaves the folder as it was. Nothing is written
// elsewhere.
#include "fuzz_support.h"
#include "sandbox.h"
#include "showpack/manifest.h"
#include "showpack/showpack.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::set<std::string> namesIn(const fs::path& dir) {
    std::set<std::string> names;
    std::error_code error;
    for (auto it = fs::directory_iterator(dir, error); !error && it != fs::directory_iterator();
         it.increment(error))
        names.insert(it->path().filename().string());
    return names;
}

std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace showsaver;
    static fuzz::MemoryFile file("show");
    static fuzz::Sandbox sandbox;
    if (size == 0)
        return 0;
    const std::uint8_t choice = data[0];
    const std::string& path = file.write(data + 1, size - 1);
    const fs::path out = sandbox.path() / "out";
    const fs::path elsewhere = sandbox.path() / "elsewhere";
    const std::string obstacleText = "kept";

    // The obstacle, by the names extract gives its outputs.
    std::error_code error;
    const int obstacle = choice % 4;
    if (obstacle != 0)
        fs::create_directory(out, error);
    switch (obstacle) {
    case 1:
        std::ofstream(out / "show.json", std::ios::binary) << obstacleText;
        break;
    case 2:
        fs::create_symlink(elsewhere, out / "show.json", error);
        break;
    case 3:
        fs::create_directory(out / "picture-000.jpg", error);
        break;
    default:
        break;
    }
    const std::set<std::string> before = namesIn(out);

    std::vector<std::string> args = {"extract", path, out.string()};
    if (choice & 4)
        args.push_back("--force");
    std::ostringstream stdoutText, stderrText;
    const int status = runShowpack(args, "/nonexistent/showpack", stdoutText, stderrText);
    fuzz::checkToolOutcome(status, stderrText.str());

    fuzz::check(!fs::exists(fs::symlink_status(elsewhere, error)),
                "extract wrote through a symbolic link");
    const std::set<std::string> top = namesIn(sandbox.path());
    fuzz::check(top.size() <= 1 && (top.empty() || *top.begin() == "out"),
                "extract wrote beside its folder");
    // Links and folders stay as they are; a file is replaced only with --force, by a success.
    if (obstacle == 1 && (status != 0 || !(choice & 4)))
        fuzz::check(contentOf(out / "show.json") == obstacleText, "extract replaced a file");
    if (obstacle == 2)
        fuzz::check(fs::is_symlink(fs::symlink_status(out / "show.json", error)),
                    "extract replaced a symbolic link");
    if (obstacle == 3)
        fuzz::check(fs::is_directory(fs::symlink_status(out / "picture-000.jpg", error)),
                    "extract replaced a folder");
    const std::set<std::string> after = namesIn(out);
    if (status != 0) {
        fuzz::check(after == before, "a failed extract changed its folder");
        sandbox.empty();
        return 0;
    }

    // The manifest names every new thing in the folder, and every file it names is there.
    pack::Manifest manifest;
    std::string manifestError;
    fuzz::check(pack::parseManifest(contentOf(out / "show.json"), manifest, manifestError),
                "extract wrote a manifest that does not parse");
    std::set<std::string> named = {"show.json"};
    if (manifest.player && !manifest.player->empty())
        named.insert(*manifest.player);
    for (const pack::ManifestPicture& picture : manifest.pictures) {
        named.insert(picture.file);
        if (picture.sound)
            named.insert(*picture.sound);
    }
    std::set<std::string> expected = named;
    expected.insert(before.begin(), before.end());
    fuzz::check(after == expected, "the folder and the manifest name different files");
    for (const std::string& name : named) {
        const fs::file_status status = fs::symlink_status(out / name, error);
        fuzz::check(fs::is_regular_file(status), "extract left something other than a file");
        if (name != "show.json")
            fuzz::check(fs::file_size(out / name, error) <= size - 1,
                        "an extracted file is larger than the show");
    }
    sandbox.empty();
    return 0;
}
