/*
 * Keeps registry-style keys and values in text files, one per show key, in a folder under the
 * user's configuration directory. Opening a key turns its path into a file name and hands out a
 * number that stands for that file until the key is closed. A query looks first among the
 * overrides held in memory, then in the file's parsed values, which stay cached while stat reports
 * the same file. A change locks the folder, reads the file afresh, alters one value and swaps in a
 * complete new file. Value names are compared in folded form, and a failed save leaves one message
 * for the caller to collect.
 */
#include "platform/sdl/settings_files.h"

#include "common/byte_order.h"
#include "platform/registry.h"
#include "platform/software/registry_paths.h"
#include "platform/software/registry_query.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace showsaver {
namespace {

using platform::RegistryHandle;
using platform::RegistryStatus;
using platform::RegistryType;
using software::folded;
using software::normalPath;

// Compared with what normalPath returns, not with the caller's own spelling of the path.
constexpr std::string_view ShowKeysPath = "software\\screen savers";
constexpr std::string_view FileSuffix = ".conf";
// Has to begin with '#' and end with a newline: parsedFile then skips it as a comment instead of
// taking it for a damaged line.
constexpr std::string_view FileHeader =
    "# showsaver: the settings of one show, written by the player and its setup dialog.\n";
// Far beyond any show's eighteen values; a bigger file is not one of ours.
constexpr std::uintmax_t MaxFileSize = 1 << 20;

// The excluded characters have a meaning in a line: '=' ends the name, a leading '#' makes a
// comment, '%' starts an escape, and blanks at the ends are trimmed away. Control and non-ASCII
// bytes are excluded too, so a written name is printable ASCII.
bool isPlainNameChar(unsigned char c) {
    return c > ' ' && c < 0x7F && c != '%' && c != '=' && c != '#';
}

void appendEscaped(std::string& out, unsigned char c) {
    static constexpr char digits[] = "0123456789ABCDEF";
    out += '%';
    out += digits[c >> 4];
    out += digits[c & 0xF];
}

// Inverse of unescapedName: "Show Time" becomes "Show%20Time".
std::string escapedName(std::string_view name) {
    std::string out;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (isPlainNameChar(c))
            out += ch;
        else
            appendEscaped(out, c);
    }
    return out;
}

// Looser than escapedName about spaces inside the name, stricter about what a path would read
// differently: both slashes and a leading dot are escaped. "../x" becomes "%2E.%2Fx", one plain
// file name that cannot lead out of the folder.
std::string escapedFileName(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        const bool plain = isPlainNameChar(c) || (c == ' ' && i != 0 && i + 1 != name.size());
        if (plain && c != '/' && c != '\\' && !(i == 0 && c == '.'))
            out += name[i];
        else
            appendEscaped(out, c);
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Takes only what escapedName could have written, except that hex digits may be of either case. A
// bare space or '#' in a name, or a cut-off escape such as "%4", refuses the whole name.
std::optional<std::string> unescapedName(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            if (!isPlainNameChar(static_cast<unsigned char>(text[i])))
                return std::nullopt;
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexDigit(text[i + 1]), low = hexDigit(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // "%3D" gives 3 << 4 | 13 = 61, the '='.
        out += static_cast<char>(high << 4 | low);
        i += 2;
    }
    return out;
}

struct Value {
    std::string name;
    RegistryType type = RegistryType::None;
    std::vector<std::uint8_t> data;
};

// Taking '\r' as blank lets files with CRLF line ends parse; '\n' need not be listed, since
// parsedFile has already split on it.
std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The whole text has to be the number: "12x" stops early and is refused, as are empty text, a
// leading '+' or blank, and a value that overflows Number.
template <typename Number> std::optional<Number> wholeNumber(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// Reads one line in either of formattedLine's two forms, "name = dword:300" or "name =
// hex(3):0aff". Whatever fits neither form gives nullopt, which makes parsedFile reject the whole
// file.
std::optional<Value> parsedLine(std::string_view line) {
    // The first '=' is the separator; one inside the name is written as %3D.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    const std::optional<std::string> name = unescapedName(trimmed(line.substr(0, equals)));
    if (!name)
        return std::nullopt;
    Value value{*name, RegistryType::None, {}};
    const std::string_view data = trimmed(line.substr(equals + 1));
    constexpr std::string_view dword = "dword:", hex = "hex(";
    if (data.starts_with(dword)) {
        const auto number = wholeNumber<std::int32_t>(data.substr(dword.size()));
        if (!number)
            return std::nullopt;
        const auto bytes = le32Bytes(static_cast<std::uint32_t>(*number));
        value.type = RegistryType::Dword;
        value.data.assign(bytes.begin(), bytes.end());
        return value;
    }
    if (!data.starts_with(hex))
        return std::nullopt;
    const std::size_t close = data.find("):");
    if (close == std::string_view::npos)
        return std::nullopt;
    // The text starts with "hex(", so "):" is found at index 4 at the earliest and the length
    // cannot go below zero. For "hex(3):0aff" it is 5 - 4 = 1, the "3"; for "hex():" it is 0,
    // which wholeNumber refuses.
    const auto type = wholeNumber<std::uint32_t>(data.substr(hex.size(), close - hex.size()));
    const std::string_view bytes = data.substr(close + 2);
    if (!type || bytes.size() % 2 != 0)
        return std::nullopt;
    // The number is kept as it stands, even if RegistryType has no name for it, so formattedLine
    // writes the same one back.
    value.type = static_cast<RegistryType>(*type);
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const int high = hexDigit(bytes[i]), low = hexDigit(bytes[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        value.data.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return value;
}

// Only a Dword of exactly four bytes gets the readable decimal form; one of another length goes
// out as hex, so its bytes survive the round trip. The bytes 2C 01 00 00 become "dword:300", and
// four FF bytes "dword:-1", matching the signed number that parsedLine reads.
std::string formattedLine(const Value& value) {
    std::string line = escapedName(value.name) + " = ";
    if (value.type == RegistryType::Dword && value.data.size() == 4) {
        const std::uint32_t v = value.data[0] | value.data[1] << 8 | value.data[2] << 16 |
                                std::uint32_t(value.data[3]) << 24;
        line += "dword:" + std::to_string(static_cast<std::int32_t>(v));
    } else {
        line += "hex(" + std::to_string(static_cast<std::uint32_t>(value.type)) + "):";
        static constexpr char digits[] = "0123456789abcdef";
        for (const std::uint8_t b : value.data) {
            line += digits[b >> 4];
            line += digits[b & 0xF];
        }
    }
    return line + '\n';
}

// What a file's text says; nullopt with `problem` set when it cannot be parsed.
std::optional<std::vector<Value>> parsedFile(std::string_view text, std::string& problem) {
    std::vector<Value> values;
    // Where each folded name stands in `values`: a file of many lines is read in linear time.
    std::unordered_map<std::string, std::size_t> places;
    // Counts blank and comment lines too, so the number in the message is the one an editor shows.
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        // A last line without a newline makes find return npos; the minimum turns that into the
        // end of the text.
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = trimmed(text.substr(0, end));
        // Steps over the newline, but not past the end when there is none: for a final "a", end +
        // 1 is 2 and only 1 character is removed.
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.empty() || line.front() == '#')
            continue;
        std::optional<Value> value = parsedLine(line);
        if (!value) {
            problem = "line " + std::to_string(lineNumber) + " is not a value";
            return std::nullopt;
        }
        // The index offered is where push_back would put the value. For a name seen before,
        // try_emplace keeps the old index, so the later line replaces the earlier one in its
        // place.
        const auto [place, added] = places.try_emplace(folded(value->name), values.size());
        if (added)
            values.push_back(std::move(*value));
        else
            values[place->second] = std::move(*value);
    }
    return values;
}

// A file descriptor for one scope.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor a second time, perhaps after the number had been
    // given to another file.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// ENOTDIR counts as not found: with a part of the path that is no folder, the file cannot exist.
RegistryStatus statusOfErrno(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return RegistryStatus::NotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return RegistryStatus::AccessDenied;
    default:
        return RegistryStatus::Failed;
    }
}

// The values in the file; a missing or damaged file holds none. A damaged one is reported once
// per run and path.
std::vector<Value> readFile(const std::filesystem::path& file) {
    std::error_code error;
    // A missing file ends here without a message, since it is the ordinary state before the first
    // save.
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    std::string problem;
    std::optional<std::vector<Value>> values;
    if (error) {
        return {};
    } else if (size > MaxFileSize) {
        problem = "larger than a settings file can be";
    } else {
        std::string text(static_cast<std::size_t>(size), '\0');
        std::FILE* stream = std::fopen(file.c_str(), "rb");
        if (stream == nullptr)
            return {};
        const std::size_t read = std::fread(text.data(), 1, text.size(), stream);
        std::fclose(stream);
        // The file may have shrunk since its size was asked; without this cut the leftover zero
        // bytes would be taken for NUL bytes in the file.
        text.resize(read);
        if (text.find('\0') != std::string::npos)
            problem = "holds a NUL byte";
        else
            values = parsedFile(text, problem);
    }
    if (values)
        return std::move(*values);
    static std::set<std::string> reported;
    if (reported.insert(file.string()).second)
        std::fprintf(stderr, "showsaver: %s: damaged settings file (%s); its values are ignored\n",
                     file.c_str(), problem.c_str());
    return {};
}

// What a file held when it was last read, and which file that was: a show reads its eighteen
// values one by one, and each read asks only whether the file is still the one it read.
struct ReadFile {
    // False until a file has been read, so that a fresh entry matches no stat result.
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    std::vector<Value> values;

    bool same(const struct stat& info) const {
        return present && info.st_dev == device && info.st_ino == inode && info.st_size == size &&
               info.st_mtim.tv_sec == modified.tv_sec && info.st_mtim.tv_nsec == modified.tv_nsec;
    }
};

std::map<std::string, ReadFile>& readFiles() {
    static std::map<std::string, ReadFile> files;
    return files;
}

// The reference points into the cache: it holds until the same file is read again or
// forgetReadSettingsFiles clears the map.
const std::vector<Value>& readValues(const std::filesystem::path& file) {
    ReadFile& known = readFiles()[file.string()];
    // The stat comes before the read on purpose. If the file is replaced between the two, the
    // older stamp is stored with the newer values, and the next call sees a difference and reads
    // again.
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        known = ReadFile{};
        return known.values;
    }
    if (!known.same(info)) {
        known =
            ReadFile{true, info.st_dev, info.st_ino, info.st_size, info.st_mtim, readFile(file)};
    }
    return known.values;
}

// write may take only part of the text, so the loop goes on from what was done; an interrupted
// call is repeated.
bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes `values` as the whole new content of `file`: a temporary file beside it, flushed to the
// disk, then renamed over it.
RegistryStatus replaceFile(const std::filesystem::path& file, const std::vector<Value>& values) {
    std::string text(FileHeader);
    for (const Value& v : values)
        text += formattedLine(v);
    // In the same folder because rename works only within one file system. There it replaces the
    // old file in one step, so a reader finds either the old content or the new, not a
    // half-written one.
    std::string temporary = (file.parent_path() / ".settings-XXXXXX").string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return statusOfErrno(errno);
    // Flushed before the rename; otherwise a power cut could leave the final name on a file whose
    // content never reached the disk.
    bool written = writeAll(fd, text) && ::fsync(fd) == 0;
    // close stands first in the condition so that it runs even when writing has failed.
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) {
        // Saved first, because unlink may change errno.
        const int error = errno;
        ::unlink(temporary.c_str());
        return statusOfErrno(error);
    }
    // The rename itself reaches the disk with the folder.
    const FileDescriptor folder(::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY));
    // The new file is already in place, so the outcome of this flush does not change the result.
    if (folder.get() >= 0)
        ::fsync(folder.get());
    return RegistryStatus::Success;
}

// The state behind the platform's registry calls. Overrides belong to no key: they answer for
// their name whichever key is asked.
struct SettingsRegistry {
    std::map<RegistryHandle, std::filesystem::path> openKeys;
    std::vector<Value> overrides; // folded names
    RegistryHandle nextHandle = 1;
};

SettingsRegistry& registry() {
    static SettingsRegistry instance;
    return instance;
}

// Null for a handle that is not open. The pointer stays good while other keys open and close,
// until closeKey erases this one.
const std::filesystem::path* fileOf(RegistryHandle handle) {
    const auto open = registry().openKeys.find(handle);
    return open == registry().openKeys.end() ? nullptr : &open->second;
}

// The folder as the user has it; only one made here is made for the user alone. An existing
// folder keeps its permissions, whatever they are: they are the user's choice.
bool makeFolders(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder.parent_path(), error);
    if (error)
        return false;
    // EEXIST also comes when a plain file has that name, so the return below still asks whether it
    // is a folder.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return std::filesystem::is_directory(folder, error);
}

std::string& writeProblem() {
    static std::string problem;
    return problem;
}

// Keeps the first problem until takeSettingsWriteProblem collects it; later failures do not
// replace it.
void noteWriteProblem(const std::filesystem::path& folder) {
    if (writeProblem().empty())
        writeProblem() =
            "The settings could not be saved: " + folder.string() + " cannot be written to.";
}

// Shared by createUserKey and openUserKey. Even a key without values has its file, so opening
// without `create` succeeds only if that file exists. `key` is closed at the start and set only on
// success.
RegistryStatus openKey(std::string_view path, platform::RegistryKey& key, bool create) {
    key.close();
    const std::optional<std::string> normal = normalPath(path);
    if (!normal)
        return RegistryStatus::Failed;
    const std::filesystem::path file = sdl::settingsFileOf(path);
    if (file.empty()) // not a show's key, or no home to keep it in
        return create ? RegistryStatus::AccessDenied : RegistryStatus::NotFound;
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        const int error = errno;
        // Only a missing file leads to creation; a folder that may not be searched, for example,
        // is reported as it is.
        if (error != ENOENT || !create)
            return statusOfErrno(error);
        if (!makeFolders(file.parent_path())) {
            noteWriteProblem(file.parent_path());
            return RegistryStatus::AccessDenied;
        }
        // An empty file is a key without values; O_EXCL keeps a file another run made meanwhile.
        const FileDescriptor made(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
        if (made.get() < 0 && errno != EEXIST) {
            const int error = errno;
            noteWriteProblem(file.parent_path());
            return statusOfErrno(error);
        }
    } else if (!S_ISREG(info.st_mode)) {
        // Something other than a regular file, such as a folder, stands at the path.
        return RegistryStatus::Failed;
    }
    SettingsRegistry& r = registry();
    // Numbers count up from 1, and closing a key does not give its number back.
    const RegistryHandle handle = r.nextHandle++;
    r.openKeys.emplace(handle, file);
    key = platform::RegistryKey(handle);
    return RegistryStatus::Success;
}

// Holds an exclusive lock on the settings folder for one change.
class FolderLock {
  public:
    // The folder is locked, not the file, because replaceFile puts a new file under the name: a
    // lock on the old one would not stop a run that opens the new one. flock waits until the other
    // holder is done, and a wait broken by a signal starts again.
    explicit FolderLock(const std::filesystem::path& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY)) {
        if (fd_.get() >= 0)
            while (::flock(fd_.get(), LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    // The lock goes with the descriptor.

  private:
    FileDescriptor fd_;
};

} // namespace

std::filesystem::path sdl::settingsFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative or empty value is passed over, since it would make the folder depend on the
    // current directory; HOME gets the same test below.
    if (config != nullptr && config[0] == '/')
        return std::filesystem::path(config) / "showsaver";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        // Without a usable HOME, the user database names the home directory.
        const passwd* user = ::getpwuid(::getuid());
        home = user != nullptr ? user->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/')
        return {};
    return std::filesystem::path(home) / ".config" / "showsaver";
}

// Gives an empty path for a key outside the shows' prefix or when there is no folder.
// "software\screen savers\my show" becomes "my show.conf"; a further backslash is escaped, so
// "a\b" is the single file "a%5Cb.conf" and not a subfolder.
std::filesystem::path sdl::settingsFileOf(std::string_view keyPath) {
    const std::optional<std::string> normal = normalPath(keyPath);
    if (!normal || !normal->starts_with(ShowKeysPath))
        return {};
    std::string_view name = std::string_view(*normal).substr(ShowKeysPath.size());
    if (!name.empty() && name.front() != '\\')
        return {}; // "software\screen saversX" is another key
    // The bare prefix is the key that shows with an empty name share.
    if (!name.empty())
        name.remove_prefix(1);
    const std::filesystem::path folder = settingsFolder();
    if (folder.empty())
        return {};
    return folder / (escapedFileName(name) + std::string(FileSuffix));
}

platform::RegistryStatus platform::createUserKey(std::string_view path, RegistryKey& key) {
    return openKey(path, key, true);
}

platform::RegistryStatus platform::openUserKey(std::string_view path, RegistryKey& key) {
    return openKey(path, key, false);
}

// An override hides the file's value of the same name, and the file is then not even looked at.
// `type` is set before handOutValue runs, whatever status that returns.
platform::RegistryStatus platform::queryValue(const RegistryKey& key, std::string_view name,
                                              RegistryType& type, std::span<std::uint8_t> data,
                                              std::uint32_t& size) {
    const std::filesystem::path* file = fileOf(key.handle());
    if (file == nullptr)
        return RegistryStatus::Failed;
    const std::string wanted = folded(name);
    const auto byName = [&](const Value& value) { return folded(value.name) == wanted; };
    const std::vector<Value>& overrides = registry().overrides;
    const auto overridden = std::find_if(overrides.begin(), overrides.end(), byName);
    const std::vector<Value>& values =
        overridden != overrides.end() ? overrides : readValues(*file);
    const auto v = std::find_if(values.begin(), values.end(),
                                [&](const Value& value) { return folded(value.name) == wanted; });
    if (v == values.end())
        return RegistryStatus::NotFound;
    type = v->type;
    return software::handOutValue(v->data, data, size);
}

platform::RegistryStatus platform::setValue(const RegistryKey& key, std::string_view name,
                                            RegistryType type, std::span<const std::uint8_t> data) {
    const std::filesystem::path* file = fileOf(key.handle());
    if (file == nullptr)
        return RegistryStatus::Failed;
    // Held from before the read until the return. Without it, two runs changing different values
    // could both start from the same old content, and the later rename would undo the earlier
    // change.
    const FolderLock lock(file->parent_path());
    // Read from the disk, not from readValues' cache, so the change builds on what the file holds
    // under the lock.
    std::vector<Value> values = readFile(*file);
    const std::string wanted = folded(name);
    Value value{std::string(name), type, {data.begin(), data.end()}};
    const auto same = std::find_if(values.begin(), values.end(),
                                   [&](const Value& v) { return folded(v.name) == wanted; });
    // The existing entry keeps its place and the spelling of its name; only type and data change.
    if (same != values.end())
        same->data = std::move(value.data), same->type = type;
    else
        values.push_back(std::move(value));
    const RegistryStatus status = replaceFile(*file, values);
    if (status != RegistryStatus::Success)
        noteWriteProblem(file->parent_path());
    return status;
}

void platform::closeKey(RegistryHandle handle) {
    registry().openKeys.erase(handle);
}

// Stores a Dword for this process alone; setValue does not write it to a file. An earlier override
// of the same name goes first, so the newest one holds. The name is stored already folded.
void sdl::overrideSetting(std::string_view valueName, std::int32_t value) {
    std::vector<Value>& overrides = registry().overrides;
    const std::string name = folded(valueName);
    std::erase_if(overrides, [&](const Value& v) { return v.name == name; });
    const auto bytes = le32Bytes(static_cast<std::uint32_t>(value));
    overrides.push_back({name, RegistryType::Dword, {bytes.begin(), bytes.end()}});
}

void sdl::clearSettingOverrides() {
    registry().overrides.clear();
}

// Makes the next query of each file read it again, whatever stat says.
void sdl::forgetReadSettingsFiles() {
    readFiles().clear();
}

// Hands the message over and clears it, so a second call returns an empty string until another
// save fails.
std::string sdl::takeSettingsWriteProblem() {
    return std::exchange(writeProblem(), std::string());
}

} // namespace showsaver
