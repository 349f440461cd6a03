// The settings store against whichever registry the backend has. Every key these tests touch
// belongs to a show name made for the test and is removed afterwards; nothing here reaches into
// the backend, so the same tests run on the headless registry and on a real one.
#include "settings/settings_store.h"

#include "archive/show_archive.h"
#include "common/byte_order.h"
#include "platform/registry.h"
#include "slideshow/run_context.h"
#include "support/fixtures.h"
#include "support/settings_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace showsaver {
namespace {

using platform::RegistryKey;
using platform::RegistryStatus;
using platform::RegistryType;

// A preset in which every field differs from its neighbours and from zero.
ShowSettings distinctPreset() {
    ShowSettings s;
    // The fields get 100, 107 and so on up to 219 for the eighteenth, so a value read into the
    // wrong field shows.
    for (std::size_t i = 0; i < ShowSettings::FieldCount; ++i)
        s.field(i) = static_cast<std::int32_t>(100 + 7 * i);
    return s;
}

// The bytes a setting has in the registry, lowest first: 42 gives 42, 0, 0, 0 and -5 gives FB, FF,
// FF, FF.
std::vector<std::uint8_t> le32(std::int32_t value) {
    const auto bytes = le32Bytes(static_cast<std::uint32_t>(value));
    return {bytes.begin(), bytes.end()};
}

// What stored() read back; data holds just the bytes the query reported, not the whole buffer.
struct StoredValue {
    RegistryType type;
    std::vector<std::uint8_t> data;
};

class SettingsStore : public ::testing::Test {
  protected:
    void TearDown() override { run.archive.close(); }

    // Writes a show with this name and preset and opens it as the running show.
    void openShow(const std::string& name, const ShowSettings& preset,
                  std::uint32_t presetFlag = 0) {
        ShowContents show;
        // Strictly less, so at least one NUL remains behind the name. A failed ASSERT leaves only
        // this helper, not the test that called it.
        ASSERT_LT(name.size(), TextFieldSize);
        std::copy(name.begin(), name.end(), show.trailer.showName.begin());
        show.trailer.presetFlag = presetFlag;
        show.preset = preset;
        // Each call writes a file of its own, because the archive may still have the previous show
        // open when a test switches shows.
        const std::string path = dir.file("show-" + std::to_string(++shows) + ".scr");
        test::writeShowFile(path, show);
        run.archive.open(path);
        ASSERT_NE(run.archive.stream(), nullptr);
    }

    static std::string keyOf(const std::string& name) {
        return std::string(SettingsKeyPrefix) + name;
    }

    // Creating a key that already exists succeeds too, so a test can call this again to add a
    // second value to the same show.
    static void store(const std::string& name, std::string_view value, RegistryType type,
                      const std::vector<std::uint8_t>& data) {
        RegistryKey key;
        ASSERT_EQ(platform::createUserKey(keyOf(name), key), RegistryStatus::Success);
        ASSERT_EQ(platform::setValue(key, value, type, data), RegistryStatus::Success);
    }

    // Opens and does not create, so asking leaves no key behind. The first-run test depends on
    // that.
    static bool keyExists(const std::string& name) {
        RegistryKey key;
        return platform::openUserKey(keyOf(name), key) == RegistryStatus::Success;
    }

    // Gives nullopt for a missing key and a missing value alike, and also for a value longer than
    // the 64-byte buffer. A setting needs four.
    static std::optional<StoredValue> stored(const std::string& name, std::string_view value) {
        RegistryKey key;
        if (platform::openUserKey(keyOf(name), key) != RegistryStatus::Success)
            return std::nullopt;
        std::array<std::uint8_t, 64> buffer{};
        std::uint32_t size = buffer.size();
        RegistryType type = RegistryType::None;
        if (platform::queryValue(key, value, type, buffer, size) != RegistryStatus::Success)
            return std::nullopt;
        return StoredValue{type, {buffer.begin(), buffer.begin() + size}};
    }

    // Declared first and so destroyed last, after the run and the temporary directory. Show names
    // come from here so that their keys can be removed again.
    test::ScratchSettingsKeys keys;
    test::TempDir dir;
    RunContext run; // fresh for every test
    int shows = 0;
};

TEST_F(SettingsStore, FirstRunTakesThePresetAndLeavesAnEmptyKey) {
    const std::string name = keys.showName("first-run");
    openShow(name, distinctPreset());
    // Makes sure that the key found further down was created by the load and not left by something
    // earlier.
    ASSERT_FALSE(keyExists(name));

    loadSettings(run.settings, run.archive);

    EXPECT_EQ(run.settings.live, distinctPreset());
    EXPECT_EQ(run.settings.keyPath, "Software\\Screen Savers\\" + name);
    EXPECT_TRUE(keyExists(name));
    // The load creates the key but does not copy the preset into it; values appear only with a
    // save.
    for (std::string_view value : settingNames)
        EXPECT_FALSE(stored(name, value)) << value;
}

// Only a REG_DWORD of exactly four bytes is a stored setting; anything else under the name
// leaves that field at the preset's value and does not disturb the fields around it.
TEST_F(SettingsStore, OnlyFourByteDwordsAreTaken) {
    struct Case {
        const char* what;
        RegistryType type;
        std::vector<std::uint8_t> data;
        std::int32_t expected; // the preset's delay is 100
    };
    // Zero, negative and very large numbers are taken as they are: loading neither clamps nor
    // treats 0 as absent. The rejected entries include some whose leading bytes would read as 42
    // if the type or length were ignored, such as the two-byte and eight-byte dwords.
    const std::vector<Case> cases = {
        {"dword", RegistryType::Dword, le32(42), 42},
        {"zero", RegistryType::Dword, le32(0), 0},
        {"negative", RegistryType::Dword, le32(-5), -5},
        {"out of any range", RegistryType::Dword, le32(0x7FFFFFFF), 0x7FFFFFFF},
        {"text", RegistryType::Sz, {'4', '2', 0}, 100},
        {"four-byte text", RegistryType::Sz, {'4', '2', '4', 0}, 100},
        {"binary of four bytes", RegistryType::Binary, le32(42), 100},
        {"big-endian dword", static_cast<RegistryType>(5), le32(42), 100},
        {"dword of two bytes", RegistryType::Dword, {42, 0}, 100},
        {"dword of no bytes", RegistryType::Dword, {}, 100},
        {"dword of eight bytes", RegistryType::Dword, {42, 0, 0, 0, 0, 0, 0, 0}, 100},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        // A name per case, so that a value stored for one case cannot be found by the next.
        const std::string name = keys.showName("kind-" + std::to_string(i));
        store(name, "delay", c.type, c.data);
        // A valid neighbour. It must load as 3 even when delay is rejected, which shows that one
        // bad value does not end the load.
        store(name, "mode", RegistryType::Dword, le32(3));
        openShow(name, distinctPreset());

        loadSettings(run.settings, run.archive);

        ShowSettings expected = distinctPreset();
        expected.delay = c.expected;
        expected.mode = 3;
        EXPECT_EQ(run.settings.live, expected);
    }
}

TEST_F(SettingsStore, ValueNamesMatchWithoutRegardToCase) {
    const std::string name = keys.showName("case");
    // The store asks for "delay"; finding 9 here instead of the preset's 100 shows that the match
    // ignores case.
    store(name, "DELAY", RegistryType::Dword, le32(9));
    openShow(name, distinctPreset());
    loadSettings(run.settings, run.archive);
    EXPECT_EQ(run.settings.live.delay, 9);
}

TEST_F(SettingsStore, SaveWritesEveryFieldAsADword) {
    const std::string name = keys.showName("save");
    openShow(name, distinctPreset());
    loadSettings(run.settings, run.archive);
    // A negative value checks that the sign survives the way through four raw bytes and back.
    run.settings.live.delay = -1;
    run.settings.live.order = 2;

    saveSettings(run.settings, run.archive);

    for (std::size_t i = 0; i < ShowSettings::FieldCount; ++i) {
        const std::optional<StoredValue> v = stored(name, settingNames[i]);
        ASSERT_TRUE(v) << settingNames[i];
        EXPECT_EQ(v->type, RegistryType::Dword) << settingNames[i];
        EXPECT_EQ(v->data, le32(run.settings.live.field(i))) << settingNames[i];
    }
    // What was saved is what the next run loads, preset or not.
    const ShowSettings saved = run.settings.live;
    // The qualified name is needed because the fixture is also called SettingsStore and hides the
    // type. A fresh record makes sure that nothing in the comparison below is left over from the
    // save.
    run.settings = showsaver::SettingsStore{};
    // This show's preset is a default one, so the values can only come from the registry.
    openShow(name, ShowSettings{});
    loadSettings(run.settings, run.archive);
    EXPECT_EQ(run.settings.live, saved);
}

TEST_F(SettingsStore, APresetShowIgnoresTheRegistryAndNeverWrites) {
    const std::string name = keys.showName("preset");
    store(name, "delay", RegistryType::Dword, le32(1));
    store(name, "randomize", RegistryType::Dword, le32(0));
    // Any nonzero flag marks a preset show. 0x100 has a zero low byte, so a test of that byte
    // alone would miss it.
    openShow(name, distinctPreset(), /*presetFlag=*/0x100);

    loadSettings(run.settings, run.archive);
    EXPECT_EQ(run.settings.live, distinctPreset());

    // A changed live value gives the save something it could write; mode must still be absent
    // afterwards.
    run.settings.live.mode = 2;
    saveSettings(run.settings, run.archive);
    EXPECT_EQ(stored(name, "delay")->data, le32(1));
    EXPECT_EQ(stored(name, "randomize")->data, le32(0));
    EXPECT_FALSE(stored(name, "mode"));
}

TEST_F(SettingsStore, ShowsShareSettingsExactlyWhenTheirNamesMatch) {
    const std::string first = keys.showName("one"), second = keys.showName("two");
    ShowSettings a = distinctPreset();
    a.delay = 11;
    ShowSettings b = distinctPreset();
    b.delay = 22;
    // The live record is filled directly, without a load. The save takes the key from the show
    // that is open at that moment, so openShow has to come before it.
    run.settings.live = a;
    openShow(first, ShowSettings{});
    saveSettings(run.settings, run.archive);
    run.settings.live = b;
    openShow(second, ShowSettings{});
    saveSettings(run.settings, run.archive);

    // Read back only after both saves, so a key shared by the two names would give 22 here instead
    // of 11.
    openShow(first, ShowSettings{});
    loadSettings(run.settings, run.archive);
    EXPECT_EQ(run.settings.live, a);
    openShow(second, ShowSettings{});
    loadSettings(run.settings, run.archive);
    EXPECT_EQ(run.settings.live, b);

    // Another show of the same name (registry keys ignore case) sees the same settings.
    std::string sameName = first;
    std::transform(sameName.begin(), sameName.end(), sameName.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
    // Its preset has a delay of 100, so getting 11 proves that the settings came from the first
    // show's key.
    openShow(sameName, distinctPreset());
    loadSettings(run.settings, run.archive);
    EXPECT_EQ(run.settings.live, a);
}

TEST_F(SettingsStore, ValueHelpersUseTheComposedPath) {
    const std::string name = keys.showName("helpers");
    openShow(name, ShowSettings{});
    // The helpers below take no archive and rely on the path left in the record, so a load or save
    // has to come first.
    saveSettings(run.settings, run.archive); // composes the path
    ASSERT_EQ(run.settings.keyPath, keyOf(name));

    const std::int32_t value = 123456;
    writeSettingDword(run.settings, value, "extra");
    std::int32_t read = 0;
    readSettingDword(run.settings, read, "extra", 7);
    EXPECT_EQ(read, 123456);
    // read still holds 123456 from the call before; a missing value must overwrite it with the
    // default, 7.
    readSettingDword(run.settings, read, "absent", 7);
    EXPECT_EQ(read, 7);
}

} // namespace
} // namespace showsaver
