// The screen saver's compiled resources against the dialog tables of the core: the templates of
// the setup dialog and the about box are read back from showsaver.scr itself, item by item, and
// the dialogs the system builds from them are looked at control by control. Also the version
// record and the manifest.
#include "settings/setup_dialog.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#ifndef SHOWSAVER_SCR
#error "SHOWSAVER_SCR must name the screen saver built alongside"
#endif

namespace showsaver {
namespace {

using platform::ControlKind;
using platform::ControlStyle;
using platform::ControlTemplate;
using platform::DialogStyle;
using platform::DialogTemplate;

// The screen saver's file, loaded for its resources only.
class SaverResources : public ::testing::Test {
  protected:
    // Runs once before the first test of the suite, so the tests share one mapping of the file.
    // Loading it as a data file gives access to the resources without running any of its code. A
    // failed load leaves module null, which SetUp turns into a failure of each test.
    static void SetUpTestSuite() {
        module = LoadLibraryExA(SHOWSAVER_SCR, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    }
    static void TearDownTestSuite() {
        if (module != nullptr)
            FreeLibrary(module);
        module = nullptr;
    }
    // A fatal failure here keeps the test body from running, so the tests can use module without
    // checking it again.
    void SetUp() override { ASSERT_NE(module, nullptr) << "cannot load " << SHOWSAVER_SCR; }

    // Copies the resource out of the mapped file, so the result doesn't depend on the module
    // staying loaded. A missing resource gives an empty vector, and callers must test for that
    // before reading from it.
    static std::vector<std::uint8_t> resource(LPCSTR type, int id) {
        HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), type);
        if (found == nullptr)
            return {};
        HGLOBAL loaded = LoadResource(module, found);
        const auto* bytes = static_cast<const std::uint8_t*>(LockResource(loaded));
        if (bytes == nullptr)
            return {};
        return {bytes, bytes + SizeofResource(module, found)};
    }

    static HMODULE module;
};
HMODULE SaverResources::module = nullptr;

// ---- Reading a classic DLGTEMPLATE ----

// A name or an ordinal, as templates store menus, classes and texts.
struct NameOrOrdinal {
    // Set only when the stored field began with 0xFFFF. An unset ordinal together with an empty
    // name means the template left the field out.
    std::optional<std::uint16_t> ordinal;
    std::string name; // plain ASCII in these templates
};

// A dialog's or a control's place and size, in dialog units.
struct Box {
    std::int16_t x = 0, y = 0, cx = 0, cy = 0;
};

// A forward-only cursor over little-endian 16-bit words, the unit that templates are built from. A
// read past the end sets failed_, which is never cleared, and yields 0 without moving. Callers can
// therefore read a whole run of fields and check failed() once afterwards.
class TemplateReader {
  public:
    // Only a reference is kept, so the byte vector must outlive the reader.
    explicit TemplateReader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

    bool failed() const { return failed_; }

    std::uint16_t word() {
        // alignToDword can push at_ beyond the end, which this comparison also catches.
        if (at_ + 2 > bytes_.size()) {
            failed_ = true;
            return 0;
        }
        // The low byte comes first: the bytes 0x40 0x01 give 0x0140.
        const std::uint16_t v = std::uint16_t(bytes_[at_] | bytes_[at_ + 1] << 8);
        at_ += 2;
        return v;
    }
    std::uint32_t dword() {
        // The low word is read in a statement of its own because the operands of | have no fixed
        // order of evaluation. The words 0x0000 and 0x80C8 give 0x80C80000.
        const std::uint32_t low = word();
        return low | std::uint32_t(word()) << 16;
    }
    std::int16_t shortValue() { return static_cast<std::int16_t>(word()); }
    Box box() {
        Box b;
        b.x = shortValue();
        b.y = shortValue();
        b.cx = shortValue();
        b.cy = shortValue();
        return b;
    }

    std::string wideString() {
        std::string s;
        // Running out of bytes ends the loop as the terminator does, since word() then returns 0.
        // The terminator is consumed, leaving the cursor on the next field.
        for (std::uint16_t c = word(); c != 0 && !failed_; c = word())
            s.push_back(c < 0x80 ? char(c) : '?');
        return s;
    }
    // The first word decides the form: 0 means absent, 0xFFFF announces an ordinal in the next
    // word, and anything else is already the first character of a string.
    NameOrOrdinal nameOrOrdinal() {
        NameOrOrdinal n;
        const std::uint16_t first = word();
        if (first == 0xFFFF) {
            n.ordinal = word();
        } else if (first != 0) {
            // This character has been consumed, so it is added before wideString reads the rest.
            // For "OK" the first word is 0x004F, and wideString then reads 0x004B and the closing
            // 0.
            n.name.push_back(first < 0x80 ? char(first) : '?');
            n.name += wideString();
        }
        return n;
    }
    // Rounds the offset from the start of the resource up to a multiple of four: 30 becomes 32,
    // and 32 stays.
    void alignToDword() { at_ = (at_ + 3) & ~std::size_t(3); }

  private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t at_ = 0;
    bool failed_ = false;
};

struct ItemRead {
    std::uint32_t style = 0;
    std::uint32_t extendedStyle = 0;
    Box box;
    std::uint16_t id = 0;
    NameOrOrdinal windowClass;
    NameOrOrdinal title;
};

struct DialogRead {
    std::uint32_t style = 0;
    std::uint32_t extendedStyle = 0;
    Box box;
    NameOrOrdinal menu, windowClass;
    std::string caption;
    std::uint16_t fontPoints = 0;
    std::string fontName;
    std::vector<ItemRead> items;
    bool failed = false;
};

// The fields carry no tags or offsets, so the order of the reads is the format itself: one read
// too many or too few shifts everything after it. Input that ends early is reported through
// failed, and the fields read up to then don't count.
DialogRead readTemplate(const std::vector<std::uint8_t>& bytes) {
    DialogRead d;
    TemplateReader r(bytes);
    d.style = r.dword();
    // An extended template starts with version 1 and the signature 0xFFFF instead.
    if ((d.style & 0xFFFF) == 1 && (d.style >> 16) == 0xFFFF) {
        // The first dword of an extended template reads as 0xFFFF0001. Its later fields are laid
        // out differently, so reading stops here instead of producing nonsense.
        d.failed = true;
        return d;
    }
    d.extendedStyle = r.dword();
    const std::uint16_t count = r.word();
    d.box = r.box();
    d.menu = r.nameOrOrdinal();
    d.windowClass = r.nameOrOrdinal();
    d.caption = r.wideString();
    // The font size and name are present only when this style bit is set. Without it, the first
    // item follows the caption directly.
    if (d.style & DS_SETFONT) {
        d.fontPoints = r.word();
        d.fontName = r.wideString();
    }
    for (std::uint16_t i = 0; i < count && !r.failed(); ++i) {
        // Strings of varying length come before each item, so the cursor may stand between dword
        // boundaries, while every item starts on one.
        r.alignToDword();
        ItemRead item;
        item.style = r.dword();
        item.extendedStyle = r.dword();
        item.box = r.box();
        item.id = r.word();
        item.windowClass = r.nameOrOrdinal();
        item.title = r.nameOrOrdinal();
        const std::uint16_t extra = r.word();
        for (std::uint16_t b = 0; b < extra; ++b) // creation data, bytes
            if (b % 2 == 0)
                r.word();
        d.items.push_back(item);
    }
    d.failed = r.failed();
    return d;
}

// ---- What the tables ask for, in the system's terms ----

std::uint32_t dialogStyleOf(const DialogTemplate& t) {
    // The result is compared for equality, so a style bit in the resource that the table doesn't
    // ask for fails the test too. Popup, Caption and SysMenu alone give 0x80C80000.
    std::uint32_t s = 0;
    if (t.style & DialogStyle::Popup)
        s |= WS_POPUP;
    if (t.style & DialogStyle::Caption)
        s |= WS_CAPTION;
    if (t.style & DialogStyle::SysMenu)
        s |= WS_SYSMENU;
    if (t.style & DialogStyle::ModalFrame)
        s |= DS_MODALFRAME;
    if (t.style & DialogStyle::Center)
        s |= DS_CENTER;
    if (t.style & DialogStyle::SetFont)
        s |= DS_SETFONT;
    return s;
}

// The predefined classes by their ordinals in a template.
constexpr std::uint16_t ButtonClass = 0x0080;
constexpr std::uint16_t EditClass = 0x0081;
constexpr std::uint16_t StaticClass = 0x0082;

// What one table entry should look like in both checks: the stored template uses the ordinal or
// the name and the full style, the built window only the class name.
struct ExpectedItem {
    std::uint16_t classOrdinal;
    const char* className; // as GetClassNameA names it
    std::uint32_t style;
};

// Builds the complete style word: first the bits any control can have, then those of its kind. A
// visible AutoCheckBox with only TabStop set gives 0x50010003.
ExpectedItem expectedItem(const ControlTemplate& c) {
    std::uint32_t s = WS_CHILD;
    if (!c.has(ControlStyle::Hidden))
        s |= WS_VISIBLE;
    if (c.has(ControlStyle::StartsGroup))
        s |= WS_GROUP;
    if (c.has(ControlStyle::TabStop))
        s |= WS_TABSTOP;
    if (c.has(ControlStyle::Border))
        s |= WS_BORDER;
    // Only group boxes and static texts use this; the other kinds ignore the flag.
    const bool centered = c.has(ControlStyle::Centered);
    switch (c.kind) {
    case ControlKind::GroupBox:
        return {ButtonClass, "Button", s | BS_GROUPBOX | (centered ? BS_CENTER : 0)};
    case ControlKind::Edit:
        return {EditClass, "Edit",
                s | ES_LEFT | (c.has(ControlStyle::AutoHScroll) ? ES_AUTOHSCROLL : 0)};
    case ControlKind::PushButton:
        return {ButtonClass, "Button", s | BS_PUSHBUTTON};
    case ControlKind::DefaultPushButton:
        return {ButtonClass, "Button", s | BS_DEFPUSHBUTTON};
    case ControlKind::AutoRadioButton:
        return {ButtonClass, "Button", s | BS_AUTORADIOBUTTON};
    case ControlKind::AutoCheckBox:
        return {ButtonClass, "Button", s | BS_AUTOCHECKBOX};
    case ControlKind::StaticText:
        return {StaticClass, "Static", s | (centered ? SS_CENTER : SS_LEFT)};
    case ControlKind::BlackFrame:
        return {StaticClass, "Static", s | SS_BLACKFRAME};
    }
    return {};
}

std::uint16_t templateId(std::int32_t id) {
    return static_cast<std::uint16_t>(id); // IDC_STATIC (-1) is stored as 0xFFFF
}

void expectBoxIs(const Box& box, const platform::DialogUnitRect& rect) {
    EXPECT_EQ(box.x, rect.x);
    EXPECT_EQ(box.y, rect.y);
    EXPECT_EQ(box.cx, rect.width);
    EXPECT_EQ(box.cy, rect.height);
}

// The fatal checks are ordered so that each step has what it needs: bytes to parse, then a
// successful parse, then equal item counts. They return from this helper only, not from the test
// that calls it.
void expectTemplateMatches(const std::vector<std::uint8_t>& bytes, const DialogTemplate& table) {
    ASSERT_FALSE(bytes.empty()) << "no dialog resource " << table.resourceId;
    const DialogRead d = readTemplate(bytes);
    ASSERT_FALSE(d.failed) << "dialog " << table.resourceId << " is not a plain DLGTEMPLATE";
    EXPECT_EQ(d.style, dialogStyleOf(table));
    EXPECT_EQ(d.extendedStyle, 0u);
    expectBoxIs(d.box, table.rect);
    EXPECT_FALSE(d.menu.ordinal.has_value());
    EXPECT_TRUE(d.menu.name.empty());
    EXPECT_FALSE(d.windowClass.ordinal.has_value()); // the system's dialog class
    EXPECT_TRUE(d.windowClass.name.empty());
    EXPECT_EQ(d.caption, table.caption);
    EXPECT_EQ(d.fontPoints, table.fontPoints);
    EXPECT_EQ(d.fontName, table.fontName);
    // Must be fatal, because the loop uses one index for both lists.
    ASSERT_EQ(d.items.size(), table.controls.size());
    for (std::size_t i = 0; i < d.items.size(); ++i) {
        const ItemRead& got = d.items[i];
        const ControlTemplate& want = table.controls[i];
        const ExpectedItem expected = expectedItem(want);
        // Names the control in every failure below, including those reported inside expectBoxIs.
        SCOPED_TRACE("dialog " + std::to_string(table.resourceId) + ", control " +
                     std::to_string(i + 1) + " \"" + std::string(want.text) + "\"");
        EXPECT_EQ(got.id, templateId(want.id));
        // The resource compiler may store a predefined class by its ordinal or by its name.
        if (got.windowClass.ordinal) {
            EXPECT_EQ(*got.windowClass.ordinal, expected.classOrdinal);
        } else {
            EXPECT_STRCASEEQ(got.windowClass.name.c_str(), expected.className);
        }
        EXPECT_FALSE(got.title.ordinal.has_value());
        EXPECT_EQ(got.title.name, want.text);
        EXPECT_EQ(got.style, expected.style) << std::hex << got.style << " vs " << expected.style;
        EXPECT_EQ(got.extendedStyle, 0u);
        expectBoxIs(got.box, want.rect);
    }
}

TEST_F(SaverResources, SetupDialogTemplateIsTheTable) {
    expectTemplateMatches(resource(RT_DIALOG, SetupDialogResource), setupDialogTemplate());
}

TEST_F(SaverResources, AboutBoxTemplateIsTheTable) {
    expectTemplateMatches(resource(RT_DIALOG, AboutDialogResource), aboutDialogTemplate());
}

// ---- The dialogs the system builds from them ----

INT_PTR CALLBACK passiveDialogProc(HWND, UINT message, WPARAM, LPARAM) {
    // TRUE for WM_INITDIALOG lets the system set the initial focus, and FALSE leaves every other
    // message to its default handling. Nothing here changes the controls, so they are seen as the
    // template made them.
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

std::string windowText(HWND window) {
    // Text longer than 255 characters would be cut, and a failed call leaves an empty string.
    char text[256] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string className(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

RECT clientRectOf(HWND dialog, HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    // A null source window means screen coordinates. The count of 2 treats the rectangle as its
    // two corner points, and the result is relative to the dialog's client area, as the table's
    // positions are.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void expectBuiltDialogMatches(HMODULE module, const DialogTemplate& table) {
    HWND dialog = CreateDialogParamA(module, MAKEINTRESOURCEA(table.resourceId), nullptr,
                                     passiveDialogProc, 0);
    ASSERT_NE(dialog, nullptr) << "dialog " << table.resourceId << " could not be made";
    EXPECT_EQ(windowText(dialog), table.caption);
    // The name of the system's own dialog class, used because the template names no class.
    EXPECT_EQ(className(dialog), "#32770");
    const auto style = static_cast<std::uint32_t>(GetWindowLongA(dialog, GWL_STYLE));
    // Only these bits are compared, since a created window can carry style bits that its template
    // doesn't have.
    EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | WS_SYSMENU), WS_POPUP | WS_CAPTION | WS_SYSMENU);

    // A template's size is that of the client area. MapDialogRect scales it by the dialog's font:
    // with base units of 8 by 16 pixels, 200 by 100 units become 400 by 200 pixels.
    RECT client{0, 0, table.rect.width, table.rect.height};
    MapDialogRect(dialog, &client);
    RECT actual{};
    GetClientRect(dialog, &actual);
    EXPECT_EQ(actual.right, client.right);
    EXPECT_EQ(actual.bottom, client.bottom);

    // Children in creation order are the template's controls, and so is the tab order.
    HWND child = GetWindow(dialog, GW_CHILD);
    for (std::size_t i = 0; i < table.controls.size(); ++i, child = GetWindow(child, GW_HWNDNEXT)) {
        const ControlTemplate& want = table.controls[i];
        SCOPED_TRACE("control " + std::to_string(i + 1) + " \"" + std::string(want.text) + "\"");
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(GetDlgCtrlID(child), want.id == platform::NoControlId ? 0xFFFF : want.id);
        // Controls without an id of their own share one value, so looking them up by id would
        // prove nothing. For the others, GetDlgItem returns the first match, so an earlier control
        // with the same id fails the check.
        if (want.id != platform::NoControlId) {
            EXPECT_EQ(GetDlgItem(dialog, want.id), child);
        }
        EXPECT_STRCASEEQ(className(child).c_str(), expectedItem(want).className);
        // The text of edit controls is compared only in expectTemplateMatches.
        if (want.kind != ControlKind::Edit) {
            EXPECT_EQ(windowText(child), want.text);
        }
        // Reads the control's own style bit. IsWindowVisible would also depend on the dialog,
        // which isn't shown here.
        EXPECT_EQ((GetWindowLongA(child, GWL_STYLE) & WS_VISIBLE) != 0,
                  !want.has(ControlStyle::Hidden));
        // The system converts position and size each on its own, so a right edge is the mapped
        // left plus the mapped width.
        RECT r{want.rect.x, want.rect.y, want.rect.width, want.rect.height};
        // Each field is scaled separately, so r.right and r.bottom hold a width and a height here,
        // not edges. That is why they are compared with differences below.
        MapDialogRect(dialog, &r);
        const RECT got = clientRectOf(dialog, child);
        EXPECT_EQ(got.left, r.left);
        EXPECT_EQ(got.top, r.top);
        EXPECT_EQ(got.right - got.left, r.right);
        EXPECT_EQ(got.bottom - got.top, r.bottom);
    }
    // The loop has moved one past the last expected control, so a window found here is an extra
    // one.
    EXPECT_EQ(child, nullptr) << "more children than the table has controls";
    DestroyWindow(dialog);
}

TEST_F(SaverResources, SystemBuildsTheSetupDialogFromTheTable) {
    expectBuiltDialogMatches(module, setupDialogTemplate());
}

TEST_F(SaverResources, SystemBuildsTheAboutBoxFromTheTable) {
    expectBuiltDialogMatches(module, aboutDialogTemplate());
}

// ---- Version record and manifest ----

TEST_F(SaverResources, VersionRecordCarriesTheProjectVersion) {
    const std::vector<std::uint8_t> bytes = resource(RT_VERSION, 1);
    ASSERT_FALSE(bytes.empty());
    // VerQueryValue wants a writable copy of the block.
    std::vector<std::uint8_t> block = bytes;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The path "\\" selects the fixed part of the record. The returned pointer leads into block,
    // which must stay alive and unchanged in size while fixed is used.
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // Each dword packs two numbers: version 1.4.2 has 0x00010004 in the MS half and 2 in the high
    // word of the LS half.
    EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), SHOWSAVER_VERSION_MAJOR);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), SHOWSAVER_VERSION_MINOR);
    EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), SHOWSAVER_VERSION_PATCH);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    char* text = nullptr;
    // The strings sit under a language and code page key, here US English and Unicode. The lookup
    // fails if the resource files them under another key.
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904B0\\ProductVersion",
                               reinterpret_cast<void**>(&text), &length));
    EXPECT_STREQ(text, SHOWSAVER_VERSION_TEXT);
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904B0\\OriginalFilename",
                               reinterpret_cast<void**>(&text), &length));
    EXPECT_STREQ(text, "showsaver.scr");
    // The about box names the same version in its caption.
    EXPECT_NE(std::string(aboutDialogTemplate().caption)
                  .find(std::to_string(SHOWSAVER_VERSION_MAJOR) + "." +
                        std::to_string(SHOWSAVER_VERSION_MINOR)),
              std::string::npos);
}

TEST_F(SaverResources, ManifestAsksForCommonControlsAndMonitorScaling) {
    const std::vector<std::uint8_t> bytes = resource(RT_MANIFEST, 1);
    ASSERT_FALSE(bytes.empty());
    // The manifest is searched as raw text, so spacing, quotes and attribute order must match
    // exactly, even where another spelling would be equivalent XML.
    const std::string manifest(bytes.begin(), bytes.end());
    EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
              std::string::npos);
    EXPECT_NE(manifest.find("<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/"
                            "WindowsSettings\">true/pm</dpiAware>"),
              std::string::npos);
    // The newer setting is a list in order of preference: systems that don't know PerMonitorV2
    // take PerMonitor. The dpiAware element checked above serves systems that don't read this one.
    EXPECT_NE(manifest.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string::npos);
}

} // namespace
} // namespace showsaver
