// What showpack's commands share: their failure line, the author's console and small parsers.
#pragma once

#include "archive/show_archive.h"
#include "showpack/showpack.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace showsaver::pack {

// A failed command: the one line to print and the exit status.
struct Failure {
    std::string line;
    int status = ShowpackBadInput;
};

// Where the author reads what happens: a progress line per phase on a terminal, per-file lines
// with --verbose, nothing but errors otherwise or with --quiet.
class Console {
  public:
    Console(std::ostream& out, std::ostream& err, bool terminal)
        : out_(out), err_(err), terminal_(terminal) {}

    void setQuiet() { quiet_ = true; }
    void setVerbose() { verbose_ = true; }

    // The phase's progress line, rewritten in place on a terminal.
    void progress(const char* phase, std::size_t done, std::size_t total, std::uint64_t bytes);
    void endPhase();
    // A line about one file, with --verbose.
    void detail(const std::string& line);
    // A warning about one file (skipped, damaged, a decoder's remark): always, but --quiet.
    void warn(const std::string& line);
    // The closing summary: on a terminal or with --verbose, never with --quiet.
    void summary(const std::string& line);

  private:
    std::ostream& out_;
    std::ostream& err_;
    bool terminal_;
    bool quiet_ = false;
    bool verbose_ = false;
    bool inPhase_ = false;
};

std::string byteText(std::uint64_t bytes);

std::optional<std::int32_t> parseInt32(std::string_view text);

// WxH as two non-negative integers.
std::optional<std::pair<std::int32_t, std::int32_t>> parseSize(const std::string& text);

// Opens FILE as a show for the commands that read one; the failure names the file.
std::optional<Failure> openShow(const std::string& path, ShowArchive& archive);

std::optional<Failure> create(const std::vector<std::string>& args, const std::string& toolPath,
                              Console& console);
std::optional<Failure> extract(const std::vector<std::string>& args);

} // namespace showsaver::pack
