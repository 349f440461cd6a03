// What only the headless registry can show: denied access, failed writes, how often keys are
// opened, the exact set of values written, and shows whose key is the shared prefix itself.
#include "settings/settings_store.h"

#include "archive/show_archive.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_registry.h"
#include "slideshow/run_context.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace showsaver {
namespace {

using platform::RegistryType;

// The values run from -50 to 1 in steps of three and step over zero, so a field that was never
// loaded or landed in the wrong place cannot compare equal.
ShowSettings distinctPreset() {
    ShowSettings s;
    // The sum is unsigned because i is a std::size_t: -50 wraps round, and the cast to 32 bits
    // brings the negative value back.
    for (std::size_t i = 0; i < ShowSettings::FieldCount; ++i)
        s.field(i) = static_cast<std::int32_t>(-50 + 3 * i);
    return s;
}

class SettingsStoreHeadless : public ::testing::Test {
  protected:
    // The headless state outlives a single test, so a denial switched on by one test would still
    // hold in the next without this reset.
    void SetUp() override { headless::reset(); }
    void TearDown() override {
        run.archive.close();
        headless::reset();
    }

    // Takes the raw name field, so a test decides what stands behind the terminator, or that there
    // is none. The same file name is reused, which suits one open per test.
    void openShow(const TextField& name, const ShowSettings& preset, std::uint32_t presetFlag = 0) {
        ShowContents show;
        show.trailer.showName = name;
        show.trailer.presetFlag = presetFlag;
        show.preset = preset;
        const std::string path = dir.file("show.scr");
        test::writeShowFile(path, show);
        run.archive.open(path);
    }
    // The field starts zeroed, so the name ends in NULs. The copy does not check the length: the
    // name must fit into a TextField.
    void openShow(std::string_view name, const ShowSettings& preset) {
        TextField field{};
        std::copy(name.begin(), name.end(), field.begin());
        openShow(field, preset);
    }

    test::TempDir dir;
    RunContext run; // fresh for every test
};

// The open counter is cumulative: 18 after the load, 36 after the save. The last check shows that
// none of those keys was left open.
TEST_F(SettingsStoreHeadless, EachValueGetsAKeyOfItsOwnThatIsClosedAfterIt) {
    openShow("Holiday", distinctPreset());
    loadSettings(run.settings, run.archive);
    EXPECT_EQ(headless::registryKeyOpens(), ShowSettings::FieldCount);
    saveSettings(run.settings, run.archive);
    EXPECT_EQ(headless::registryKeyOpens(), 2 * ShowSettings::FieldCount);
    EXPECT_EQ(headless::openRegistryKeyCount(), 0u);
}

// Vectors compare in order, so an extra value, a missing one or a different sequence fails.
TEST_F(SettingsStoreHeadless, SaveWritesTheEighteenValuesAndNothingElse) {
    openShow("Holiday", distinctPreset());
    loadSettings(run.settings, run.archive);
    saveSettings(run.settings, run.archive);
    const std::vector<std::string> names =
        headless::registryValueNames("Software\\Screen Savers\\Holiday");
    EXPECT_EQ(names, std::vector<std::string>(settingNames.begin(), settingNames.end()));
}

TEST_F(SettingsStoreHeadless, WithoutAccessTheShowRunsOnItsPresetAndSavesNothing) {
    headless::putRegistryDword("Software\\Screen Savers\\Holiday", "delay", 5);
    // Denied only after the stored 5 is in place. The load then has something it must not see, and
    // delay stays at the preset's value.
    headless::denyRegistryKeyAccess();
    openShow("Holiday", distinctPreset());

    loadSettings(run.settings, run.archive);
    EXPECT_EQ(run.settings.live, distinctPreset());

    run.settings.live.delay = 77;
    saveSettings(run.settings, run.archive);
    EXPECT_EQ(headless::registryValueNames("Software\\Screen Savers\\Holiday"),
              std::vector<std::string>{"delay"});
    EXPECT_EQ(run.settings.live.delay, 77);
}

TEST_F(SettingsStoreHeadless, AFailedWriteKeepsTheStoredValueAndTheLiveOne) {
    headless::putRegistryDword("Software\\Screen Savers\\Holiday", "delay", 5);
    openShow("Holiday", distinctPreset());
    loadSettings(run.settings, run.archive);
    // Writes are denied after the load, which still has to create or open the key and read the 5.
    headless::denyRegistryWrites();
    run.settings.live.delay = 77;
    saveSettings(run.settings, run.archive);
    const auto stored = headless::registryValue("Software\\Screen Savers\\Holiday", "delay");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->data, (std::vector<std::uint8_t>{5, 0, 0, 0}));
    EXPECT_EQ(run.settings.live.delay, 77);
}

// With nothing after the prefix, the values land in the prefix key itself. The path keeps its
// trailing backslash, yet the lookup without it finds the same key.
TEST_F(SettingsStoreHeadless, AnEmptyNameUsesThePrefixKeyTrailingBackslashIncluded) {
    openShow("", distinctPreset());
    loadSettings(run.settings, run.archive);
    EXPECT_EQ(run.settings.keyPath, "Software\\Screen Savers\\");
    saveSettings(run.settings, run.archive);
    EXPECT_EQ(headless::registryValueNames("Software\\Screen Savers").size(),
              ShowSettings::FieldCount);
}

TEST_F(SettingsStoreHeadless, ANameFillingItsWholeFieldEndsAtTheFieldsEnd) {
    // No byte is left for a terminator, so the reader has to stop at the field's size and not
    // search on for a NUL.
    TextField full;
    full.fill('n');
    openShow(full, distinctPreset());
    loadSettings(run.settings, run.archive);
    EXPECT_EQ(run.settings.keyPath, "Software\\Screen Savers\\" + std::string(TextFieldSize, 'n'));
    EXPECT_TRUE(headless::registryKeyExists(run.settings.keyPath));
}

TEST_F(SettingsStoreHeadless, ANameEndsAtItsFirstNul) {
    TextField field{};
    // Nine bytes: "Trip", the NUL and "junk". A copy by string length would stop at the NUL and
    // lose the bytes the test is about.
    std::memcpy(field.data(), "Trip\0junk", 9);
    openShow(field, distinctPreset());
    loadSettings(run.settings, run.archive);
    EXPECT_EQ(run.settings.keyPath, "Software\\Screen Savers\\Trip");
}

// The registry's own rules as the headless one keeps them.
TEST(HeadlessRegistry, QueriesFollowTheRegistrysRules) {
    headless::reset();
    headless::putRegistryValue("A\\B", "long", RegistryType::Sz, {'h', 'e', 'l', 'l', 'o', 0});
    platform::RegistryKey key;
    // Other letter case and a trailing backslash still reach A\B.
    ASSERT_EQ(platform::openUserKey("a\\b\\", key), platform::RegistryStatus::Success);
    std::array<std::uint8_t, 4> buffer{};
    std::uint32_t size = 4;
    RegistryType type = RegistryType::None;
    // Six bytes do not fit into four: the query fails but still reports the type and the size
    // needed.
    EXPECT_EQ(platform::queryValue(key, "LONG", type, buffer, size),
              platform::RegistryStatus::MoreData);
    EXPECT_EQ(type, RegistryType::Sz);
    EXPECT_EQ(size, 6u);
    // The size is both input and output; the query before left 6 in it, more than the buffer
    // holds.
    size = 4;
    EXPECT_EQ(platform::queryValue(key, "none", type, buffer, size),
              platform::RegistryStatus::NotFound);
    platform::RegistryKey missing;
    EXPECT_EQ(platform::openUserKey("A\\C", missing), platform::RegistryStatus::NotFound);
    EXPECT_EQ(platform::createUserKey("\\A", missing), platform::RegistryStatus::Failed);
    // A was never created by name; it came into being as the parent of A\B.
    EXPECT_TRUE(headless::registryKeyExists("A"));
    key.close();
    EXPECT_EQ(headless::openRegistryKeyCount(), 0u);
    headless::reset();
}

} // namespace
} // namespace showsaver
