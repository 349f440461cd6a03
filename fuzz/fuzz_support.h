// What the fuzz targets share: the input as a file that lives in memory, and checks whose failure
// is a finding (the target aborts, so libFuzzer keeps the input).
#pragma once

#include <algorithm>
#include <array>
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

// The most pixels the targets that decode pictures let a loader decode (limitDecodedPixels), far
// below the player's own limit: a few bytes can declare a picture of millions of pixels whose
// every row is decoded, and one such input costs seconds in the instrumented decoders while it
// reaches no line a picture of this size does not. 512 x 512, or the longest side the player
// takes, 65535 pixels, by 4.
inline constexpr std::uint64_t DecodedPixelLimit = 512 * 512;

// Reads an input front to back in pieces of known size, so that a seed can be written field by
// field (scripts/make-fuzz-corpus.sh does). Past the end every read answers 0 and every text is
// empty.
class InputReader {
  public:
    InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    bool flag() { return (byte() & 1) != 0; }
    // lo + a number % (hi - lo + 1), the number little-endian in as many bytes as the span needs
    // (1, 2 or 4).
    template <typename T> T inRange(T lo, T hi) {
        const std::uint64_t span = std::uint64_t(std::int64_t(hi) - std::int64_t(lo));
        const int bytes = span <= 0xFF ? 1 : span <= 0xFFFF ? 2 : 4;
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= std::uint64_t(byte()) << (8 * i);
        return static_cast<T>(std::int64_t(lo) + std::int64_t(value % (span + 1)));
    }
    template <typename T, std::size_t N> const T& pick(const T (&values)[N]) {
        return values[byte() % N];
    }
    template <typename T, std::size_t N> const T& pick(const std::array<T, N>& values) {
        return values[byte() % N];
    }
    std::vector<std::uint8_t> bytes(std::size_t n) {
        std::vector<std::uint8_t> out;
        while (n-- > 0 && at_ < size_)
            out.push_back(data_[at_++]);
        return out;
    }
    // A length byte (at most `longest`), then the text's bytes.
    std::string text(std::size_t longest) {
        const std::vector<std::uint8_t> b = bytes(std::min<std::size_t>(byte(), longest));
        return {b.begin(), b.end()};
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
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
// no command it knows). Before it may stand the run's remarks about single files (a file of a
// folder skipped, a decoder's warning), each one line that does not take the tool's own prefix.
inline void checkToolOutcome(int status, const std::string& err, std::string_view prefix = {}) {
    check(status == 0 || status == 2 || status == 3, "exit status other than 0, 2 or 3");
    if (status == 0)
        return;
    check(!err.empty() && err.back() == '\n', "failure without an error line");
    std::size_t start = 0;
    if (!prefix.empty()) {
        // Remarks first: every line up to the first one in the tool's own voice.
        while (start < err.size() && err.compare(start, prefix.size(), prefix) != 0 &&
               err.compare(start, 7, "usage: ") != 0)
            start = err.find('\n', start) + 1;
        check(start < err.size(), "failure without an error line");
    }
    const std::size_t firstEnd = err.find('\n', start);
    const bool usageFirst = err.compare(start, 7, "usage: ") == 0;
    const bool usageAfter = err.compare(firstEnd + 1, 7, "usage: ") == 0;
    check(firstEnd == err.size() - 1 || usageFirst || usageAfter,
          "failure with more than one error line");
}

} // namespace showsaver::fuzz
