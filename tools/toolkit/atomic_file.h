// Output files that appear whole or not at all: the content goes to a temporary file in the
// same folder, which is renamed over the target only when everything was written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace showsaver {

// `fill` writes the content and returns an error line or "". `check`, when given, looks at the
// finished temporary file (by its path) before it takes the target's name, and returns an error
// line or "". The temporary file is removed on failure, and on SIGINT, SIGTERM and SIGHUP once
// installSignalCleanup() has run. Returns an error line or "".
std::string writeAtomically(const std::string& path,
                            const std::function<std::string(std::FILE*)>& fill,
                            const std::function<std::string(const std::string&)>& check = {});

std::string writeAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes);

// The same for writers that open files by name themselves (an encoder's muxer): create() makes
// the empty temporary file beside `path`, the writer fills temporary(), commit() renames it over
// `path`. Until commit() succeeds, the destructor removes the temporary file.
class PendingFile {
  public:
    explicit PendingFile(std::string path) : path_(std::move(path)) {}
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    std::string create(); // an error line or ""
    const std::string& path() const { return path_; }
    const std::string& temporary() const { return temporary_; }
    std::string commit(); // an error line or ""

  private:
    std::string path_;
    std::string temporary_;
    bool committed_ = false;
};

} // namespace showsaver
