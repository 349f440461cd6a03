// The Linux player's registry: settings files under $XDG_CONFIG_HOME/showsaver/. The settings
// store's own rules run against it in settings_store_test.cpp; these tests pin what the files add:
// where a key lives, that every value type survives the text form, that a change never writes a
// file in place, that concurrent writers keep each other's values, and how a damaged file reads.
#include "platform/registry.h"
#include "platform/sdl/settings_files.h"
#include "settings/settings_store.h"
#include "support/fixtures.h"
#include "support/settings_key.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

namespace showsaver {
namespace {

namespace fs = std::filesystem;
using platform::RegistryKey;
using platform::RegistryStatus;
using platform::RegistryType;

// The case of the name is passed on as given, so keyOf("new") and keyOf("NEW") are different paths
// that must still lead to one file.
std::string keyOf(const std::string& name) {
    return std::string(SettingsKeyPrefix) + name;
}

// Binary mode keeps every byte as stored. A file that cannot be opened gives an empty string, not
// a failure, so an empty result alone does not prove that the file exists.
std::string textOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Truncates and rewrites the file in place, as an editor might, unlike the store's own writes. The
// stream is a temporary, so the text is flushed and the file closed before the next statement
// reads it.
void writeText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// The status comes from whichever step ended the read, the open or the query. The type and data
// count only when it is Success.
struct Read {
    RegistryStatus status;
    RegistryType type = RegistryType::None;
    std::vector<std::uint8_t> data;
};

Read readValue(const std::string& keyPath, std::string_view name) {
    RegistryKey key;
    const RegistryStatus opened = platform::openUserKey(keyPath, key);
    // A failed open passes its own status on, so NotFound from here can mean a missing key as well
    // as a missing value.
    if (opened != RegistryStatus::Success)
        return {opened, RegistryType::None, {}};
    std::array<std::uint8_t, 256> buffer{};
    // Goes in as the room in the buffer and comes back as the number of bytes stored, which bounds
    // the copy below. The values these tests read back are four bytes at most.
    std::uint32_t size = buffer.size();
    Read read{RegistryStatus::Failed, RegistryType::None, {}};
    read.status = platform::queryValue(key, name, read.type, buffer, size);
    if (read.status == RegistryStatus::Success)
        read.data.assign(buffer.begin(), buffer.begin() + size);
    return read;
}

// Creates the key first, so a test can write to a show that has no file yet. When that fails, its
// status is returned and no value is set.
RegistryStatus writeValue(const std::string& keyPath, std::string_view name, RegistryType type,
                          const std::vector<std::uint8_t>& data) {
    RegistryKey key;
    const RegistryStatus created = platform::createUserKey(keyPath, key);
    return created != RegistryStatus::Success ? created : platform::setValue(key, name, type, data);
}

class SettingsFiles : public ::testing::Test {
  protected:
    // Asked anew on each call, because the folder follows the environment and some tests change
    // that while they run.
    fs::path folder() const { return sdl::settingsFolder(); }
    test::ScratchSettingsKeys keys; // a fresh $XDG_CONFIG_HOME
};

TEST_F(SettingsFiles, AShowsKeyIsOneFileNamedAfterItsFoldedName) {
    const fs::path base = folder();
    ASSERT_EQ(base, fs::path(std::getenv("XDG_CONFIG_HOME")) / "showsaver");
    struct Case {
        std::string keyPath;
        std::string file; // empty: no file keeps this key
    };
    // The prefix matches in any case and with doubled backslashes, but must match whole from the
    // first character. What follows is one file name, never a subfolder: bytes that could mislead
    // a path or a line become % and two hex digits, so "../etc" turns into "%2E.%2Fetc". Only the
    // leading dot is escaped there, and spaces only at the ends of a name, which is why "holiday
    // 2024" keeps its own.
    const std::vector<Case> cases = {
        {"Software\\Screen Savers\\Holiday 2024", "holiday 2024.conf"},
        {"SOFTWARE\\screen savers\\HoliDay 2024\\", "holiday 2024.conf"},
        {"Software\\\\Screen Savers\\\\Holiday 2024", "holiday 2024.conf"},
        {"Software\\Screen Savers\\", ".conf"}, // the empty show name
        {"Software\\Screen Savers", ".conf"},
        {"Software\\Screen Savers\\../etc", "%2E.%2Fetc.conf"},
        {"Software\\Screen Savers\\a\\b", "a%5Cb.conf"},
        {"Software\\Screen Savers\\ x ", "%20x%20.conf"},
        {"Software\\Screen Savers\\50%=#\x01\xE9", "50%25%3D%23%01%E9.conf"},
        {"Software\\Screen SaversX", ""},
        {"Software\\Microsoft\\Windows\\CurrentVersion\\Screen Savers", ""},
        {"\\Software\\Screen Savers\\Holiday", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyPath);
        const fs::path file = sdl::settingsFileOf(c.keyPath);
        EXPECT_EQ(file, c.file.empty() ? fs::path() : base / c.file);
    }
}

TEST_F(SettingsFiles, TheFolderFallsBackToHomeForAnUnsetOrRelativeConfigHome) {
    const std::string config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // setenv may invalidate the text getenv returned, so it is copied here. After the change, the
    // pointer serves only to tell an unset HOME from an empty one.
    const std::string savedHome = home != nullptr ? home : "";
    setenv("HOME", "/home/someone", 1);
    for (const char* value : {"", "relative/config"}) {
        SCOPED_TRACE(value);
        setenv("XDG_CONFIG_HOME", value, 1);
        // EXPECT rather than ASSERT, so a failure still reaches the lines that put both variables
        // back.
        EXPECT_EQ(sdl::settingsFolder(), fs::path("/home/someone/.config/showsaver"));
    }
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(sdl::settingsFolder(), fs::path("/home/someone/.config/showsaver"));
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    if (home != nullptr)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
}

TEST_F(SettingsFiles, EveryValueComesBackWithItsTypeAndBytes) {
    const std::string key = keyOf("types");
    struct Case {
        std::string name;
        RegistryType type;
        std::vector<std::uint8_t> data;
    };
    // Dword bytes are little-endian: F6 FF FF FF is 0xFFFFFFF6, which is -10. The two-byte Dword
    // must come back as two bytes, not widened to four, and the last name holds characters that
    // would end or split its line if written raw.
    const std::vector<Case> cases = {
        {"delay", RegistryType::Dword, {0xF6, 0xFF, 0xFF, 0xFF}}, // -10
        {"big", RegistryType::Dword, {0x00, 0x00, 0x00, 0x80}},   // the most negative
        {"short dword", RegistryType::Dword, {7, 0}},
        {"text", RegistryType::Sz, {'4', '2', 0}},
        {"empty binary", RegistryType::Binary, {}},
        {"odd type", static_cast<RegistryType>(0xFFFFFFFF), {1, 2, 3}},
        {"na=me #%\t\n", RegistryType::Binary, {0, 0xFF}},
    };
    // All values go under one key, so each write must also carry over those written before it.
    for (const Case& c : cases)
        ASSERT_EQ(writeValue(key, c.name, c.type, c.data), RegistryStatus::Success) << c.name;
    // The same again from the file alone, as a new run reads it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read read = readValue(key, c.name);
        ASSERT_EQ(read.status, RegistryStatus::Success);
        EXPECT_EQ(read.type, c.type);
        EXPECT_EQ(read.data, c.data);
    }
    const std::string text = textOf(sdl::settingsFileOf(key));
    // The newline in front pins the start of a line, so a longer name that merely ends in "delay"
    // does not match. The next check spells the string's bytes in hex: '4' is 34, '2' is 32, and
    // the closing zero is kept as 00.
    EXPECT_NE(text.find("\ndelay = dword:-10\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\ntext = hex(1):343200\n"), std::string::npos) << text;
}

TEST_F(SettingsFiles, AChangeKeepsTheOtherValuesAndReplacesTheFileWhole) {
    const std::string key = keyOf("replace");
    ASSERT_EQ(writeValue(key, "delay", RegistryType::Dword, {5, 0, 0, 0}), RegistryStatus::Success);
    ASSERT_EQ(writeValue(key, "mode", RegistryType::Dword, {2, 0, 0, 0}), RegistryStatus::Success);
    // A second name for the old file: a file written in place would change under it too.
    const fs::path file = sdl::settingsFileOf(key);
    const fs::path before = folder() / "before";
    fs::create_hard_link(file, before);
    const std::string old = textOf(file);

    // Spelled in capitals to show that a name is matched without regard to case: this must change
    // the first value, not add a third.
    ASSERT_EQ(writeValue(key, "DELAY", RegistryType::Dword, {9, 0, 0, 0}), RegistryStatus::Success);

    EXPECT_EQ(textOf(before), old);
    EXPECT_EQ(readValue(key, "delay").data, (std::vector<std::uint8_t>{9, 0, 0, 0}));
    EXPECT_EQ(readValue(key, "mode").data, (std::vector<std::uint8_t>{2, 0, 0, 0}));
    // The value keeps the name it was first written with; no temporary file is left behind.
    EXPECT_NE(textOf(file).find("\ndelay = dword:9\n"), std::string::npos);
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder()))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no particular order. Comparing the complete list means that a lock
    // file left in this folder would fail the test as well.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"before", "replace.conf"}));
}

// Each write has to take over the values already in the file, so two writers that both started
// from the same old text would lose one of the two changes. Eighty values under distinct names
// make such a loss visible.
TEST_F(SettingsFiles, WritersInTwoProcessesKeepEachOthersValues) {
    const std::string key = keyOf("race");
    constexpr int PerWriter = 40;
    // Reports failure by its result, because a test failure recorded in the child would stay in
    // the child's copy of the test state.
    const auto writeSeries = [&](char prefix) {
        for (int i = 0; i < PerWriter; ++i) {
            const std::string name = prefix + std::to_string(i);
            if (writeValue(key, name, RegistryType::Dword, {std::uint8_t(i), 0, 0, 0}) !=
                RegistryStatus::Success)
                return false;
        }
        return true;
    };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child must not return into the test runner, or it would go on to run the remaining
    // tests. _exit also skips exit handlers and the fixture's teardown, which belong to the
    // parent.
    if (child == 0)
        _exit(writeSeries('c') ? 0 : 1);
    // Not an ASSERT: the child has to be waited for even when the parent's own writes fail.
    EXPECT_TRUE(writeSeries('p'));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    for (char prefix : {'c', 'p'})
        for (int i = 0; i < PerWriter; ++i)
            EXPECT_EQ(readValue(key, prefix + std::to_string(i)).status, RegistryStatus::Success)
                << prefix << i;
}

TEST_F(SettingsFiles, ADamagedFileReadsAsNoValuesWithOneLineOnStderr) {
    // One fault each: a line without a value, a number that is not digits, 2^32 (one too large for
    // 32 bits), an odd count of hex digits, a non-hex digit, a bad type, a broken % escape, and a
    // zero byte. The last needs its length of 18 given, since a plain literal would stop at the
    // zero and leave a good file. The first and last begin with a good delay line, which must be
    // dropped too.
    const std::vector<std::string> damaged = {
        "delay = dword:10\nthis is no value\n",
        "delay = dword:ten\n",
        "delay = dword:4294967296\n",
        "delay = hex(4):0a00000\n",
        "delay = hex(4):0a0000zz\n",
        "delay = hex(x):0a000000\n",
        "de%4 = dword:1\n",
        std::string("delay = dword:1\n\0\n", 18),
    };
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(damaged[i]);
        // A key of its own for each text, so that a report already made for one file cannot hide
        // the next one's.
        const std::string key = keyOf("damaged-" + std::to_string(i));
        const fs::path file = sdl::settingsFileOf(key);
        writeText(file, damaged[i]);
        ::testing::internal::CaptureStderr();
        // Reads three times while the file stays the same; the count below then requires a single
        // report for all of them.
        for (int reading = 0; reading < 3; ++reading) {
            const Read read = readValue(key, "delay");
            EXPECT_EQ(read.status, RegistryStatus::NotFound);
        }
        const std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
        EXPECT_NE(printed.find(file.string()), std::string::npos) << printed;

        // Writing makes it a good file again, with the new value alone.
        ASSERT_EQ(writeValue(key, "mode", RegistryType::Dword, {1, 0, 0, 0}),
                  RegistryStatus::Success);
        EXPECT_EQ(readValue(key, "mode").status, RegistryStatus::Success);
        EXPECT_EQ(readValue(key, "delay").status, RegistryStatus::NotFound);
    }
}

TEST_F(SettingsFiles, CommentsBlankLinesAndHandEditsAreRead) {
    const std::string key = keyOf("edited");
    // Covers a comment, a blank line, spaces around the name and value or none at all, and a line
    // that ends in \r\n. The hex form lists the bytes in stored order, so 02000000 is the Dword 2.
    writeText(sdl::settingsFileOf(key),
              "# set by hand\n\n   delay=dword:7  \r\nmode =hex(4):02000000\n");
    EXPECT_EQ(readValue(key, "delay").data, (std::vector<std::uint8_t>{7, 0, 0, 0}));
    EXPECT_EQ(readValue(key, "mode").data, (std::vector<std::uint8_t>{2, 0, 0, 0}));
}

// A hand edit that adds a line for a value already there: the last line wins, whatever the case
// of its name, and the next write leaves one line for it.
TEST_F(SettingsFiles, AValueNamedTwiceIsItsLastLine) {
    const std::string key = keyOf("edited twice");
    writeText(sdl::settingsFileOf(key),
              "delay = dword:7\nmode = dword:1\nDELAY = dword:9\nmode = hex(3):0102\n");
    EXPECT_EQ(readValue(key, "delay").data, (std::vector<std::uint8_t>{9, 0, 0, 0}));
    // The last line gives the type as well as the data: mode goes from a Dword to the two bytes 01
    // 02 of a Binary.
    const Read mode = readValue(key, "mode");
    EXPECT_EQ(mode.type, RegistryType::Binary);
    EXPECT_EQ(mode.data, (std::vector<std::uint8_t>{1, 2}));
    // Writes an unrelated value, which is enough to rewrite the file and drop the outdated delay
    // line.
    ASSERT_EQ(writeValue(key, "size", RegistryType::Dword, {2, 0, 0, 0}), RegistryStatus::Success);
    const std::string text = textOf(sdl::settingsFileOf(key));
    EXPECT_EQ(text.find("dword:7"), std::string::npos) << text;
    EXPECT_NE(text.find("dword:9"), std::string::npos) << text;
    EXPECT_EQ(readValue(key, "delay").data, (std::vector<std::uint8_t>{9, 0, 0, 0}));
}

TEST_F(SettingsFiles, AFileIsReadAgainOnlyWhenItChanged) {
    const std::string key = keyOf("Cached");
    const fs::path file = sdl::settingsFileOf(key);
    writeText(file, "delay = dword:7\n");
    EXPECT_EQ(readValue(key, "delay").data, (std::vector<std::uint8_t>{7, 0, 0, 0}));
    // Another program (the setup dialog) replaces the file, or an editor rewrites it in place
    // with a longer text: the next read sees it.
    writeText(file, "delay = dword:12\nmode = dword:3\n");
    EXPECT_EQ(readValue(key, "delay").data, (std::vector<std::uint8_t>{12, 0, 0, 0}));
    EXPECT_EQ(readValue(key, "mode").data, (std::vector<std::uint8_t>{3, 0, 0, 0}));
    // A change made through the store itself must be seen as well, although this one replaces a 3
    // by a 1 and so leaves the value's line the same length.
    ASSERT_EQ(writeValue(key, "mode", RegistryType::Dword, {1, 0, 0, 0}), RegistryStatus::Success);
    EXPECT_EQ(readValue(key, "mode").data, (std::vector<std::uint8_t>{1, 0, 0, 0}));
    // Values remembered from the last read must not outlive the file.
    fs::remove(file);
    EXPECT_EQ(readValue(key, "delay").status, RegistryStatus::NotFound);
}

TEST_F(SettingsFiles, TheLastOfManyLinesForOneNameWins) {
    // Tens of thousands of lines, as a file that grew by hand edits; the value of each name is
    // its last line, whatever the case of the name.
    const std::string key = keyOf("Long");
    std::string text;
    // Odd numbers repeat one name 15000 times, while even ones each add a new name, so the reader
    // meets many duplicates and many distinct values together.
    for (int i = 0; i < 30000; ++i)
        text += (i % 2 ? "DELAY = dword:" : "value" + std::to_string(i) + " = dword:") +
                std::to_string(i) + "\n";
    writeText(sdl::settingsFileOf(key), text + "Delay = dword:-5\n");
    // -5 is 0xFFFFFFFB, stored low byte first. In the next check 29998 is 0x752E, hence 2E 75 00
    // 00; it is the last even number of the loop.
    EXPECT_EQ(readValue(key, "delay").data, (std::vector<std::uint8_t>{0xFB, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(readValue(key, "value29998").data, (std::vector<std::uint8_t>{0x2E, 0x75, 0, 0}));
}

TEST_F(SettingsFiles, AnExistingFolderKeepsItsPermissionsAndANewOneIsTheUsersAlone) {
    const fs::path base = folder();
    const auto made = [&](const std::string& name) {
        RegistryKey key;
        return platform::createUserKey(keyOf(name), key);
    };
    ASSERT_EQ(made("First"), RegistryStatus::Success);
    // The mask leaves the nine read, write and execute bits, so special bits such as set-group-ID
    // do not affect the comparison.
    EXPECT_EQ(fs::status(base).permissions() & fs::perms::all, fs::perms::owner_all);
    // Opens the folder to the group, 0750 in place of 0700. Neither creating a key nor writing a
    // value may set it back.
    fs::permissions(base, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    ASSERT_EQ(made("Second"), RegistryStatus::Success);
    ASSERT_EQ(writeValue(keyOf("Second"), "delay", RegistryType::Dword, {1, 0, 0, 0}),
              RegistryStatus::Success);
    EXPECT_EQ(fs::status(base).permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

// The pending problem belongs to the process and not to the fixture, so the first call discards
// anything an earlier test left behind.
TEST_F(SettingsFiles, AFolderThatCannotBeWrittenIsSaidOnceWhenAsked) {
    (void)sdl::takeSettingsWriteProblem();
    const std::string config = std::getenv("XDG_CONFIG_HOME");
    // No one, root included, makes a folder in /proc.
    setenv("XDG_CONFIG_HOME", "/proc/self/no-config", 1);
    EXPECT_NE(writeValue(keyOf("Anything"), "delay", RegistryType::Dword, {1, 0, 0, 0}),
              RegistryStatus::Success);
    // Put back before the checks, so the later write goes to the scratch folder again.
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    EXPECT_EQ(sdl::takeSettingsWriteProblem(),
              "The settings could not be saved: /proc/self/no-config/showsaver cannot be "
              "written to.");
    // Taking the message clears it, so the same failure is not told twice.
    EXPECT_EQ(sdl::takeSettingsWriteProblem(), "");
    ASSERT_EQ(writeValue(keyOf("Anything"), "delay", RegistryType::Dword, {1, 0, 0, 0}),
              RegistryStatus::Success);
    EXPECT_EQ(sdl::takeSettingsWriteProblem(), "");
}

TEST_F(SettingsFiles, OnlyShowKeysExist) {
    RegistryKey key;
    const std::string options = "Software\\Microsoft\\Windows\\CurrentVersion\\Screen Savers";
    // This path also ends in "Screen Savers" but is not under the shows' prefix. Reading it looks
    // like a missing key, while creating it is refused outright, and neither attempt may make the
    // settings folder.
    EXPECT_EQ(platform::openUserKey(options, key), RegistryStatus::NotFound);
    EXPECT_EQ(platform::createUserKey(options, key), RegistryStatus::AccessDenied);
    EXPECT_FALSE(key.isOpen());
    EXPECT_FALSE(fs::exists(folder()));

    // A show's key: opening a missing one fails, creating makes the folder, private to the user,
    // and an empty file.
    EXPECT_EQ(platform::openUserKey(keyOf("new"), key), RegistryStatus::NotFound);
    ASSERT_EQ(platform::createUserKey(keyOf("new"), key), RegistryStatus::Success);
    EXPECT_EQ(fs::status(folder()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::file_size(sdl::settingsFileOf(keyOf("new"))), 0u);
    key.close();
    // The key was created as "new"; opening it in capitals succeeds because both spellings fold to
    // the same file.
    EXPECT_EQ(platform::openUserKey(keyOf("NEW"), key), RegistryStatus::Success);
}

TEST_F(SettingsFiles, OverriddenSettingsWinOverTheFileForTheRunButAreNeverWritten) {
    const std::string key = keyOf("hack");
    ASSERT_EQ(writeValue(key, "delay", RegistryType::Sz, {'9', 0}), RegistryStatus::Success);
    ASSERT_EQ(writeValue(key, "mode", RegistryType::Dword, {2, 0, 0, 0}), RegistryStatus::Success);
    // Overrides name no show and match in any case: "Delay" and "delay" are one setting, read
    // below as "DELAY".
    sdl::overrideSetting("Delay", 4);
    sdl::overrideSetting("delay", 5); // the later one counts

    const Read delay = readValue(key, "DELAY");
    // Overrides last for the whole process, so they are cleared as soon as the one read that needs
    // them is done. The reads after this see the file alone.
    sdl::clearSettingOverrides();
    EXPECT_EQ(delay.type, RegistryType::Dword);
    EXPECT_EQ(delay.data, (std::vector<std::uint8_t>{5, 0, 0, 0}));
    EXPECT_EQ(readValue(key, "mode").data, (std::vector<std::uint8_t>{2, 0, 0, 0}));
    // The file still holds what it held.
    EXPECT_EQ(readValue(key, "delay").type, RegistryType::Sz);
}

} // namespace
} // namespace showsaver
