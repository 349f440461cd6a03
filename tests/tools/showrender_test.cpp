/*
 * Runs the slide-show renderer with lists of arguments and checks its exit status, its error text
 * and the files it leaves in the output folder. Before each fixture test a new three-picture show
 * is written to a temporary folder, so a test adds just its own options, registry or input script.
 * Results are judged by searching the event log as text and by comparing or decoding the PNG
 * shots. The last test leaves the renderer out and calls the parsers of the input script and the
 * registry file directly.
 */
#include "picture/picture.h"
#include "showrender/render_inputs.h"
#include "showrender/showrender.h"
#include "support/fixtures.h"
#include "support/showrender_run.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>

namespace showsaver {
namespace {

namespace fs = std::filesystem;

using test::showrender;
using test::ToolRun;

class Showrender : public ::testing::Test {
  protected:
    void SetUp() override {
        ShowContents contents;
        // Must equal the last part of the registry key in RegistryAndInputShapeTheRun, or that
        // test's delay and mode would not reach this show.
        std::strcpy(contents.trailer.showName.data(), "Render test");
        contents.preset.delay = 2;
        contents.preset.mode = 2; // plain copies: frames land on the ticks
        for (int i = 0; i < 3; ++i) {
            // The pictures are 32, 40 and 48 pixels wide, so no two of them are alike.
            const std::string path = dir.file("p" + std::to_string(i) + ".png");
            test::writeFile(path, encodePng(test::rgbGradient(32 + 8 * i, 24)));
            contents.pictures.push_back({path, PictureKind::Png, std::nullopt});
        }
        test::writeShowFile(show, contents);
    }

    std::string text(const std::string& path) const {
        const auto bytes = test::readFile(path);
        return {bytes.begin(), bytes.end()};
    }

    // Declared first because the initialisers of the two paths below call it, and members are
    // initialised in the order of their declaration.
    test::TempDir dir;
    std::string show = dir.file("show.scr");
    std::string out = dir.file("out");
};

TEST_F(Showrender, WritesShotsASheetAndTheEventLog) {
    // With a delay of two seconds, 0 falls before the first picture, 100 into the first and 2500
    // into the second.
    const ToolRun run = showrender(
        {show, "-o", out, "--size", "160x120", "--seconds", "5", "--shot-at", "0,100,2500"});
    ASSERT_EQ(run.status, ShowrenderOk) << run.err;
    for (const char* name :
         {"shot-0.png", "shot-100.png", "shot-2500.png", "sheet.png", "events.jsonl"})
        EXPECT_TRUE(fs::exists(fs::path(out) / name)) << name;
    const std::string events = text(out + "/events.jsonl");
    // Frames at the start and then every two seconds, pictures in order.
    EXPECT_NE(events.find("\"event\":\"frame\",\"index\":0,\"failed\":false"), std::string::npos)
        << events;
    // Index 2 is due at about four seconds, which the five-second run still reaches.
    EXPECT_NE(events.find("\"event\":\"frame\",\"index\":2"), std::string::npos) << events;
    // No input is given, so the run ends because its time is up, and that must not be logged as a
    // close.
    EXPECT_EQ(events.find("\"event\":\"close\""), std::string::npos);
    // Before the first frame the screen is black; after it, the picture is centred on black.
    EXPECT_NE(test::readFile(out + "/shot-0.png"), test::readFile(out + "/shot-100.png"));
}

TEST_F(Showrender, OnATerminalAProgressLineCountsTheVirtualSeconds) {
    std::ostringstream said, err;
    // The last argument turns the progress line on. It goes to the error stream, each count
    // overwriting the one before by a carriage return, with a newline after the last alone.
    ASSERT_EQ(
        runShowrender({show, "-o", out, "--size", "32x24", "--seconds", "3"}, said, err, true),
        ShowrenderOk)
        << err.str();
    EXPECT_EQ(err.str(),
              "\rshowrender: 0 of 3 virtual seconds\rshowrender: 1 of 3 virtual seconds"
              "\rshowrender: 2 of 3 virtual seconds\rshowrender: 3 of 3 virtual seconds\n");
}

TEST_F(Showrender, TheSameArgumentsGiveTheSameRun) {
    const std::vector<std::string> args = {
        show, "-o",           out,   "--size",           "96x64", "--seconds",
        "7",  "--shot-every", "700", "--time-of-day-ms", "321"};
    ASSERT_EQ(showrender(args).status, ShowrenderOk);
    // Both runs write to the same folder, so the first results have to be in memory before the
    // second run replaces them.
    const auto firstEvents = test::readFile(out + "/events.jsonl");
    const auto firstSheet = test::readFile(out + "/sheet.png");
    ASSERT_EQ(showrender(args).status, ShowrenderOk);
    EXPECT_EQ(test::readFile(out + "/events.jsonl"), firstEvents);
    EXPECT_EQ(test::readFile(out + "/sheet.png"), firstSheet);
}

TEST_F(Showrender, RegistryAndInputShapeTheRun) {
    const std::string registry = dir.file("registry.json");
    const std::string input = dir.file("input.txt");
    test::writeFile(registry, {});
    {
        // Four backslashes here are two in the file and one in the key once the JSON is decoded.
        const std::string json =
            "{\"Software\\\\Screen Savers\\\\Render test\": {\"delay\": 1, \"mode\": 2},\n"
            " \"Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Screen Savers\": {\"Mouse "
            "Threshold\": 5}}";
        test::writeFile(registry, {json.begin(), json.end()});
        const std::string script =
            "# a small move, then a bigger one\n1500 mousemove 3 3\n3200 mousemove 6 0\n";
        test::writeFile(input, {script.begin(), script.end()});
    }
    const ToolRun run = showrender({show, "-o", out, "--size", "80x60", "--seconds", "10",
                                    "--registry", registry, "--input", input});
    ASSERT_EQ(run.status, ShowrenderOk) << run.err;
    const std::string events = text(out + "/events.jsonl");
    // A picture a second (delay 1 from the registry): by 3.2 s the third picture has come.
    EXPECT_NE(events.find("\"index\":2"), std::string::npos) << events;
    // The first movement is within the threshold of 5; the second closes the saver at once.
    const std::size_t close = events.find("\"event\":\"close\"");
    ASSERT_NE(close, std::string::npos) << events;
    // Searches back from the close event to the start of its own log line and steps over the five
    // characters before the number. The conversion stops at the first character that is not a
    // digit.
    const std::size_t t = events.rfind("{\"t\":", close) + 5;
    const std::uint32_t closedAt = std::stoul(events.substr(t, close - t));
    // The bounds allow up to 100 ms between the movement at 3200 and the logged close.
    EXPECT_GE(closedAt, 3200u);
    EXPECT_LT(closedAt, 3300u);
}

TEST_F(Showrender, AnEightBitScreenShowsOnlyPaletteColours) {
    ASSERT_EQ(showrender({show, "-o", out, "--size", "64x48", "--depth", "8", "--seconds", "2",
                          "--shot-at", "500"})
                  .status,
              ShowrenderOk);
    // Decode the shot and collect its colours: all on the 6-level cube.
    std::FILE* file = std::fopen((out + "/shot-500.png").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    Picture picture;
    picture.loadPng(file);
    std::fclose(file);
    ASSERT_EQ(picture.failed, 0);
    std::set<int> levels;
    // Looks at each colour byte by itself, three to a pixel, since the cube has the same levels on
    // all three channels.
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width * 3; ++x)
            levels.insert(picture.row(y)[x]);
    // Six levels from 0 to 255 lie 255 / 5 = 51 apart: 0, 51, 102, 153, 204 and 255.
    for (int v : levels)
        EXPECT_EQ(v % 51, 0) << v;
    // An all-black shot would pass the loop above with its single level 0, so more levels are
    // asked for.
    EXPECT_GT(levels.size(), 2u);
}

TEST_F(Showrender, BadInputGivesOneLineAndStatusTwo) {
    const std::string plain = dir.file("plain.png");
    test::writeFile(plain, encodePng(test::rgbGradient(4, 4)));
    const std::string badJson = dir.file("bad.json");
    // The array is never closed, so the text is not JSON.
    test::writeFile(badJson, {'{', '"', 'k', '"', ':', '[', '}'});
    const std::string badInput = dir.file("bad.txt");
    // The time is well formed but the event is unknown, and the message has to give the line's
    // number.
    test::writeFile(badInput, {'1', '0', ' ', 'j', 'u', 'm', 'p', '\n'});
    struct Case {
        std::vector<std::string> args;
        std::string named;
    };
    // Each case pairs the arguments with a piece of text that the message must contain, so that
    // the user can tell which option or file was at fault.
    const Case cases[] = {
        {{show}, "-o"},
        {{show, "-o", out, "--size", "0x10"}, "--size"},
        {{show, "-o", out, "--depth", "12"}, "--depth"},
        {{show, "-o", out, "--shot-every", "0"}, "--shot-every"},
        {{show, "-o", out, "--frobnicate"}, "--frobnicate"},
        {{dir.file("missing.scr"), "-o", out}, "missing.scr"},
        {{plain, "-o", out}, "plain.png"},
        {{show, "-o", out, "--registry", badJson}, "bad.json"},
        {{show, "-o", out, "--input", badInput}, "line 1"},
    };
    for (const Case& c : cases) {
        const ToolRun run = showrender(c.args);
        EXPECT_EQ(run.status, ShowrenderBadInput) << c.named;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        // Counts newlines to make sure that one mistake does not lead to a second message.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

TEST_F(Showrender, CommandLineMistakesAreTheirOwnLines) {
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const std::vector<Case> cases = {
        {{show, "-o"}, "-o: missing value"},
        {{show, "-o", out, "--fps"}, "--fps: missing value"},
        {{show, "-o", out, "--frobnicate"}, "--frobnicate: unknown option"},
        {{show, show, "-o", out}, "unexpected argument '" + show + "'"},
        // A value is taken whole, even one that looks like an option.
        {{show, "--registry", "-o", out}, "unexpected argument '" + out + "'"},
        {{show, "-o", out, "--png-effort", "-"}, "--png-effort -: expected fast or small"},
    };
    for (const Case& c : cases) {
        const ToolRun run = showrender(c.args);
        EXPECT_EQ(run.status, ShowrenderBadInput) << c.line;
        // Compares the whole error text, so a changed word or an additional line fails as well.
        EXPECT_EQ(run.err, "showrender: " + c.line + "\n");
    }
}

TEST(RenderInputs, ParseTheScriptAndTheRegistryFile) {
    std::string error;
    // The empty second line is skipped without an error, so five lines give four inputs.
    const auto inputs =
        render::parseInputScript("10 key\n\n20 click\n30 mousemove -4 7\n40 deactivate\n", error);
    ASSERT_TRUE(inputs) << error;
    ASSERT_EQ(inputs->size(), 4u);
    EXPECT_EQ((*inputs)[2].kind, headless::InputKind::MouseMove);
    EXPECT_EQ((*inputs)[2].dx, -4);
    EXPECT_EQ((*inputs)[2].dy, 7);
    // The first line has no number for its time, and the second gives one movement where two are
    // needed.
    EXPECT_FALSE(render::parseInputScript("x key\n", error));
    EXPECT_FALSE(render::parseInputScript("5 mousemove 3\n", error));

    const auto values = render::parseRegistryJson(
        R"({"A\\B": {"n": -1, "big": 4294967295, "s": "t\u00e9xt"}, "C": {}})", error);
    ASSERT_TRUE(values) << error;
    // "C" holds no values and adds nothing, so the three entries all come from the first key.
    ASSERT_EQ(values->size(), 3u);
    EXPECT_EQ((*values)[0].key, "A\\B");
    EXPECT_EQ(std::get<std::int32_t>((*values)[0].data), -1);
    // 4294967295 is accepted as an unsigned 32-bit number and kept as the same bits, which read as
    // -1 when signed. One more, 4294967296, is among the refused texts below.
    EXPECT_EQ(std::get<std::int32_t>((*values)[1].data), -1);
    // The escaped character U+00E9 becomes the single byte E9, not its two bytes in UTF-8.
    EXPECT_EQ(std::get<std::string>((*values)[2].data), "t\xe9xt");
    for (const char* bad :
         {"", "[]", "{\"a\": 1}", "{\"a\": {\"b\": 4294967296}}", "{\"a\": {}} x",
          // A number past what a double holds: the library's own range error, found by fuzzing.
          "{\"a\": {\"b\": 77777e7777}}"}) {
        // Cleared each time, so that a message left by the previous text cannot satisfy the check
        // below.
        error.clear();
        EXPECT_FALSE(render::parseRegistryJson(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

} // namespace
} // namespace showsaver
