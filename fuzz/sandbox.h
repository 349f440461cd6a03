// A private folder for targets whose code writes files: made once per process in the folder that
// scripts/fuzz.sh names in SHOWSAVER_FUZZ_SANDBOXES (and removes, with what a target stopped by a
// finding leaves), else in memory-backed storage where the system has it; emptied after each
// input and removed at exit.
#pragma once

#include "fuzz_support.h"

#include <cstdlib>
#include <filesystem>
#include <random>

namespace showsaver::fuzz {

class Sandbox {
  public:
    Sandbox() {
        namespace fs = std::filesystem;
        std::error_code error;
        const char* given = std::getenv("SHOWSAVER_FUZZ_SANDBOXES");
        fs::path base = given != nullptr && *given != '\0' ? given : "/dev/shm";
        if (!fs::is_directory(base, error))
            base = fs::temp_directory_path();
        std::random_device random;
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const fs::path candidate =
                base / ("showsaver-fuzz-" + std::to_string(random()) + std::to_string(getpid()));
            if (fs::create_directory(candidate, error))
                path_ = candidate;
        }
        check(!path_.empty(), "no sandbox folder");
    }
    ~Sandbox() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

    // Removes everything inside; the folder stays.
    void empty() const {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(path_, error))
            std::filesystem::remove_all(entry.path(), error);
    }
    std::size_t entries() const {
        std::error_code error;
        std::size_t n = 0;
        for (auto it = std::filesystem::directory_iterator(path_, error);
             !error && it != std::filesystem::directory_iterator(); it.increment(error))
            ++n;
        return n;
    }

  private:
    std::filesystem::path path_;
};

} // namespace showsaver::fuzz
