/*
 * Drives showpack's create, list, extract and decode through their command lines and checks
 * status, messages and the files left behind. Tests on the Showpack fixture start from small
 * inputs in a folder of their own; typically create packs a show there and the other commands read
 * it back. Damaged shows come from changing bytes of a packed one, from writeShowFile, or from
 * rawShow, which lays out the tables by hand. The allocation functions ahead of the fixture share
 * two counters that do nothing until a MemoryLimit sets them. The last test forks a child and
 * kills it in the middle of a write.
 */
#include "picture/picture.h"
#include "showpack/showpack.h"
#include "support/fixtures.h"
#include "support/showpack_fixtures.h"
#include "toolkit/atomic_file.h"
#include "toolkit/jpeg_write.h"
#include "toolkit/signal_cleanup.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <sstream>

// Allocations of at least `largeAllocation` bytes fail once `largeAllowed` of them have been
// made, so that a test can take memory away at the step it means.
namespace {
// Both are process-wide and atomic, since any thread may allocate. At SIZE_MAX no real request
// reaches the threshold, so memory works as usual outside a MemoryLimit.
std::atomic<std::size_t> largeAllocation{SIZE_MAX};
std::atomic<int> largeAllowed{0};
} // namespace

// The size is tested first, so small requests use up none of the allowance. fetch_sub gives the
// value before the subtraction: with one allowed, the first large request sees 1 and passes, the
// second sees 0 and gets null.
void* replacedAllocate(std::size_t size) noexcept {
    if (size >= largeAllocation.load() && largeAllowed.fetch_sub(1) <= 0)
        return nullptr;
    // malloc may answer a request for 0 bytes with null, which would look like a failure, so one
    // byte is asked for instead.
    return std::malloc(size == 0 ? 1 : size);
}
// Memory from replacedAllocate comes from malloc, so it must go back through free, which also
// takes null.
void replacedRelease(void* p) noexcept {
    std::free(p);
}

#include "support/replaced_new.h"

namespace showsaver {
namespace {

namespace fs = std::filesystem;

using test::showpack;
using test::ToolRun;

// Writes one input of each kind into a fresh folder for every test, so no test sees another's
// files.
class Showpack : public ::testing::Test {
  protected:
    void SetUp() override {
        test::writeFile(png, encodePng(test::rgbGradient(5, 4)));
        JpegImage small;
        small.width = 6;
        small.height = 3;
        // Three bytes a pixel, all of one grey.
        small.data.assign(6 * 3 * 3, 90);
        test::writeFile(jpeg, encodeJpeg(small));
        test::writeFile(wav, test::tinyWav(40));
        test::writeFile(midi, test::tinyMidi());
        // A Windows program's headers, as much of them as tells a player program from any file.
        std::vector<std::uint8_t> program(1000, 0xCC);
        program[0] = 'M', program[1] = 'Z';
        // Offset 0x3C holds the little-endian position of the PE signature, here 0x80. The three
        // upper bytes must be cleared, or the 0xCC filling would turn it into a position far past
        // the end.
        program[0x3C] = 0x80, program[0x3D] = program[0x3E] = program[0x3F] = 0;
        program[0x80] = 'P', program[0x81] = 'E', program[0x82] = program[0x83] = 0;
        test::writeFile(player, program);
    }

    // Compared before and after a run that must fail, which catches a left-over temporary file as
    // well as a finished show.
    std::vector<std::string> filesInDir() const { return test::namesIn(dir.path()); }

    test::TempDir dir;
    // The names two.dat and tune.bin say nothing of a JPEG or a MIDI file, so the tests that pack
    // them also prove that kinds are told from the content.
    std::string png = dir.file("one.png"), jpeg = dir.file("two.dat"), wav = dir.file("s.wav"),
                midi = dir.file("tune.bin"), player = dir.file("player.scr"),
                show = dir.file("show.scr");
};

// Sets every flag and text and two of the settings, then compares the whole JSON, so a field that
// is added, dropped or moved shows up here.
TEST_F(Showpack, CreateThenListRoundTripsEveryField) {
    const ToolRun created = showpack({"create",
                                      "-o",
                                      show,
                                      "--player",
                                      player,
                                      "--name",
                                      "Trip",
                                      "--title",
                                      "Our \"trip\"",
                                      "--about1",
                                      "caf\xc3\xa9",
                                      "--about2",
                                      "b",
                                      "--about3",
                                      "c",
                                      "--preset",
                                      "--no-sound",
                                      "--single-sound",
                                      "--wait-for-sound",
                                      "--no-enlarge",
                                      "--set",
                                      "delay=4",
                                      "--set",
                                      "order=2",
                                      png + ":" + wav,
                                      jpeg,
                                      png + ":" + midi});
    ASSERT_EQ(created.status, 0) << created.err;

    const ToolRun listed = showpack({"list", show, "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    // Layout: 1000 player bytes, the PNG, the JPEG, the PNG again, then the two sound records.
    const std::uint32_t pngSize = static_cast<std::uint32_t>(fs::file_size(png));
    const std::uint32_t jpegSize = static_cast<std::uint32_t>(fs::file_size(jpeg));
    // A sound record is a 4-byte length followed by the data. wavAt is where the first record
    // starts, and list reports the data, 4 bytes further on. The WAV has 84 bytes, so the MIDI
    // record starts 88 bytes after the WAV's.
    const std::uint32_t wavAt = 1000 + 2 * pngSize + jpegSize, midiAt = wavAt + 4 + 84;
    // The tables move up to a multiple of 8 bytes for the whole file.
    const std::uint32_t fileSize = (midiAt + 4 + 34 + 72 + 8 * 3 + 4 + 632 + 656 + 7) / 8 * 8;
    std::ostringstream expected;
    // Settings not named on the command line show create's defaults. The sounds are stored and
    // listed although --no-sound sets its flag.
    expected
        << "{\"fileSize\":" << fileSize
        << ",\"name\":\"Trip\",\"title\":\"Our "
           "\\\"trip\\\"\",\"about\":[\"caf\xc3\xa9\",\"b\",\"c\"],"
           "\"flags\":{\"noEnlarge\":true,\"preset\":true,\"noSound\":true,\"singleSound\":true,"
           "\"waitForSound\":true},\"settings\":{\"delay\":4,\"position\":0,\"mode\":0,\"size\":0,"
           "\"order\":2,\"background\":0,\"mute\":0,\"slide\":1,\"fingers\":1,\"tfingers\":1,"
           "\"weave\":1,\"zoom\":1,\"wiper\":1,\"speckle\":1,\"blocks\":1,\"grid\":1,\"shutter\":1,"
           "\"randomize\":1},\"storedPictureCount\":3,\"pictureCount\":3,\"pictures\":["
        << "{\"index\":0,\"offset\":1000,\"kind\":\"png\",\"sound\":{\"offset\":" << wavAt + 4
        << ",\"length\":84,\"midi\":false}},"
        << "{\"index\":1,\"offset\":" << 1000 + pngSize << ",\"kind\":\"jpeg\",\"sound\":null},"
        << "{\"index\":2,\"offset\":" << 1000 + pngSize + jpegSize
        << ",\"kind\":\"png\",\"sound\":{\"offset\":" << midiAt + 4
        << ",\"length\":34,\"midi\":true}}]}\n";
    EXPECT_EQ(listed.out, expected.str());
    EXPECT_EQ(fs::file_size(show), fileSize);

    const ToolRun text = showpack({"list", show});
    EXPECT_EQ(text.status, 0);
    // Pictures count from 0, so 1 is the JPEG. It lies right behind the player's 1000 bytes and
    // the first PNG.
    EXPECT_NE(text.out.find("1: jpeg at " + std::to_string(1000 + pngSize) + ", no sound"),
              std::string::npos)
        << text.out;
}

// Mixes words and plain numbers in one command and checks the numbers stored for them, then does
// the same through a manifest.
TEST_F(Showpack, EverySettingTakesItsWordsAndItsNumbers) {
    ASSERT_EQ(showpack({"create",
                        "-o",
                        show,
                        "--set",
                        "mode=slideshow",
                        "--set",
                        "size=large",
                        "--set",
                        "position=scattered",
                        "--set",
                        "order=random",
                        "--set",
                        "background=match",
                        "--set",
                        "mute=on",
                        "--set",
                        "zoom=off",
                        "--set",
                        "randomize=sequence",
                        "--set",
                        "delay=3600",
                        "--set",
                        "blocks=0",
                        png})
                  .status,
              0);
    const ToolRun listed = showpack({"list", show, "--json"});
    // Stored numbers for the words above: slideshow 2, large 1, scattered 1, random order 2, match
    // 3, on 1, off 0 and sequence 0. The switches left alone stay at 1.
    EXPECT_NE(listed.out.find("\"settings\":{\"delay\":3600,\"position\":1,\"mode\":2,\"size\":1,"
                              "\"order\":2,\"background\":3,\"mute\":1,\"slide\":1,\"fingers\":1,"
                              "\"tfingers\":1,\"weave\":1,\"zoom\":0,\"wiper\":1,\"speckle\":1,"
                              "\"blocks\":0,\"grid\":1,\"shutter\":1,\"randomize\":0}"),
              std::string::npos)
        << listed.out;
    // The manifest takes the same words.
    const std::string manifest = dir.file("words.json");
    // Words and a plain number side by side. The picture is given by its bare name and lies in the
    // same folder as the manifest.
    const std::string text =
        "{\"settings\": {\"mode\": \"floating\", \"size\": \"small\", \"order\": 1}, "
        "\"pictures\": [{\"file\": \"one.png\"}]}";
    test::writeFile(manifest, {text.begin(), text.end()});
    ASSERT_EQ(showpack({"create", "-o", show, "--manifest", manifest}).status, 0);
    EXPECT_NE(showpack({"list", show, "--json"}).out.find("\"mode\":3,\"size\":3,\"order\":1,"),
              std::string::npos);
    // The help names every field with its words.
    const ToolRun help = showpack({"--help"});
    // Spot checks of the three shapes a line of help takes: several words, a range, and a pair of
    // words.
    for (const char* line :
         {"mode          transition (0), collage (1), slideshow (2) or floating (3)",
          "delay         a whole number from 1 to 86400",
          "randomize     sequence (0) or random (1)"})
        EXPECT_NE(help.out.find(line), std::string::npos) << line << "\n" << help.out;
}

// No --set is given, so these are create's own defaults: ten seconds a picture, transition mode
// (0), and the transitions picked at random (1).
TEST_F(Showpack, NewShowsGetTheSettingsANewUserWants) {
    ASSERT_EQ(showpack({"create", "-o", show, png}).status, 0);
    const ToolRun listed = showpack({"list", show, "--json"});
    EXPECT_NE(listed.out.find(
                  "\"settings\":{\"delay\":10,\"position\":0,\"mode\":0,\"size\":0,\"order\":0,"
                  "\"background\":0,\"mute\":0,\"slide\":1,"),
              std::string::npos)
        << listed.out;
    EXPECT_NE(listed.out.find("\"randomize\":1}"), std::string::npos);
    EXPECT_NE(listed.out.find("\"offset\":0,\"kind\":\"png\""), std::string::npos); // empty player
}

// Runs create on one mistake at a time. Each must end with the bad-input status, one line of error
// that names the culprit, and a folder that looks as it did before.
TEST_F(Showpack, BadInputNamesTheFileAndLeavesNothingBehind) {
    const std::string notes = dir.file("notes.txt");
    test::writeFile(notes, {'h', 'e', 'l', 'l', 'o', '!', '!', '!', '!', '!', '!', '!', '!'});
    // One picture more than a show can hold.
    const std::vector<std::string> many(1001, png);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string named; // must appear in the error line
    };
    // The title is 100 characters, one past the 99 that fit. The name that is refused holds a euro
    // sign, while the accented letter in the first test's text is accepted, so the limit is the
    // character set and not plain ASCII.
    std::vector<Case> cases = {
        {"missing picture", {dir.file("gone.png")}, "gone.png"},
        {"unknown kind", {notes}, "notes.txt"},
        {"sound as picture", {wav}, "s.wav"},
        {"picture as sound", {png + ":" + jpeg}, "two.dat"},
        {"missing sound", {png + ":" + dir.file("nothing.wav")}, "nothing.wav"},
        {"long title", {"--title", std::string(100, 't'), png}, "--title"},
        {"text outside the character set", {"--name", "\xe2\x82\xac", png}, "--name"},
        {"unknown setting", {"--set", "speed=3", png}, "speed"},
        {"value not an integer", {"--set", "delay=ten", png}, "delay=ten"},
        {"mode out of range",
         {"--set", "mode=9", png},
         "--set mode=9: mode takes transition (0), collage (1), slideshow (2) or floating (3)"},
        {"size out of range", {"--set", "size=7", png}, "--set size=7: size takes full (0)"},
        {"background out of range", {"--set", "background=9", png}, "background takes black (0)"},
        {"a switch past on", {"--set", "zoom=2", png}, "zoom takes off (0) or on (1)"},
        {"no delay", {"--set", "delay=0", png}, "delay takes a whole number from 1 to 86400"},
        {"value too large", {"--set", "delay=4294967296", png}, "delay"},
        {"missing player", {"--player", dir.file("noplayer"), png}, "noplayer"},
    };
    cases.push_back({"too many pictures", many, "1000"});
    // Listed after notes.txt is written, so that file counts as having been there before.
    const std::vector<std::string> before = filesInDir();
    for (const Case& c : cases) {
        std::vector<std::string> args = {"create", "-o", show};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = showpack(args);
        EXPECT_EQ(run.status, ShowpackBadInput) << c.what;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << c.what << ": " << run.err;
        // Exactly one line break means one message, without a usage text or a second error behind
        // it.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.what << ": " << run.err;
        EXPECT_EQ(filesInDir(), before) << c.what;
    }
}

// Each command's own line for a mistake in its command line, whatever comes after it.
TEST_F(Showpack, CommandLineMistakesAreOneLineEach) {
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    // No show is ever made in this test, so the path in show does not exist. The errors still
    // speak of the command line, which means it is checked before any file is opened.
    const std::vector<Case> cases = {
        {{"create", "-o"}, "-o: missing value"},
        {{"create", "-o", show, png, "--quality"}, "--quality: missing value"},
        {{"create", "-o", show, "--bogus", png}, "--bogus: unknown option"},
        // A value is taken whole, even one that looks like an option.
        {{"create", png, "--name", "-o"}, "create: no output file given (-o OUT)"},
        {{"list", show, "x"}, "list: unexpected argument 'x'"},
        {{"list", "--text", show}, "list: unexpected argument '--text'"},
        {{"extract", show, dir.file("out"), "--all"}, "--all: unknown option"},
        {{"extract", show}, "extract: expected FILE DIR [--force]"},
        {{"decode", show, "0", "-o"}, "-o: unknown option"},
        {{"decode", show, "0", "-o", dir.file("x.png"), "--fit"},
         "--fit: expected WxH, two non-negative whole numbers"},
        {{"decode", show, "0", "--fit", "3", "-o", dir.file("x.png")},
         "--fit: expected WxH, two non-negative whole numbers"},
    };
    const std::vector<std::string> before = filesInDir();
    for (const Case& c : cases) {
        const ToolRun run = showpack(c.args);
        EXPECT_EQ(run.status, ShowpackBadInput) << c.line;
        // The whole of standard error is compared: the prefix, the one line and its line break,
        // with nothing else around them.
        EXPECT_EQ(run.err, "showpack: " + c.line + "\n");
        EXPECT_EQ(filesInDir(), before) << c.line;
    }
}

// The most a show holds, one fewer than the count refused above.
TEST_F(Showpack, AThousandPicturesArePacked) {
    // The same PNG a thousand times over will do, since the limit is on the number of entries.
    std::vector<std::string> args = {"create", "-o", show};
    args.insert(args.end(), 1000, png);
    const ToolRun run = showpack(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const ToolRun listed = showpack({"list", show, "--json"});
    // Both numbers must agree: the count written in the file and the pictures list could really
    // use.
    EXPECT_NE(listed.out.find("\"storedPictureCount\":1000,\"pictureCount\":1000,"),
              std::string::npos)
        << listed.out.substr(0, 400);
}

// Files are numbered by picture, and a sound takes the number of the picture it belongs to. The
// extension comes from the kind of content, so two.dat comes back as .jpg and tune.bin as .mid.
TEST_F(Showpack, ExtractWritesEveryPictureAndSoundBack) {
    ASSERT_EQ(showpack({"create", "-o", show, "--player", player, png + ":" + wav,
                        jpeg + ":" + midi, png})
                  .status,
              0);
    const std::string out = dir.file("out");
    ASSERT_EQ(showpack({"extract", show, out}).status, 0);
    EXPECT_EQ(test::readFile(out + "/picture-000.png"), test::readFile(png));
    EXPECT_EQ(test::readFile(out + "/picture-001.jpg"), test::readFile(jpeg));
    EXPECT_EQ(test::readFile(out + "/picture-002.png"), test::readFile(png));
    EXPECT_EQ(test::readFile(out + "/sound-000.wav"), test::readFile(wav));
    EXPECT_EQ(test::readFile(out + "/sound-001.mid"), test::readFile(midi));
    // The third picture was packed without a sound, so number 002 has no sound file.
    EXPECT_FALSE(fs::exists(out + "/sound-002.wav"));
}

// Without --player a show goes onto the release player that is installed or built beside the tool,
// looked for in this order; a layout with none of them packs onto an empty program image.
TEST_F(Showpack, CreateFindsTheDefaultPlayerWhereReleasesPutIt) {
    struct Case {
        const char* tool;            // where showpack runs from, inside the test's folder
        const char* player;          // where the player to be chosen lies, or nullptr
        const char* decoy = nullptr; // a player that must lose to it
    };
    // The decoy below has the same length but other bytes, so the comparison tells the two apart.
    const std::vector<std::uint8_t> playerBytes(333, 0x5A);
    int layout = 0;
    for (const Case c :
         {Case{"pkg/bin/showpack", "pkg/share/showsaver/showsaver.scr"},
          // The package's Linux player lies beside showpack; shows still go onto Windows's.
          Case{"both/bin/showpack", "both/share/showsaver/showsaver.scr", "both/bin/showsaver"},
          Case{"linux/showpack", "linux/showsaver"},
          Case{"tree/build/default/tools/showpack/showpack",
               "tree/build/windows-release/src/showsaver.scr"},
          Case{"folder/showpack", "folder/showsaver.scr"}, Case{"bare/bin/showpack", nullptr}}) {
        // A folder for each layout keeps the search from finding a player that belongs to an
        // earlier case.
        const fs::path root = dir.file("layout-" + std::to_string(layout++));
        const fs::path tool = root / c.tool;
        // Only the folder of the tool is made. No program needs to lie at the path, as it is
        // merely handed to runShowpack as the place to search from.
        fs::create_directories(tool.parent_path());
        if (c.player) {
            fs::create_directories((root / c.player).parent_path());
            test::writeFile((root / c.player).string(), playerBytes);
        }
        if (c.decoy)
            test::writeFile((root / c.decoy).string(), std::vector<std::uint8_t>(333, 0x11));
        std::ostringstream out, err;
        const std::string packed = (root / "show.scr").string();
        ASSERT_EQ(runShowpack({"create", "-o", packed, png}, tool.string(), out, err), 0)
            << c.tool << ": " << err.str();
        const std::vector<std::uint8_t> bytes = test::readFile(packed);
        // The show must be longer than the player, because pictures and tables follow it. The size
        // is tested first, so std::equal cannot run past the end of a short file.
        const bool onPlayer = bytes.size() > playerBytes.size() &&
                              std::equal(playerBytes.begin(), playerBytes.end(), bytes.begin());
        // For the layout without a player this must be false. Where a decoy exists, picking it
        // would also give false and fail the case.
        EXPECT_EQ(onPlayer, c.player != nullptr) << c.tool;
    }
}

TEST_F(Showpack, VersionIsOneLineOnStandardOutput) {
    // The version goes to standard output, where a script can read it, and standard error stays
    // empty.
    const ToolRun run = showpack({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.err.empty());
    EXPECT_EQ(run.out.rfind("showpack ", 0), 0u) << run.out;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
}

// A decoded picture must match what Picture itself makes of the same file, and a picture that
// fails to decode must leave no output.
TEST_F(Showpack, DecodeWritesWhatThePlayerDecodes) {
    const std::string broken = dir.file("broken.png");
    std::vector<std::uint8_t> bytes = test::readFile(png);
    // The IEND chunk that closes a PNG takes 12 bytes, so cutting 20 also damages the chunk in
    // front of it.
    bytes.resize(bytes.size() - 20);
    test::writeFile(broken, bytes);
    // showpack refuses a picture the player cannot decode, so this show is written directly.
    ShowContents contents;
    contents.pictures = {{png, PictureKind::Png, std::nullopt},
                         {broken, PictureKind::Png, std::nullopt},
                         {jpeg, PictureKind::Jpeg, std::nullopt}};
    test::writeShowFile(show, contents);

    const std::string out = dir.file("decoded.png");
    ASSERT_EQ(showpack({"decode", show, "0", "-o", out}).status, 0);
    std::FILE* stream = std::fopen(out.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    Picture original, decoded;
    decoded.loadPng(stream);
    std::fclose(stream);
    stream = std::fopen(png.c_str(), "rb");
    original.loadPng(stream);
    std::fclose(stream);
    ASSERT_EQ(decoded.failed, 0);
    ASSERT_EQ(decoded.width, 5);
    ASSERT_EQ(decoded.height, 4);
    // Row by row, 5 pixels of 3 bytes each, so the comparison does not depend on how far apart the
    // rows lie in memory.
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(0, std::memcmp(decoded.row(y), original.row(y), 15));

    // A sound show with a broken picture has its own status, apart from the one for wrong
    // arguments.
    const ToolRun failed = showpack({"decode", show, "1", "-o", dir.file("bad.png")});
    EXPECT_EQ(failed.status, ShowpackDecodeFailed);
    EXPECT_FALSE(fs::exists(dir.file("bad.png")));
    // The show holds three pictures, numbered 0 to 2, so 3 is the first index that does not exist.
    EXPECT_EQ(showpack({"decode", show, "3", "-o", out}).status, ShowpackBadInput);
    EXPECT_EQ(showpack({"decode", show, "x", "-o", out}).status, ShowpackBadInput);
}

using test::loadPictureFile;

// The sizes are asserted before the rows are compared, since memcmp over rows of different lengths
// could read past the end of one picture.
void expectSamePixels(const Picture& a, const Picture& b) {
    ASSERT_EQ(a.failed, 0);
    ASSERT_EQ(b.failed, 0);
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    for (int y = 0; y < a.height; ++y)
        EXPECT_EQ(0, std::memcmp(a.row(y), b.row(y), std::size_t(3 * a.width))) << "row " << y;
}

// Decodes a JPEG entry to PNG, which loses nothing, so the result must equal the JPEG decoded
// directly, to the last byte.
TEST_F(Showpack, DecodeReadsJpegEntriesAndFitsLikeThePlayer) {
    JpegImage image;
    image.width = 23;
    image.height = 17;
    // The callback supplies each row in place of a filled data block. The largest values are 22 *
    // 11 = 242 and 16 * 15 = 240, and the smallest blue is 255 - 22 * 5 = 145, so no colour wraps
    // around within its byte.
    image.rows = [](int y, std::uint8_t* row) {
        for (int x = 0; x < 23; ++x) {
            row[3 * x] = static_cast<std::uint8_t>(x * 11);
            row[3 * x + 1] = static_cast<std::uint8_t>(y * 15);
            row[3 * x + 2] = static_cast<std::uint8_t>(255 - x * 5);
        }
    };
    const std::string photo = dir.file("photo.jpg");
    test::writeFile(photo, encodeJpeg(image));
    ASSERT_EQ(showpack({"create", "-o", show, png, photo}).status, 0);

    const std::string out = dir.file("decoded.png");
    ASSERT_EQ(showpack({"decode", show, "1", "-o", out}).status, 0);
    Picture decoded, direct;
    loadPictureFile(decoded, out, PictureKind::Png);
    loadPictureFile(direct, photo, PictureKind::Jpeg);
    expectSamePixels(decoded, direct);

    // Shrinking and enlarging alike: --fit resamples whatever the picture's size.
    struct Fit {
        const char* target;
        int targetWidth, targetHeight, width, height;
    };
    // The picture keeps its proportions inside the target and the other side is rounded down. For
    // 23 x 17 in 9 x 9 the height is 17 * 9 / 23 = 6.65, so 6; in 100 x 40 the width is 23 * 40 /
    // 17 = 54.1, so 54.
    for (const Fit& f : {Fit{"9x9", 9, 9, 9, 6}, Fit{"100x40", 100, 40, 54, 40}}) {
        SCOPED_TRACE(f.target);
        ASSERT_EQ(showpack({"decode", show, "1", "-o", out, "--fit", f.target}).status, 0);
        Picture fitted, expected;
        loadPictureFile(fitted, out, PictureKind::Png);
        loadPictureFile(expected, photo, PictureKind::Jpeg);
        // The expected pixels come from Picture's own resample, so --fit may not use a scaler of
        // its own.
        expected.resample(f.targetWidth, f.targetHeight);
        EXPECT_EQ(expected.width, f.width);
        EXPECT_EQ(expected.height, f.height);
        expectSamePixels(fitted, expected);
    }
}

// The output's extension chooses the format, in upper or lower case. The check looks at the bytes
// written and not at the name.
TEST_F(Showpack, DecodeWritesTheFormatItsNameSays) {
    ASSERT_EQ(showpack({"create", "-o", show, png}).status, 0);
    for (const char* name : {"out.jpg", "OUT.JPEG", "out.png"}) {
        SCOPED_TRACE(name);
        const std::string out = dir.file(name);
        ASSERT_EQ(showpack({"decode", show, "0", "-o", out}).status, 0);
        const std::vector<std::uint8_t> bytes = test::readFile(out);
        ASSERT_GE(bytes.size(), 4u);
        EXPECT_EQ(detectFileKind(bytes),
                  std::string(name).ends_with("png") ? FileKind::Png : FileKind::Jpeg);
    }
    // An extension decode cannot write is refused by name, and no file is created under it.
    const ToolRun other = showpack({"decode", show, "0", "-o", dir.file("out.gif")});
    EXPECT_EQ(other.status, ShowpackBadInput);
    EXPECT_NE(other.err.find("out.gif: expected a name ending in .png, .jpg or .jpeg"),
              std::string::npos)
        << other.err;
    EXPECT_FALSE(fs::exists(dir.file("out.gif")));
}

TEST_F(Showpack, AFileOver4GiBIsRefusedWithItsRealSize) {
    // Sparse, with a show's end copied to where a reader of 32-bit sizes would look.
    ASSERT_EQ(showpack({"create", "-o", show, png}).status, 0);
    const std::vector<std::uint8_t> small = test::readFile(show);
    const std::string huge = dir.file("huge.scr");
    test::writeFile(huge, {});
    // Cut to 32 bits this size would be small.size(), the size of a real show, so only a reader
    // that keeps all 64 bits can give the number expected below. Growing the file fills it with
    // zeros, which takes no room on a file system with sparse files.
    fs::resize_file(huge, (1ull << 32) + small.size());
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"list", huge},
          {"extract", huge, dir.file("out")},
          {"decode", huge, "0", "-o", dir.file("x.png")}}) {
        SCOPED_TRACE(command[0]);
        const ToolRun run = showpack(command);
        EXPECT_EQ(run.status, ShowpackBadInput);
        EXPECT_NE(run.err.find("huge.scr: " + std::to_string((1ull << 32) + small.size()) +
                               " bytes, more than a show can be"),
                  std::string::npos)
            << run.err;
    }
}

TEST_F(Showpack, DecodeRefusesFitsThatLeaveNothingToWrite) {
    ASSERT_EQ(showpack({"create", "-o", show, png}).status, 0);
    const std::string out = dir.file("fitted.png");
    // Each is malformed in its own way: a side missing, a negative side, letters, or a wrong
    // separator. These are mistakes in the command line.
    for (const char* bad : {"3x", "x3", "-1x4", "4x-1", "axb", "3*3"}) {
        const ToolRun run = showpack({"decode", show, "0", "-o", out, "--fit", bad});
        EXPECT_EQ(run.status, ShowpackBadInput) << bad;
        EXPECT_NE(run.err.find("--fit"), std::string::npos) << bad;
    }
    EXPECT_EQ(showpack({"decode", show, "0", "-o", out, "--fit"}).status, ShowpackBadInput);
    // 10x0 is well formed, because zero counts as a non-negative number, but it leaves no pixels.
    // It therefore ends with the decode status and not with the one for bad input.
    const ToolRun empty = showpack({"decode", show, "0", "-o", out, "--fit", "10x0"});
    EXPECT_EQ(empty.status, ShowpackDecodeFailed);
    EXPECT_NE(empty.err.find("10x0"), std::string::npos);
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(Showpack, ReadCommandsRejectMissingFiles) {
    // The output name y has no extension that decode accepts, yet the error must name the missing
    // input.
    for (const auto& args :
         {std::vector<std::string>{"list", dir.file("none")},
          std::vector<std::string>{"extract", dir.file("none"), dir.file("x")},
          std::vector<std::string>{"decode", dir.file("none"), "0", "-o", dir.file("y")}}) {
        const ToolRun run = showpack(args);
        EXPECT_EQ(run.status, ShowpackBadInput);
        EXPECT_NE(run.err.find("none"), std::string::npos);
    }
}

// A show file put together byte by byte: `body`, then the tables, count, reserved block and a
// trailer whose preset block lies at `settingsOffset`. `storedCount` may claim more pictures
// than the tables hold.
std::vector<std::uint8_t> rawShow(std::vector<std::uint8_t> body,
                                  const std::vector<std::uint32_t>& pictures,
                                  const std::vector<std::uint32_t>& sounds,
                                  std::uint32_t storedCount, std::uint32_t settingsOffset) {
    // Appends a value with its lowest byte first: 0x1234 becomes 34 12 00 00.
    const auto put = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            body.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    // The sound table comes before the picture table.
    for (std::uint32_t e : sounds)
        put(e);
    for (std::uint32_t e : pictures)
        put(e);
    // Written as given and not checked against the tables, so that a test can make the two
    // disagree.
    put(storedCount);
    body.resize(body.size() + ReservedBlockSize, 0);
    ShowTrailer trailer;
    // Only the settings offset is filled in. The other fields keep the trailer's defaults.
    trailer.settingsOffset = settingsOffset;
    const auto stored = trailer.toStored();
    body.insert(body.end(), stored.begin(), stored.end());
    return body;
}

// Three runs on one show: refused without --force, stopped half way by a write error, and written
// in full.
TEST_F(Showpack, ExtractOfOverlappingEntriesIsBoundedAndAFailedRunLeavesNothing) {
    // 20 KB whose two hundred sound records overlap: record i starts 4 i bytes in and runs to
    // near the end, so the entries add up to some 2 MB.
    constexpr std::uint32_t bodySize = 20000, count = 200;
    std::vector<std::uint8_t> body(bodySize, 0);
    std::vector<std::uint32_t> sounds, pictures(count, 0);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Every record ends at the same place, 4 i + 4 + length = 19996, just inside the body.
        // Records 1 to 199 therefore come to about 3.9 MB when written out one by one.
        const std::uint32_t length = bodySize - 4 * i - 8;
        // The length is stored little-endian in front of the data. The length words of the later
        // records lie inside the data of the earlier ones.
        for (int b = 0; b < 4; ++b)
            body[4 * i + std::size_t(b)] = std::uint8_t(length >> (8 * b));
        sounds.push_back(4 * i);
    }
    sounds[0] = 0; // offset 0 is no sound
    // The preset block behind the records, in front of the tables, so that the file holds a
    // show: ten seconds a picture, the rest zero, values a manifest may give.
    body.resize(bodySize + 72, 0);
    body[bodySize] = 10;
    test::writeFile(show, rawShow(body, pictures, sounds, count, bodySize));
    const std::string out = dir.file("out");
    const ToolRun refused = showpack({"extract", show, out});
    EXPECT_EQ(refused.status, ShowpackBadInput);
    EXPECT_NE(refused.err.find("more than twice the file's"), std::string::npos) << refused.err;
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    // The size is judged before the folder is made, so not even an empty one may be left.
    EXPECT_FALSE(fs::exists(out));

    // A disk that fills half way (a file size limit stands in for it): what the run wrote goes.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Less than the 19 KB of the smallest sound here, so the limit strikes within a file. Only the
    // soft limit is lowered, because an unprivileged process could not raise the hard one again.
    small.rlim_cur = 8192;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const ToolRun full = showpack({"extract", show, out, "--force"});
    // Restored straight after the run and before the checks, so that later tests are not held to
    // the small limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(full.status, ShowpackBadInput);
    EXPECT_NE(full.err.find("write failed: File too large"), std::string::npos) << full.err;
    EXPECT_FALSE(fs::exists(out));

    // Asked for, it is written whole.
    ASSERT_EQ(showpack({"extract", show, out, "--force"}).status, 0);
    std::uintmax_t total = 0;
    for (const auto& entry : fs::directory_iterator(out))
        total += entry.file_size();
    // Well above the 20 KB that the records share in the file, so the overlapping sounds were
    // written out one by one.
    EXPECT_GT(total, 1000000u);
}

// Files that are not shows: the read commands say so in one line and write nothing.
TEST_F(Showpack, ReadCommandsRefuseFilesThatHoldNoShow) {
    ASSERT_EQ(showpack({"create", "-o", show, png}).status, 0);
    const std::vector<std::uint8_t> whole = test::readFile(show);
    // 2.5 KB whose hundred pictures all lie past its end, the first one 255 MB before a preset
    // block at the end of the offsets' range.
    std::vector<std::uint32_t> far;
    // The first offset is 1 MB, in a file of a few kilobytes.
    for (std::uint32_t i = 0; i < 100; ++i)
        far.push_back(0x00100000 + 0x1000 * i);
    // 300 lines of 34 characters, 10,200 bytes. That is long enough for letters to stand wherever
    // a reader looks for the blocks at the end of a show.
    std::vector<std::uint8_t> text;
    for (int i = 0; i < 300; ++i)
        for (char c : std::string("a line of a text file, 0123456789\n"))
            text.push_back(static_cast<std::uint8_t>(c));
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> files = {
        {"empty", {}},
        {"text", text},
        {"bare player", std::vector<std::uint8_t>(5000, 0x90)},
        {"half a show", std::vector<std::uint8_t>(whole.begin(), whole.begin() + whole.size() / 2)},
        {"hostile", rawShow(std::vector<std::uint8_t>(400, 0xAB), far,
                            std::vector<std::uint32_t>(100, 0), 100, 0x0FFFFFFF)},
    };
    const std::string file = dir.file("not-a-show.scr"), out = dir.file("out");
    for (const auto& [what, bytes] : files) {
        test::writeFile(file, bytes);
        for (const auto& args : {std::vector<std::string>{"list", file},
                                 std::vector<std::string>{"list", file, "--json"},
                                 std::vector<std::string>{"extract", file, out},
                                 std::vector<std::string>{"decode", file, "0", "-o", out}}) {
            const ToolRun run = showpack(args);
            EXPECT_EQ(run.status, ShowpackBadInput) << what << ' ' << args[0];
            // The name out has no extension decode accepts, but the message must still be about
            // the file that holds no show.
            EXPECT_EQ(run.err, "showpack: " + file + ": holds no show\n") << what << ' ' << args[0];
            // list must not have printed part of its answer before it found the file wanting.
            EXPECT_EQ(run.out, "") << what << ' ' << args[0];
            EXPECT_FALSE(fs::exists(out)) << what << ' ' << args[0];
        }
    }
}

// Covers three states of the output folder: a file that was changed since, the same file with
// --force, and a symbolic link in the place of a picture.
TEST_F(Showpack, ExtractNeverOverwritesUnlessForcedNorWritesThroughALink) {
    ASSERT_EQ(showpack({"create", "-o", show, png}).status, 0);
    const std::string out = dir.file("out");
    ASSERT_EQ(showpack({"extract", show, out}).status, 0);
    // Stands for a file the user has edited. The second extract has to fail and leave these four
    // bytes as they are.
    test::writeFile(out + "/picture-000.png", {'m', 'i', 'n', 'e'});
    const ToolRun again = showpack({"extract", show, out});
    EXPECT_EQ(again.status, ShowpackBadInput);
    EXPECT_NE(again.err.find("already exists"), std::string::npos) << again.err;
    EXPECT_EQ(test::readFile(out + "/picture-000.png"),
              (std::vector<std::uint8_t>{'m', 'i', 'n', 'e'}));
    ASSERT_EQ(showpack({"extract", show, out, "--force"}).status, 0);
    EXPECT_EQ(test::readFile(out + "/picture-000.png"), test::readFile(png));

    const std::string linked = dir.file("linked"), victim = dir.file("victim");
    fs::create_directory(linked);
    test::writeFile(victim, {'k', 'e', 'e', 'p'});
    // The link has the name extract would write to. Following it would overwrite a file outside
    // the folder, so even --force must refuse.
    fs::create_symlink(victim, linked + "/picture-000.png");
    const ToolRun link = showpack({"extract", show, linked, "--force"});
    EXPECT_EQ(link.status, ShowpackBadInput);
    EXPECT_NE(link.err.find("symbolic link"), std::string::npos) << link.err;
    EXPECT_EQ(test::readFile(victim), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_TRUE(fs::is_symlink(linked + "/picture-000.png"));
    // The manifest is missing too, so the run that met the link left nothing new in the folder.
    EXPECT_FALSE(fs::exists(linked + "/show.json"));
}

// A text that fills its 100-byte field leaves the show without an end to it. The manifest holds
// at most 99 bytes a text, so extract refuses such a show before it writes anything; a text of
// 99 bytes is the longest that comes back whole.
TEST_F(Showpack, ExtractRefusesATextThatFillsItsField) {
    // One byte of the field is kept for the NUL that ends the text.
    const std::string longest(TextFieldSize - 1, 'x');
    ASSERT_EQ(
        showpack({"create", "-o", show, "--player", player, "--name", longest, "--title", longest,
                  "--about1", longest, "--about2", longest, "--about3", longest, png})
            .status,
        0);
    const std::string out = dir.file("out"), again = dir.file("again.scr");
    ASSERT_EQ(showpack({"extract", show, out}).status, 0);
    ASSERT_EQ(showpack({"create", "-o", again, "--manifest", out + "/show.json"}).status, 0);
    // Equal byte for byte, so player, texts, settings and tables all came back through the
    // manifest.
    EXPECT_EQ(test::readFile(again), test::readFile(show));
    // The folder must be gone, or the next extract would fail because its files exist, and the
    // checks that nothing was written would mean nothing.
    fs::remove_all(out);

    const std::vector<std::uint8_t> original = test::readFile(show);
    // The fields follow each other at steps of 100 bytes: 0x038 + 0x64 = 0x09C, and 0x64 more is
    // 0x100.
    const struct {
        const char* field;
        std::size_t at; // in the trailer
    } cases[] = {{"name", 0x038},
                 {"title", 0x09C},
                 {"about[0]", 0x100},
                 {"about[1]", 0x164},
                 {"about[2]", 0x1C8}};
    for (const auto& c : cases) {
        // Each case starts from the untouched show, so only one field is ever at fault.
        std::vector<std::uint8_t> bytes = original;
        // The trailer is the last TrailerSize bytes of the file. Index 99 of the field held the
        // closing NUL, and with a letter there all 100 bytes are text.
        bytes[bytes.size() - TrailerSize + c.at + TextFieldSize - 1] = 'y';
        test::writeFile(show, bytes);
        const ToolRun run = showpack({"extract", show, out});
        EXPECT_EQ(run.status, ShowpackBadInput) << c.field;
        EXPECT_EQ(run.err.rfind("showpack: " + show + ": the show's " + c.field + " fills", 0), 0u)
            << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(fs::exists(out)) << c.field;
    }
}

// A preset value no manifest may give (a hand-made show, or one packed before the settings had
// ranges) would make a manifest create refuses: extract says which, and writes nothing.
TEST_F(Showpack, ExtractRefusesAPresetAManifestCannotGive) {
    ASSERT_EQ(showpack({"create", "-o", show, "--player", player, png}).status, 0);
    const std::vector<std::uint8_t> original = test::readFile(show);
    // The position of the preset block is read from bytes 4 to 7 of the trailer, lowest byte
    // first.
    const std::size_t trailer = original.size() - TrailerSize;
    const std::size_t preset = std::size_t(original[trailer + 4]) |
                               std::size_t(original[trailer + 5]) << 8 |
                               std::size_t(original[trailer + 6]) << 16 |
                               std::size_t(original[trailer + 7]) << 24;
    const std::string out = dir.file("out");
    // index counts 4-byte settings in stored order: delay 0, position 1, mode 2, size 3. Each
    // value lies outside its setting's range, such as a delay of 0 where the least is 1.
    const struct {
        const char* field;
        std::size_t index;
        std::uint8_t value;
    } cases[] = {{"delay", 0, 0}, {"mode", 2, 9}, {"size", 3, 7}};
    for (const auto& c : cases) {
        std::vector<std::uint8_t> bytes = original;
        // Changing the lowest byte is enough, because the defaults stored here (10, 0 and 0) leave
        // the other three at zero. For mode this is the byte 8 past the start of the block.
        bytes[preset + 4 * c.index] = c.value;
        test::writeFile(show, bytes);
        const ToolRun run = showpack({"extract", show, out});
        EXPECT_EQ(run.status, ShowpackBadInput) << c.field;
        EXPECT_NE(run.err.find(std::string("its preset holds ") + c.field + " = " +
                               std::to_string(c.value)),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(fs::exists(out)) << c.field;
    }
}

// A show taken apart and packed again unedited must be the same file. After that the manifest is
// edited as text, the way a user would do it.
TEST_F(Showpack, ExtractEditCreateGivesTheShowBack) {
    ASSERT_EQ(showpack({"create",
                        "-o",
                        show,
                        "--player",
                        player,
                        "--name",
                        "Caf\xc3\xa9",
                        "--title",
                        "T",
                        "--about2",
                        "two",
                        "--preset",
                        "--single-sound",
                        "--no-enlarge",
                        "--set",
                        "delay=4",
                        png + ":" + wav,
                        jpeg,
                        png + ":" + wav,
                        jpeg + ":" + midi})
                  .status,
              0);
    const std::string out = dir.file("out"), again = dir.file("again.scr");
    ASSERT_EQ(showpack({"extract", show, out}).status, 0);
    EXPECT_EQ(test::readFile(out + "/player"), test::readFile(player));
    const ToolRun remade = showpack({"create", "-o", again, "--manifest", out + "/show.json"});
    ASSERT_EQ(remade.status, 0) << remade.err;
    // Holds for the repeated PNG and WAV as well: entries that appear twice must be stored the
    // same way again.
    EXPECT_EQ(test::readFile(again), test::readFile(show));

    // An edited manifest: the new title, and the pictures in another order.
    const std::vector<std::uint8_t> bytes = test::readFile(out + "/show.json");
    std::string text(bytes.begin(), bytes.end());
    // 12 is the length of the text searched for, quotes and space included.
    text.replace(text.find("\"title\": \"T\""), 12, "\"title\": \"New\"");
    // A picture's entry starts with four spaces and a brace. Cutting from the first such start to
    // the second takes the comma and line break along, so the list stays valid JSON.
    const std::size_t first = text.find("    {"), second = text.find("    {", first + 1);
    const std::string moved = text.substr(first, second - first);
    text.erase(first, second - first);
    // After the cut, the old second entry starts at first. The next start behind it is the old
    // third, and the moved entry goes in front of that: the order 0, 1, 2, 3 becomes 1, 0, 2, 3.
    text.insert(text.find("    {", text.find("    {", first) + 1), moved);
    test::writeFile(out + "/show.json", {text.begin(), text.end()});
    ASSERT_EQ(showpack({"create", "-o", again, "--manifest", out + "/show.json"}).status, 0)
        << text;
    const ToolRun listed = showpack({"list", again, "--json"});
    EXPECT_NE(listed.out.find("\"name\":\"Caf\xc3\xa9\",\"title\":\"New\""), std::string::npos)
        << listed.out;
    // The JPEG now comes first behind the 1000 player bytes, so the PNG at index 1 starts after
    // both.
    EXPECT_NE(listed.out.find("\"index\":1,\"offset\":" +
                              std::to_string(1000 + fs::file_size(jpeg)) + ",\"kind\":\"png\""),
              std::string::npos)
        << listed.out;
}

// Each manifest holds one mistake, and the one line of error must say where it is: by field path
// such as settings.delay, by key, or by file name.
TEST_F(Showpack, BadManifestsAreNamedAndLeaveNothingBehind) {
    const std::string manifest = dir.file("show.json");
    const std::string pic = "{\"file\": \"one.png\"}";
    struct Case {
        std::string text;
        std::string named;
    };
    // Many of these list no pictures at all, and the error must still be about the mistake in the
    // text. The title of 100 characters is one past the longest allowed.
    for (const Case& c : {
             Case{"{\"name\": ", "show.json: parse error"},
             Case{"[]", "show.json: expected an object"},
             // The library's own range error, found by fuzzing: once an abort.
             Case{"{\"name\": [111E111111]}", "show.json: number overflow"},
             Case{"{\"colour\": 1}", "unknown field \"colour\""},
             Case{"{\"settings\": {\"speed\": 1}}", "unknown setting name 'speed'"},
             Case{"{\"settings\": {\"delay\": 1.5}}", "settings.delay"},
             // Just past a 32-bit setting either way, as --set refuses them, and 2^32 + 5, which
             // cut to 32 bits would be a fine delay of 5.
             Case{"{\"settings\": {\"delay\": 2147483648}}", "settings.delay"},
             Case{"{\"settings\": {\"mode\": -2147483649}}", "settings.mode"},
             Case{"{\"settings\": {\"delay\": 4294967301}}", "settings.delay"},
             Case{"{\"flags\": {\"preset\": 1}}", "flags.preset"},
             Case{"{\"title\": \"" + std::string(100, 't') + "\"}", "longer than 99"},
             Case{"{\"pictures\": [{\"sound\": null}]}", "pictures[0].file"},
             Case{"{\"pictures\": [{\"file\": \"gone.png\"}]}", "gone.png: cannot read"},
             // Past 32 bits: once read as -1.
             Case{"{\"settings\": {\"delay\": 18446744073709551615}}", "settings.delay"},
             Case{"{\"settings\": {\"order\": -9223372036854775808}}", "settings.order"},
             Case{"{\"settings\": {\"mode\": 9}}", "settings.mode: mode takes transition (0)"},
             Case{"{\"settings\": {\"size\": \"huge\"}}", "settings.size: size takes full (0)"},
             Case{"{\"title\": \"a\\u0000b\"}", "title: text holds a NUL"},
             Case{"{\"name\": \"a\", \"name\": \"b\"}", "\"name\": the key is given twice"},
             Case{"{\"settings\": {\"delay\": 5, \"delay\": 6}}",
                  "\"delay\": the key is given twice"},
             // Any readable file as the player: a system file, the packer's own environment.
             Case{"{\"player\": \"/etc/passwd\", \"pictures\": [" + pic + "]}",
                  "/etc/passwd: the manifest's player is not a player program"},
             Case{"{\"player\": \"/proc/self/environ\", \"pictures\": [" + pic + "]}",
                  "the manifest's player is not a player program"},
             Case{"{\"pictures\": [" + pic +
                      ", {\"file\": \"one.png\", \"sound\": "
                      "{\"file\": \"one.png\"}}]}",
                  "one.png: not a sound"},
         }) {
        test::writeFile(manifest, {c.text.begin(), c.text.end()});
        const ToolRun run = showpack({"create", "-o", show, "--manifest", manifest});
        EXPECT_EQ(run.status, ShowpackBadInput) << c.text;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << c.text << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // No show existed before the first case, so a failed run must not have made one.
        EXPECT_FALSE(fs::exists(show)) << c.text;
    }
}

// Takes memory away from allocations of at least `bytes` after the first `allowed` of them.
class MemoryLimit {
  public:
    // The allowance is set first, because the threshold is what switches the limit on. In the
    // other order a large request in between would be judged by an old count.
    MemoryLimit(std::size_t bytes, int allowed) {
        largeAllowed = allowed;
        largeAllocation = bytes;
    }
    // Raising the threshold is enough to switch the limit off. The count left over has no effect
    // until the next MemoryLimit sets it.
    ~MemoryLimit() { largeAllocation = SIZE_MAX; }
};

// Takes memory away at two points, while decoding and while packing. Both must end in one line of
// error and a status, not in a crash.
TEST_F(Showpack, AFailedAllocationIsOneLineAndAStatus) {
    // A picture of 300 x 200: its decoded block is had, the copy for the PNG output is not.
    test::writeFile(png, encodePng(test::rgbGradient(300, 200)));
    ASSERT_EQ(showpack({"create", "-o", show, png}).status, 0);
    const std::string out = dir.file("decoded.png");
    // Declared outside the block so that the result outlives the limit. The checks run with memory
    // back to normal.
    ToolRun decoded;
    {
        // The pixels take 300 * 200 * 3 = 180,000 bytes, above the threshold of 153,600. The one
        // block allowed goes to the decoded picture, and the next of that size fails.
        const MemoryLimit limit(150 * 1024, 1);
        decoded = showpack({"decode", show, "0", "-o", out});
    }
    EXPECT_EQ(decoded.status, ShowpackDecodeFailed);
    EXPECT_NE(decoded.err.find("not enough memory"), std::string::npos) << decoded.err;
    EXPECT_EQ(std::count(decoded.err.begin(), decoded.err.end(), '\n'), 1) << decoded.err;
    // The failure comes before the PNG is complete, so no file may appear under the output name.
    EXPECT_FALSE(fs::exists(out));

    // create cannot hold the picture's file (noise: it does not compress): nothing is left
    // behind.
    PngImage noise;
    noise.width = 300;
    noise.height = 200;
    std::uint32_t state = 1;
    // A simple generator that wraps at 32 bits, so every run makes the same noise. The top byte is
    // used because the low bits of such a generator repeat quickly; from a state of 1 the first
    // byte is 65.
    for (int i = 0; i < 300 * 200 * 3; ++i)
        noise.data.push_back(
            static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 24));
    test::writeFile(png, encodePng(noise));
    // Makes sure the noise did not compress: a file more than twice the limit below cannot be held
    // in one block under it.
    ASSERT_GT(fs::file_size(png), 128u * 1024);
    const std::string other = dir.file("other.scr");
    const std::vector<std::string> before = filesInDir();
    ToolRun created;
    {
        // With none allowed, the first request of 64 KB or more fails.
        const MemoryLimit limit(64 * 1024, 0);
        created = showpack({"create", "-o", other, png});
    }
    // The same lack of memory that gives decode its own failure status counts as bad input for
    // create.
    EXPECT_EQ(created.status, ShowpackBadInput);
    EXPECT_NE(created.err.find("not enough memory"), std::string::npos) << created.err;
    EXPECT_EQ(filesInDir(), before);
}

TEST(SignalCleanup, AnInterruptedWriteLeavesNoTemporaryFile) {
    // Forked, so that the child writes into this test's folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        test::TempDir dir;
        const std::string target = dir.file("show.scr");
        // The child must die of the signal itself. A handler that removed the file and then called
        // exit would fail this check.
        EXPECT_EXIT(
            {
                installSignalCleanup();
                writeAtomically(target, [&](std::FILE* out) {
                    std::fputs("half a show", out);
                    // Pushes the text out of the stdio buffer, so a partly written file is really
                    // there when the signal comes.
                    std::fflush(out);
                    std::raise(signal);
                    // Reached only if the signal did not end the child. The exit below then gives
                    // a normal status, and the test fails.
                    return std::string();
                });
                std::exit(0);
            },
            testing::KilledBySignal(signal), "");
        // The parent looks after the child is dead. Neither a temporary file nor show.scr may be
        // there.
        EXPECT_TRUE(fs::is_empty(dir.path()));
    }
}

} // namespace
} // namespace showsaver
