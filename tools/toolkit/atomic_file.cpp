/*
 * Writes files so that new content reaches its path only when complete. Data goes to a temporary
 * file in the same directory, which is renamed over the path on success and removed otherwise.
 * writeAtomically does this in one call around a callback; PendingFile splits it into create and
 * commit, with the destructor as the clean-up.
 */
#include "toolkit/atomic_file.h"

#include "toolkit/signal_cleanup.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

namespace showsaver {

namespace {

// Opens a temporary file beside `path` that did not exist before ("x": exclusive creation).
std::FILE* createTemporary(const std::string& path, std::string& temporary) {
    std::random_device entropy;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".part-%08x", static_cast<unsigned>(entropy()));
        temporary = path + suffix;
        if (std::FILE* out = std::fopen(temporary.c_str(), "wbx"))
            return out;
        // Only a name that is already taken is worth another try; other errors, such as a missing
        // directory, would repeat.
        if (errno != EEXIST)
            break;
    }
    return nullptr;
}

} // namespace

std::string writeAtomically(const std::string& path,
                            const std::function<std::string(std::FILE*)>& fill,
                            const std::function<std::string(const std::string&)>& check) {
    std::string temporary;
    std::FILE* out = createTemporary(path, temporary);
    if (out == nullptr)
        return path + ": cannot write: " + std::strerror(errno);
    removeOnSignal(temporary);
    std::string error;
    try {
        error = fill(out);
    } catch (...) {
        std::fclose(out);
        std::error_code ec;
        std::filesystem::remove(temporary, ec);
        forgetOnSignal(temporary);
        throw;
    }
    // fclose writes out what is still buffered, so a full disk may show only here. An error from
    // fill came first and is kept.
    if (std::fclose(out) != 0 && error.empty())
        error = path + ": write failed";
    // check sees the closed, complete file under its temporary name, so a refusal leaves the path
    // as it was.
    if (error.empty() && check)
        error = check(temporary);
    std::error_code ec;
    if (error.empty()) {
        std::filesystem::rename(temporary, path, ec);
        if (ec)
            error = path + ": cannot write: " + ec.message();
    }
    if (!error.empty())
        std::filesystem::remove(temporary, ec);
    forgetOnSignal(temporary);
    return error;
}

std::string writeAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    return writeAtomically(path, [&](std::FILE* out) -> std::string {
        if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
            return path + ": write failed";
        return "";
    });
}

PendingFile::~PendingFile() {
    if (!committed_ && !temporary_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
    }
}

std::string PendingFile::create() {
    std::FILE* out = createTemporary(path_, temporary_);
    if (out == nullptr) {
        // Emptied so that the destructor does not remove a file this object did not create.
        temporary_.clear();
        return path_ + ": cannot write: " + std::strerror(errno);
    }
    // Only the name is reserved here; the writer opens the file again by name.
    std::fclose(out);
    return "";
}

std::string PendingFile::commit() {
    std::error_code ec;
    // On failure committed_ stays false and the destructor removes the temporary file.
    std::filesystem::rename(temporary_, path_, ec);
    if (ec)
        return path_ + ": cannot write: " + ec.message();
    committed_ = true;
    return "";
}

} // namespace showsaver
