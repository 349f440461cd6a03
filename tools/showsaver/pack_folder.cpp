// showsaver-pack-folder FOLDER WIDTHxHEIGHT SHOW NOTE FINGERPRINT [--first N]: packs a folder's
// pictures and sounds into SHOW with showpack's own import, fitted to the screen, then writes
// NOTE (the folder's FINGERPRINT, taken by the player before the scan, and whether SHOW holds
// the whole folder). The player runs it so that it never loads the picture libraries itself.
// With --first N only the first N pictures are packed: a large folder's first picture comes
// quickly, and the rest is packed for the next run. A folder larger than a show holds gives a
// different selection each time.
#include "archive/show_archive.h"
#include "showpack/folder_import.h"
#include "showpack/picture_import.h"
#include "showpack/showpack.h"
#include "showsaver/folder_cache.h"
#include "toolkit/atomic_file.h"
#include "toolkit/signal_cleanup.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

using namespace showsaver;
namespace fs = std::filesystem;

// A show's entries are reached by offsets within 256 MiB; a photo fitted to the screen is taken
// to need a quarter of a byte a pixel as a JPEG at quality 90 (most need less). A selection that
// still does not fit is packed again with a quarter fewer pictures.
constexpr std::uint64_t ShowBudget = 240ull << 20;

int fail(const std::string& line) {
    std::fprintf(stderr, "showsaver-pack-folder: %s\n", line.c_str());
    return ShowpackBadInput;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::size_t first = 0;
    if (args.size() == 7 && args[5] == "--first") {
        first = std::strtoul(args[6].c_str(), nullptr, 10);
        args.resize(5);
    }
    int width = 0, height = 0;
    char tail = 0;
    if (args.size() != 5 || std::sscanf(args[1].c_str(), "%dx%d%c", &width, &height, &tail) != 2 ||
        width < 1 || height < 1)
        return fail("usage: showsaver-pack-folder FOLDER WIDTHxHEIGHT SHOW NOTE FINGERPRINT "
                    "[--first N]");
    const std::string &folder = args[0], &show = args[2], &note = args[3];
    installSignalCleanup();
    pack::startImaging("showsaver-pack-folder");

    std::string error;
    const std::optional<pack::FolderContents> contents =
        pack::scanFolder(folder, pack::FolderOptions{}, error);
    if (!contents)
        return fail(error);
    if (contents->pictures.empty())
        return fail(folder + ": no picture found");

    // Which pictures: all of them in capture order when they fit, else a random selection that
    // does, kept in capture order.
    const std::uint64_t perPicture = std::uint64_t(width) * std::uint64_t(height) / 4;
    std::uint64_t total = 0;
    for (const pack::FolderPicture& p : contents->pictures) {
        std::error_code ec;
        const std::uint64_t bytes = fs::file_size(p.path, ec);
        total += std::min(ec ? perPicture : bytes, perPicture);
    }
    std::vector<std::size_t> chosen(contents->pictures.size());
    std::iota(chosen.begin(), chosen.end(), std::size_t(0));
    bool complete = true;
    if (chosen.size() > std::size_t(MaxPictures) || total > ShowBudget) {
        std::shuffle(chosen.begin(), chosen.end(), std::mt19937_64(std::random_device{}()));
        std::uint64_t bytes = 0;
        std::size_t count = 0;
        for (; count < chosen.size() && count < std::size_t(MaxPictures); ++count) {
            std::error_code ec;
            const std::uint64_t size = fs::file_size(contents->pictures[chosen[count]].path, ec);
            bytes += std::min(ec ? perPicture : size, perPicture);
            if (bytes > ShowBudget && count > 0)
                break;
        }
        chosen.resize(count);
        std::sort(chosen.begin(), chosen.end());
        complete = false;
    }
    if (first > 0 && chosen.size() > first) {
        chosen.resize(first);
        complete = false;
    }

    std::error_code ec;
    fs::create_directories(fs::path(show).parent_path(), ec);
    for (;;) {
        std::vector<std::string> create = {
            "create", "-o",      show,     "--max-size",
            args[1],  "--quiet", "--name", fs::path(folder).filename().string()};
        if (fs::path(folder).filename().empty())
            create[7] = fs::path(folder).parent_path().filename().string();
        if (complete) {
            // The whole folder, read by create as it reads any folder, its soundtrack included.
            create.push_back(folder);
        } else {
            for (const std::size_t i : chosen) {
                const pack::FolderPicture& p = contents->pictures[i];
                create.push_back(p.sound ? p.path + ":" + *p.sound : p.path);
            }
        }
        std::ostringstream out, err;
        // No player is put in front: the cached show is only ever played by the player itself.
        const int status = runShowpack(create, "", out, err, false);
        if (status == ShowpackOk)
            break;
        if (err.str().find("the most its offsets reach") == std::string::npos ||
            chosen.size() < 2) {
            std::cerr << err.str();
            return status;
        }
        chosen.resize(chosen.size() * 3 / 4);
        complete = false;
    }
    if (std::string e =
            writeAtomically(note,
                            [&](std::FILE* f) {
                                const std::string text = folder::noteText({args[4], complete});
                                return std::fwrite(text.data(), 1, text.size(), f) == text.size()
                                           ? std::string()
                                           : std::string("cannot write");
                            });
        !e.empty())
        return fail(e);
    return 0;
}
