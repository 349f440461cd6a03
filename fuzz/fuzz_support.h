// What the fuzz targets share: the input as a file that lives in memory, and checks whose failure
// is a finding (the target aborts, so libFuzzer keeps the input).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace showsaver::fuzz {

// One anonymous in-memory file per process, rewritten with each input. Code that opens files by
// path reads it through /proc/self/fd, so no input ever touches the disk and nothing is left
// behind when the process ends.
class MemoryFile {
  public:
    explicit MemoryFile(const char* name = "fuzz-input") : fd_(memfd_create(name, MFD_CLOEXEC)) {
        if (fd_ < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    ~MemoryFile() { ::close(fd_); }

    const std::string& write(const std::uint8_t* data, std::size_t size) {
        if (ftruncate(fd_, 0) != 0)
            std::abort();
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
            if (n <= 0)
                std::abort();
            done += static_cast<std::size_t>(n);
        }
        return path_;
    }
    const std::string& write(const std::vector<std::uint8_t>& bytes) {
        return write(bytes.data(), bytes.size());
    }
    const std::string& path() const { return path_; }

  private:
    int fd_;
    std::string path_;
};

// A finding: prints what broke and aborts.
[[noreturn]] inline void fail(std::string_view what) {
    std::fprintf(stderr, "fuzz check failed: %.*s\n", int(what.size()), what.data());
    std::abort();
}

inline void check(bool condition, std::string_view what) {
    if (!condition)
        fail(what);
}

// A tool's outcome: status 0, 2 (bad input) or 3 (decode failed); a failure says so in one line
// on the error stream, which only the tool's usage text may follow (for a command line that names
// no command it knows).
inline void checkToolOutcome(int status, const std::string& err) {
    check(status == 0 || status == 2 || status == 3, "exit status other than 0, 2 or 3");
    if (status == 0)
        return;
    check(!err.empty() && err.back() == '\n', "failure without an error line");
    const std::size_t firstEnd = err.find('\n');
    const bool usageFirst = err.starts_with("usage: ");
    const bool usageAfter = err.compare(firstEnd + 1, 7, "usage: ") == 0;
    check(firstEnd == err.size() - 1 || usageFirst || usageAfter,
          "failure with more than one error line");
}

} // namespace showsaver::fuzz
