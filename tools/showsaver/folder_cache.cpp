/*
 * Works out where a folder's packed show is cached and whether it still matches the folder; it
 * reads the disk but writes nothing. cachedShowFor turns the folder and screen size into two file
 * paths, and folderFingerprint condenses the folder's present state into one hash. A caller
 * compares that hash with the one readNote takes from the note, whose text comes from noteText.
 * The functions share no state, only the environment and the hash helpers.
 */
#include "showsaver/folder_cache.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace showsaver::folder {

namespace fs = std::filesystem;

namespace {

// Passing an earlier result as `hash` continues it: fnv1a(b, fnv1a(a)) equals fnv1a(a + b).
std::uint64_t fnv1a(const std::string& text, std::uint64_t hash = 14695981039346656037ull) {
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// Leading zeros keep the text at 16 digits, which with the final zero fill the 17 bytes.
std::string hex(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// A relative value counts as unset, so callers get an absolute path or null.
const char* environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? value : nullptr;
}

} // namespace

std::string cacheFolder() {
    if (const char* cache = environment("XDG_CACHE_HOME"))
        return (fs::path(cache) / "showsaver").string();
    if (const char* home = environment("HOME"))
        return (fs::path(home) / ".cache" / "showsaver").string();
    return {};
}

CachedShow cachedShowFor(const std::string& cache, const std::string& folder, int width,
                         int height) {
    std::error_code ec;
    fs::path absolute = fs::absolute(folder, ec).lexically_normal();
    std::string path = absolute.string();
    // "/a/b/" and "/a/b" must give one key; the size test keeps the root "/" whole.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const std::string key =
        hex(fnv1a(path + '\n' + std::to_string(width) + 'x' + std::to_string(height)));
    // The folder's own name first, so that a person looking into the cache knows the files.
    std::string name = fs::path(path).filename().string();
    // Only the readable part is altered. The key hashes the untouched path, so "a b" and "a_b"
    // still get different files.
    std::replace_if(
        name.begin(), name.end(), [](char c) { return c == '/' || c == '\n' || c == ' '; }, '_');
    if (name.size() > 40)
        name.resize(40);
    // The root folder has no name of its own and goes by the key alone.
    const fs::path base = fs::path(cache) / (name.empty() ? key : name + "-" + key);
    return {base.string() + ".scr", base.string() + ".note"};
}

std::string folderFingerprint(const std::string& folder) {
    std::vector<std::string> lines;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.empty() && name[0] == '.') {
            // Without this the files inside a hidden folder would be visited and counted under
            // their own visible names.
            if (it->is_directory(ec))
                it.disable_recursion_pending();
            continue;
        }
        // An error of its own: sharing `ec` would let one unreadable file end the whole scan.
        std::error_code fileError;
        if (!it->is_regular_file(fileError))
            continue;
        const auto size = it->file_size(fileError);
        const auto time = it->last_write_time(fileError);
        if (fileError)
            continue;
        lines.push_back(fs::relative(it->path(), folder, fileError).string() + '\t' +
                        std::to_string(size) + '\t' +
                        std::to_string(time.time_since_epoch().count()));
    }
    // Directory order is unspecified; sorted lines give an unchanged folder the same hash on every
    // scan.
    std::sort(lines.begin(), lines.end());
    std::uint64_t hash = fnv1a(std::to_string(lines.size()));
    for (const std::string& line : lines)
        hash = fnv1a(line + '\n', hash);
    return hex(hash);
}

std::optional<Note> readNote(const std::string& path) {
    std::ifstream in(path);
    std::string fingerprint, state;
    // A missing file, a cut-off note and an unknown state word all end here as no note.
    if (!(in >> fingerprint >> state) || (state != "complete" && state != "partial"))
        return std::nullopt;
    return Note{fingerprint, state == "complete"};
}

std::string noteText(const Note& note) {
    return note.fingerprint + (note.complete ? " complete\n" : " partial\n");
}

std::string picturesFolder() {
    const char* home = environment("HOME");
    if (home == nullptr)
        return {};
    const char* config = environment("XDG_CONFIG_HOME");
    const fs::path dirs = config ? fs::path(config) / "user-dirs.dirs"
                                 : fs::path(home) / ".config" / "user-dirs.dirs";
    std::ifstream in(dirs);
    std::string line;
    while (std::getline(in, line)) {
        // XDG_PICTURES_DIR="$HOME/Pictures" or an absolute path, in double quotes.
        const std::string key = "XDG_PICTURES_DIR=\"";
        // The length test demands a closing quote besides the opening one in `key`; otherwise the
        // length computed below would wrap around.
        if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"')
            continue;
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        // With HOME=/home/u, "$HOME/Pics" loses its first 5 characters and becomes "/home/u/Pics".
        if (value.rfind("$HOME", 0) == 0)
            value = std::string(home) + value.substr(5);
        if (!value.empty() && value[0] == '/')
            return value;
    }
    return (fs::path(home) / "Pictures").string();
}

} // namespace showsaver::folder
