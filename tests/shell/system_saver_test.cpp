// The system saver options and the system's password services, on the headless system: which
// values are taken from the registry, and which calls the check and the change make on NT, on 9x
// and with the components or their exports missing.
#include "shell/system_saver.h"

#include "common/byte_order.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_debug_trace.h"
#include "platform/headless/headless_password.h"
#include "platform/headless/headless_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace showsaver {
namespace {

using platform::RegistryType;
using Strings = std::vector<std::string>;

const std::string OptionsKey(SaverOptionsKeyPath);

// Keeps a registry value as raw bytes with its type, so that a case can store one whose type or
// length does not suit a number.
struct StoredOption {
    RegistryType type;
    std::vector<std::uint8_t> data;
};

// An option without a value is absent from the key. Whether the key exists is a separate matter,
// since a missing key and an empty one take different paths to the same defaults.
struct OptionsCase {
    const char* name;
    bool keyExists;
    std::optional<StoredOption> passwordDelay;
    std::optional<StoredOption> mouseThreshold;
    std::int32_t expectedDelay;
    std::int32_t expectedThreshold;
};

// The headless registry is shared by the whole test program, so it is emptied before and after
// each case.
class SystemSaverOptions : public ::testing::TestWithParam<OptionsCase> {
  protected:
    void SetUp() override { headless::reset(); }
    void TearDown() override { headless::reset(); }
};

// Stores what the case asks for, reads the options into a session full of wrong values and
// compares both fields. It also checks that reading leaves the registry as it was, with no key
// added and none left open.
TEST_P(SystemSaverOptions, ReadsWhatFillsTheFieldAndKeepsTheDefaultOtherwise) {
    const OptionsCase& c = GetParam();
    if (c.keyExists)
        headless::createRegistryKey(OptionsKey);
    if (c.passwordDelay)
        headless::putRegistryValue(OptionsKey, "Password Delay", c.passwordDelay->type,
                                   c.passwordDelay->data);
    if (c.mouseThreshold)
        headless::putRegistryValue(OptionsKey, "Mouse Threshold", c.mouseThreshold->type,
                                   c.mouseThreshold->data);

    SaverSession session;
    // 999 is neither a default nor a stored value of any case, so a field that the reader leaves
    // untouched shows up. The defaults must be written even when there is no key.
    session.passwordDelay = 999;
    session.mouseThreshold = 999;
    // Set beforehand to show that reading the options also clears this flag.
    session.inPasswordDialog = true;
    readSystemSaverOptions(session);

    EXPECT_EQ(session.passwordDelay, c.expectedDelay);
    EXPECT_EQ(session.mouseThreshold, c.expectedThreshold);
    EXPECT_FALSE(session.inPasswordDialog);
    EXPECT_EQ(headless::registryKeyExists(OptionsKey), c.keyExists) << "the key is never created";
    EXPECT_EQ(headless::openRegistryKeyCount(), 0u);
}

// Stores the number lowest byte first, as the registry keeps a Dword: 10 becomes 0A 00 00 00. The
// cast to unsigned takes the value modulo 2^32, so -1 becomes FF FF FF FF.
StoredOption dword(std::int32_t value) {
    const auto bytes = le32Bytes(static_cast<std::uint32_t>(value));
    return {RegistryType::Dword, {bytes.begin(), bytes.end()}};
}

// The two options are judged separately: in OneByteValue the delay falls back to 15 while the
// threshold takes its stored 3. Negative numbers are taken as they are, without a range check. The
// text bytes 61 62 63 00, read lowest byte first, give 0x00636261. The eight-byte value starts
// with 1, so cutting it to four bytes would give 1 instead of the expected default 50.
INSTANTIATE_TEST_SUITE_P(
    Cases, SystemSaverOptions,
    ::testing::Values(
        OptionsCase{"NoOptionsKey", false, std::nullopt, std::nullopt, 15, 50},
        OptionsCase{"EmptyOptionsKey", true, std::nullopt, std::nullopt, 15, 50},
        OptionsCase{"BothStored", true, dword(0), dword(10), 0, 10},
        OptionsCase{"NegativeValues", true, dword(-1), dword(-20), -1, -20},
        // The type is not looked at: four bytes of text are read as a number.
        OptionsCase{"FourBytesOfText", true, StoredOption{RegistryType::Sz, {'a', 'b', 'c', 0}},
                    StoredOption{RegistryType::Binary, {5, 0, 0, 0}}, 0x00636261, 5},
        // A value shorter than the field counts as missing, as one longer than it does.
        OptionsCase{"OneByteValue", true, StoredOption{RegistryType::Binary, {7}}, dword(3), 15, 3},
        OptionsCase{"LongerThanFourBytes", true, dword(30),
                    StoredOption{RegistryType::Binary, {1, 0, 0, 0, 0, 0, 0, 0}}, 30, 50},
        OptionsCase{"OnlyThreshold", true, std::nullopt, dword(51), 15, 51}),
    [](const auto& info) { return std::string(info.param.name); });

// The stored 0 differs from the default 15, so a result of 15 proves that the value was not read.
// A plain test has no fixture and has to reset the headless system itself.
TEST(SystemSaverOptionsAccess, ADeniedKeyLeavesTheDefaults) {
    headless::reset();
    headless::putRegistryDword(OptionsKey, "Password Delay", 0);
    headless::denyRegistryKeyAccess();
    SaverSession session;
    readSystemSaverOptions(session);
    EXPECT_EQ(session.passwordDelay, 15);
    EXPECT_EQ(session.mouseThreshold, 50);
    headless::reset();
}

// The expected call logs below contain this handle as the decimal text 4660, so both have to
// change together.
constexpr platform::WindowHandle SaverWindow = 4660;

// The export counts only when the component is installed, and the result only when the export is
// found and called. The expected calls are the complete log in order, so an extra, missing or
// swapped call fails the case.
struct PasswordCheckCase {
    const char* name;
    headless::WindowsFamily family;
    bool passwordCpl;
    bool verifyExport;
    std::int32_t verifyResult;
    bool expectedAllowed;
    Strings expectedCalls;
    Strings expectedTraces;
};

// Installed libraries, the Windows family and both logs are shared state; a reset on either side
// keeps one case out of the next.
class PasswordCheck : public ::testing::TestWithParam<PasswordCheckCase> {
  protected:
    void SetUp() override { headless::reset(); }
    void TearDown() override { headless::reset(); }
};

// Sets up the system first, runs one check, then compares the answer with the calls and traces it
// left behind. A case can thus give the right answer and still fail for having asked the wrong
// way.
TEST_P(PasswordCheck, AsksTheComponentOnlyWhereItCanAnswer) {
    const PasswordCheckCase& c = GetParam();
    headless::setWindowsFamily(c.family);
    // Installed in small letters but loaded as PASSWORD.CPL, so the lookup must ignore case. The
    // log entry for freeing it shows the installed spelling, which is why the expected lists
    // contain both.
    if (c.passwordCpl)
        headless::installSystemLibrary("password.cpl",
                                       c.verifyExport ? Strings{"VerifyScreenSavePwd"} : Strings{});
    headless::setVerifyScreenSavePwdResult(c.verifyResult);

    EXPECT_EQ(checkSaverPassword(SaverWindow), c.expectedAllowed);
    EXPECT_EQ(headless::passwordServiceCalls(), c.expectedCalls);
    EXPECT_EQ(headless::debugTraces(), c.expectedTraces);
    // Whatever was loaded must be freed again, also when the export is missing or the password is
    // refused.
    EXPECT_EQ(headless::loadedSystemLibraryCount(), 0u);
}

// Only a component that was reached and answered 0 refuses. On NT the prepared answer is 0 too,
// yet the check allows the close after nothing but the version query. A missing component or
// export also allows it, each with its own trace. The answer 7 shows that any value other than 0
// counts as a yes, not just 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordCheck,
    ::testing::Values(PasswordCheckCase{"WindowsNtLoadsNothing",
                                        headless::WindowsFamily::WindowsNt,
                                        true,
                                        true,
                                        0,
                                        true,
                                        {"GetVersionExA"},
                                        {}},
                      PasswordCheckCase{"NoPasswordCpl",
                                        headless::WindowsFamily::Windows9x,
                                        false,
                                        false,
                                        0,
                                        true,
                                        {"GetVersionExA", "LoadLibraryA PASSWORD.CPL"},
                                        {"Unable to load PASSWORD.CPL. Aborting"}},
                      PasswordCheckCase{"ExportMissing",
                                        headless::WindowsFamily::Windows9x,
                                        true,
                                        false,
                                        0,
                                        true,
                                        {"GetVersionExA", "LoadLibraryA PASSWORD.CPL",
                                         "GetProcAddress VerifyScreenSavePwd",
                                         "FreeLibrary password.cpl"},
                                        {"Unable to get VerifyPwProc address. Aborting"}},
                      PasswordCheckCase{"PasswordRefused",
                                        headless::WindowsFamily::Windows9x,
                                        true,
                                        true,
                                        0,
                                        false,
                                        {"GetVersionExA", "LoadLibraryA PASSWORD.CPL",
                                         "GetProcAddress VerifyScreenSavePwd",
                                         "VerifyScreenSavePwd 4660", "FreeLibrary password.cpl"},
                                        {"About to call VerifyPwProc"}},
                      PasswordCheckCase{"AnyNonzeroAnswerAllows",
                                        headless::WindowsFamily::Windows9x,
                                        true,
                                        true,
                                        7,
                                        true,
                                        {"GetVersionExA", "LoadLibraryA PASSWORD.CPL",
                                         "GetProcAddress VerifyScreenSavePwd",
                                         "VerifyScreenSavePwd 4660", "FreeLibrary password.cpl"},
                                        {"About to call VerifyPwProc"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The answer changes from 0 to 1 between the checks, so a remembered first answer would fail the
// second. Two loads and two frees in the log show that no library handle is kept from one check to
// the next.
TEST(PasswordCheckRepeated, LoadsTheComponentAnewForEveryCheck) {
    headless::reset();
    headless::installSystemLibrary("PASSWORD.CPL", {"VerifyScreenSavePwd"});
    headless::setVerifyScreenSavePwdResult(0);
    EXPECT_FALSE(checkSaverPassword(SaverWindow));
    headless::setVerifyScreenSavePwdResult(1);
    EXPECT_TRUE(checkSaverPassword(SaverWindow));
    const Strings& calls = headless::passwordServiceCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "LoadLibraryA PASSWORD.CPL"), 2);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "FreeLibrary PASSWORD.CPL"), 2);
    headless::reset();
}

// There is no expected answer here: the outcome is read from the calls and traces alone. The
// window may be 0, which is passed on like any other handle.
struct PasswordChangeCase {
    const char* name;
    headless::WindowsFamily family;
    bool mprDll;
    bool changeExport;
    platform::WindowHandle window;
    Strings expectedCalls;
    Strings expectedTraces;
};

// Starts and leaves each case with an empty system, so a library installed for one case cannot
// satisfy a later one that expects it to be missing.
class PasswordChange : public ::testing::TestWithParam<PasswordChangeCase> {
  protected:
    void SetUp() override { headless::reset(); }
    void TearDown() override { headless::reset(); }
};

// The library and its export are installed separately, so that the change can be stopped at either
// step. Afterwards nothing may remain loaded, whichever step was the last.
TEST_P(PasswordChange, OpensTheSystemsChangeWhereTheComponentExists) {
    const PasswordChangeCase& c = GetParam();
    headless::setWindowsFamily(c.family);
    if (c.mprDll)
        headless::installSystemLibrary("MPR.DLL",
                                       c.changeExport ? Strings{"PwdChangePasswordA"} : Strings{});
    changeSaverPassword(c.window);
    EXPECT_EQ(headless::passwordServiceCalls(), c.expectedCalls);
    EXPECT_EQ(headless::debugTraces(), c.expectedTraces);
    EXPECT_EQ(headless::loadedSystemLibraryCount(), 0u);
}

// The full log of a successful change, from loading to freeing; only the window differs between
// cases. It is given as text because the log holds it in decimal: "4660" yields the entry
// "PwdChangePasswordA SCRSAVE 4660 0 0".
Strings changeCalls(const std::string& window) {
    return {"LoadLibraryA MPR.DLL", "GetProcAddress PwdChangePasswordA",
            "PwdChangePasswordA SCRSAVE " + window + " 0 0", "FreeLibrary MPR.DLL"};
}

// No list starts with a version query, unlike those of the password check. A failure ends the
// sequence where it happens: without the library there is one load and nothing to free, while
// without the export the loaded library is still freed after the failed lookup. Both failures
// leave a trace, and success leaves none.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordChange,
    ::testing::Values(PasswordChangeCase{"OverTheNamedWindow",
                                         headless::WindowsFamily::Windows9x,
                                         true,
                                         true,
                                         SaverWindow,
                                         changeCalls("4660"),
                                         {}},
                      PasswordChangeCase{"WithNoWindow",
                                         headless::WindowsFamily::Windows9x,
                                         true,
                                         true,
                                         0,
                                         changeCalls("0"),
                                         {}},
                      // The change runs on every version: nothing asks which one it is.
                      PasswordChangeCase{"OnWindowsNtToo",
                                         headless::WindowsFamily::WindowsNt,
                                         true,
                                         true,
                                         SaverWindow,
                                         changeCalls("4660"),
                                         {}},
                      PasswordChangeCase{"NoMprDll",
                                         headless::WindowsFamily::Windows9x,
                                         false,
                                         false,
                                         SaverWindow,
                                         {"LoadLibraryA MPR.DLL"},
                                         {"MPR.DLL not found: cannot change password."}},
                      PasswordChangeCase{"ExportMissing",
                                         headless::WindowsFamily::Windows9x,
                                         true,
                                         false,
                                         SaverWindow,
                                         {"LoadLibraryA MPR.DLL",
                                          "GetProcAddress PwdChangePasswordA",
                                          "FreeLibrary MPR.DLL"},
                                         {"PwdChangeProc not found: cannot change password"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace showsaver
