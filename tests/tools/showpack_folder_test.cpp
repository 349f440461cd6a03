// showpack on folders as authors have them: junk beside the photos, subfolders, links, damaged
// pictures and a soundtrack. Every fixture is made here.
#include "archive/show_archive.h"
#include "showpack/folder_import.h"
#include "showpack/picture_import.h"
#include "showpack/showpack.h"
#include "support/fixtures.h"
#include "support/showpack_fixtures.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <vips/vips8>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace showsaver {
namespace {

namespace fs = std::filesystem;
using vips::VImage;

using test::showpack;
using test::ToolRun;

// The bytes follow a pattern that repeats after 251 of them, so neighbours differ and the saved
// files hold varied image data for the damage helpers to spoil. libvips copies the buffer, so
// `data` may go when the function returns.
VImage plain(int width, int height, int bands = 3) {
    std::vector<std::uint8_t> data(std::size_t(width) * height * bands);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = std::uint8_t(i * 7 % 251);
    return VImage(vips_image_new_from_memory_copy(data.data(), data.size(), width, height, bands,
                                                  VIPS_FORMAT_UCHAR));
}

void photo(const fs::path& path, const char* taken = nullptr, int width = 32, int height = 24) {
    // Metadata is set on a copy, as libvips images may be shared. With "strip" false the JPEG
    // keeps its EXIF date, which the ordering tests depend on.
    VImage image = plain(width, height).copy();
    if (taken != nullptr)
        image.set("exif-ifd2-DateTimeOriginal", taken);
    image.jpegsave(path.c_str(), VImage::option()->set("strip", false));
}

void tone(const fs::path& path, int format, int rate = 8000, int channels = 1) {
    // A tenth of a second: 800 frames at 8000 a second. Mono samples alternate between -0.25 and
    // 0.25, so the file is not silent.
    std::vector<float> samples(std::size_t(rate / 10) * channels, 0.25f);
    for (std::size_t i = 0; i < samples.size(); i += 2)
        samples[i] = -0.25f;
    // A failed ASSERT leaves just this helper, and the calling test goes on without the file.
    ASSERT_TRUE(test::writeSoundFile(path.string(), format, rate, channels, samples))
        << path << ": " << sf_strerror(nullptr);
}

// The bytes of a JPEG cut to two thirds, and of one whose entropy-coded data is overwritten.
std::vector<std::uint8_t> cutJpeg(const fs::path& whole) {
    std::vector<std::uint8_t> bytes = test::readFile(whole.string());
    bytes.resize(bytes.size() * 2 / 3);
    return bytes;
}
std::vector<std::uint8_t> corruptJpeg(const fs::path& whole) {
    std::vector<std::uint8_t> bytes = test::readFile(whole.string());
    // Forty bytes from the middle on. The second loop turns them into pairs of 0xFF and a byte
    // from 0xD0 to 0xD7: in a file of 1000 bytes, 500 to 503 become FF D5 FF D7. The file must
    // have at least 79 bytes, or the writes would pass its end.
    for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 40; ++i)
        bytes[i] = std::uint8_t(0xFF);
    for (std::size_t i = bytes.size() / 2 + 1; i < bytes.size() / 2 + 40; i += 2)
        bytes[i] = std::uint8_t(0xD0 + i % 8); // stray restart markers
    return bytes;
}
// A PNG whose image data chunk fails its checksum.
std::vector<std::uint8_t> badCrcPng(const fs::path& whole) {
    std::vector<std::uint8_t> bytes = test::readFile(whole.string());
    // Walks the chunks after the 8-byte signature. Each has a 4-byte length, high byte first, a
    // 4-byte type, the data and a 4-byte CRC, which makes 12 bytes beside the data: the 13-byte
    // header chunk at 8 puts the next one at 33.
    for (std::size_t i = 8; i + 8 < bytes.size();) {
        const std::uint32_t length = std::uint32_t(bytes[i]) << 24 | bytes[i + 1] << 16 |
                                     bytes[i + 2] << 8 | bytes[i + 3];
        if (std::string(bytes.begin() + long(i) + 4, bytes.begin() + long(i) + 8) == "IDAT") {
            // Length and data stay as they were, so the checksum alone is wrong. XOR with a
            // non-zero mask cannot leave the byte the same.
            bytes[i + 8 + length] ^= 0x5A; // the first byte of its CRC
            break;
        }
        i += 12 + length;
    }
    return bytes;
}

std::vector<std::string> storedOrder(const std::string& show, const std::string& err,
                                     const std::vector<std::string>& names) {
    // --verbose names each picture as it is converted, in the show's order.
    std::vector<std::pair<std::size_t, std::string>> at;
    // The slash and the colon keep a name from matching inside a longer one. A name that is not in
    // `err` is left out, so the comparison in the test fails on a missing picture too.
    for (const std::string& n : names)
        if (const std::size_t p = err.find("/" + n + ": "); p != std::string::npos)
            at.emplace_back(p, n);
    // Pairs sort by position first, which turns places in the text into the order of the show.
    std::sort(at.begin(), at.end());
    std::vector<std::string> order;
    for (const auto& [p, n] : at)
        order.push_back(n);
    (void)show;
    return order;
}

// Gives each test a temporary directory with the empty folder tree Pictures/2019/summer. The show
// is written beside Pictures, not in it, so packing the folder does not meet its own output.
class ShowpackFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        pack::startImaging("showpack_tests");
        fs::create_directories(folder / "2019" / "summer");
    }

    // The names at the top of the temporary directory, to show that a failed run left nothing
    // beside Pictures.
    std::vector<std::string> leftInDir() const { return test::namesIn(dir.path()); }

    // Declared first: the initialisers of `folder` and `show` use it.
    test::TempDir dir;
    fs::path folder = dir.path() / "Pictures";
    std::string show = dir.file("show.scr");
};

// One tree holds three good pictures, one sound and eight things to skip, plus hidden ones that
// are passed over without a word. It is packed three times: as it is, with --strict and with
// --no-recurse.
TEST_F(ShowpackFolder, AMessyFolderPacksInOneRunAndNamesWhatItSkipped) {
    photo(folder / "beach.jpg", "2021:07:04 10:00:00");
    photo(folder / "2019" / "hut.jpg", "2019:08:01 09:00:00");
    photo(folder / "2019" / "summer" / "lake.jpg", "2019:08:01 08:00:00");
    tone(folder / "2019" / "hut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    test::writeFile((folder / "notes.txt").string(), {'b', 'u', 'y', ' ', 'm', 'i', 'l', 'k', '\n'});
    test::writeFile((folder / "Thumbs.db").string(),
                    {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0, 0, 0, 0, 0, 0, 0, 0});
    test::writeFile((folder / ".DS_Store").string(), {0, 0, 0, 1, 'B', 'u', 'd', '1'});
    test::writeFile((folder / "empty.jpg").string(), {});
    // libvips builds with a PDF loader can open PDF pages as images, yet the scan is expected to
    // skip this as not a picture.
    const std::string pdf = "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                            "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                            "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 60 40]>>endobj\n"
                            "trailer<</Root 1 0 R>>\n%%EOF\n";
    test::writeFile((folder / "ticket.pdf").string(), {pdf.begin(), pdf.end()});
    // The start of an MP4 a phone records.
    test::writeFile((folder / "clip.mp4").string(),
                    {0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm', 0, 0, 2, 0, 'i', 's',
                     'o', 'm', 'm', 'p', '4', '1', 0, 0, 0, 8, 'f', 'r', 'e', 'e'});
    test::writeFile((folder / "cut.jpg").string(), cutJpeg(folder / "beach.jpg"));
    // gone.jpg is not created, so its link leads nowhere. back-up leads from 2019 back to
    // Pictures, so a walk that followed it would meet 2019 again without end.
    fs::create_symlink(folder / "gone.jpg", folder / "dangling.jpg");
    fs::create_directory_symlink(folder, folder / "2019" / "back-up");
    // A good picture in a hidden folder: it must be neither packed nor counted as skipped.
    fs::create_directory(folder / ".thumbnails");
    photo(folder / ".thumbnails" / "small.jpg");

    const ToolRun run = showpack({"create", "-o", show, "--verbose", folder.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    // Capture order across the subfolders, the sound of the same name beside its picture.
    EXPECT_EQ(storedOrder(show, run.err, {"beach.jpg", "hut.jpg", "lake.jpg"}),
              (std::vector<std::string>{"lake.jpg", "hut.jpg", "beach.jpg"}))
        << run.err;
    // hut.jpg is second by date, so its sound belongs to picture 1. The flag stays 0 because this
    // sound is not for the whole show.
    ShowArchive archive;
    archive.open(show);
    archive.readTables();
    ASSERT_EQ(archive.pictureCount(), 3) << run.err;
    EXPECT_FALSE(archive.locateSound(0).present());
    EXPECT_TRUE(archive.locateSound(1).present());
    EXPECT_EQ(archive.trailer().singleSoundFlag, 0u);

    const struct {
        const char* file;
        const char* reason;
    } skips[] = {
        {"notes.txt", "not a picture or a sound"},
        {"Thumbs.db", "not a picture or a sound"},
        {"empty.jpg", "empty file"},
        {"ticket.pdf", "not a picture or a sound"},
        {"clip.mp4", "video clips are not shown"},
        {"cut.jpg", "damaged picture"},
        {"dangling.jpg", "broken link"},
        {"back-up", "symbolic link loop"},
    };
    for (const auto& s : skips)
        EXPECT_NE(run.err.find("/" + std::string(s.file) + ": skipped: " + s.reason),
                  std::string::npos)
            << s.file << "\n"
            << run.err;
    // One line each, and none for hidden files.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'),
              3 /* pictures */ + 1 /* sound */ + std::ssize(skips))
        << run.err;
    // The count above comes to 3 + 1 + 8 = 12 lines. These two checks look for hidden names, which
    // a right total alone would not rule out.
    EXPECT_EQ(run.err.find(".DS_Store"), std::string::npos);
    EXPECT_EQ(run.err.find("small.jpg"), std::string::npos);
    EXPECT_NE(run.out.find(": 3 pictures"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(", 8 skipped"), std::string::npos) << run.out;

    // --strict: the first skip is the error, and nothing is written.
    fs::remove(show);
    // The show of the first run was removed just above, so its absence afterwards proves that
    // --strict wrote nothing.
    const ToolRun strict = showpack({"create", "-o", show, "--strict", folder.string()});
    EXPECT_EQ(strict.status, ShowpackBadInput);
    EXPECT_EQ(std::count(strict.err.begin(), strict.err.end(), '\n'), 1) << strict.err;
    EXPECT_NE(strict.err.find("--strict"), std::string::npos) << strict.err;
    EXPECT_FALSE(fs::exists(show));

    // --no-recurse: the top folder alone.
    const ToolRun top =
        showpack({"create", "-o", show, "--no-recurse", "--verbose", folder.string()});
    ASSERT_EQ(top.status, 0) << top.err;
    archive.open(show);
    // beach.jpg is the one picture left: the other .jpg names in the top folder are an empty file,
    // a cut one and a broken link.
    EXPECT_EQ(archive.pictureCount(), 1);
    EXPECT_EQ(top.err.find("hut.jpg"), std::string::npos) << top.err;
}

// Each way to end up without a picture gives one line, which names the folder or, with no input,
// says there is no picture. --quiet holds back the skip line for notes.txt, so the one line is the
// error.
TEST_F(ShowpackFolder, ARunWithNoPictureIsAnErrorAndWritesNothing) {
    photo(folder / "2019" / "hut.jpg");
    test::writeFile((folder / "notes.txt").string(), {'x', '\n'});
    const struct {
        const char* what;
        std::vector<std::string> args;
        const char* named;
    } cases[] = {
        {"pictures only in subfolders", {"--no-recurse", folder.string()}, "Pictures"},
        {"no input at all", {}, "no picture"},
        {"an empty folder", {(folder / "2019" / "summer").string()}, "summer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"create", "-o", show, "--quiet"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = showpack(args);
        EXPECT_EQ(run.status, ShowpackBadInput);
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // Looks at the whole directory, so a partly written file under another name would show up
        // too.
        EXPECT_EQ(leftInDir(), std::vector<std::string>{"Pictures"});
    }
}

// Neither FLAC matches a picture's name, so the first by name, music.flac, becomes the soundtrack
// and zzz.flac is one too many. Adding b.wav for the second run ends that, since a picture then
// has its own sound.
TEST_F(ShowpackFolder, ALoneSoundIsTheSoundtrackOfTheWholeShow) {
    photo(folder / "a.jpg", "2020:01:01 10:00:00");
    photo(folder / "b.jpg", "2020:01:01 11:00:00");
    tone(folder / "music.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    tone(folder / "zzz.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    // `true` has the error stream taken for a terminal, so progress lines may stand among the
    // messages searched below.
    const ToolRun run = showpack({"create", "-o", show, folder.string()}, true);
    ASSERT_EQ(run.status, 0) << run.err;
    ShowArchive archive;
    archive.open(show);
    archive.readTables();
    ASSERT_EQ(archive.pictureCount(), 2);
    // A soundtrack is stored with picture 0 and marked by the flag; picture 1 has no sound of its
    // own.
    EXPECT_TRUE(archive.locateSound(0).present());
    EXPECT_FALSE(archive.locateSound(1).present());
    EXPECT_NE(archive.trailer().singleSoundFlag, 0u);
    EXPECT_NE(run.out.find("music.flac as the soundtrack of the whole show"), std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find("zzz.flac: skipped: a second soundtrack"), std::string::npos)
        << run.err;

    // With a picture's own sound beside it, a stray sound is no soundtrack.
    tone(folder / "b.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // The show exists from the first run, and create replaces it. b.wav goes with b.jpg, which is
    // picture 1 by its later time.
    const ToolRun own = showpack({"create", "-o", show, folder.string()});
    ASSERT_EQ(own.status, 0) << own.err;
    archive.open(show);
    archive.readTables();
    EXPECT_EQ(archive.trailer().singleSoundFlag, 0u);
    EXPECT_FALSE(archive.locateSound(0).present());
    EXPECT_TRUE(archive.locateSound(1).present());
    EXPECT_NE(own.err.find("music.flac: skipped: a sound that matches no picture's name"),
              std::string::npos)
        << own.err;
}

TEST_F(ShowpackFolder, DamagedPicturesAreNamedAndKeptOnlyWhenAsked) {
    photo(folder / "whole.jpg", nullptr, 128, 96); // read at an eighth for the check
    plain(40, 30).pngsave((folder / "whole.png").c_str());
    // The damaged bytes are built here from the whole files, which must be on disk by now.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"cut.jpg", cutJpeg(folder / "whole.jpg")},
        {"corrupt.jpg", corruptJpeg(folder / "whole.jpg")},
        {"crc.png", badCrcPng(folder / "whole.png")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Placed outside Pictures and given by name: a named file that is damaged is an error,
        // where one met in a folder is skipped.
        const std::string damaged = dir.file(c.name);
        test::writeFile(damaged, c.bytes);
        // Named: refused, one line; kept with --keep-damaged, with a line that says so.
        const ToolRun refused = showpack({"create", "-o", show, damaged});
        EXPECT_EQ(refused.status, ShowpackBadInput);
        EXPECT_NE(refused.err.find(std::string(c.name) + ": damaged picture"), std::string::npos)
            << refused.err;
        EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
        EXPECT_FALSE(fs::exists(show));
        const ToolRun kept = showpack({"create", "-o", show, "--keep-damaged", damaged});
        EXPECT_EQ(kept.status, 0) << kept.err;
        EXPECT_NE(kept.err.find(std::string(c.name) + ": damaged, kept"), std::string::npos)
            << kept.err;
        // --quiet: only errors.
        const ToolRun quiet = showpack({"create", "-o", show, "--keep-damaged", "--quiet", damaged});
        EXPECT_EQ(quiet.status, 0);
        EXPECT_EQ(quiet.err, "");
        fs::remove(damaged);
        // Without this the next case would find a show left from this one where it expects none.
        fs::remove(show);
    }
}

TEST_F(ShowpackFolder, LargePicturesAreShrunkToFitUltraHdUnlessAskedOtherwise) {
    const std::string wide = dir.file("wide.png");
    // The width is what limits: 4000 x 50 goes into 3840 x 2160 at 0.96 and into 1000 x 1000 at a
    // quarter.
    plain(4000, 50, 1).pngsave(wide.c_str());
    for (const auto& [options, width] :
         {std::pair{std::vector<std::string>{}, 3840}, std::pair{std::vector<std::string>{"--max-size", "none"}, 4000},
          std::pair{std::vector<std::string>{"--max-size", "1000x1000"}, 1000}}) {
        std::vector<std::string> args = {"create", "-o", show};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(wide);
        ASSERT_EQ(showpack(args).status, 0);
        // Decoding picture 0 back to a PNG gives the size that was stored in the show.
        const ToolRun listed = showpack({"decode", show, "0", "-o", dir.file("out.png")});
        ASSERT_EQ(listed.status, 0) << listed.err;
        EXPECT_EQ(VImage::new_from_file(dir.file("out.png").c_str()).width(), width);
    }
}

TEST_F(ShowpackFolder, AFileLargerThanAShowIsRefusedByItsSize) {
    // Sparse: the size is there without the bytes; a reading of it would take minutes.
    const std::string huge = dir.file("huge.jpg");
    {
        // The comma operator writes small.jpg first and then hands its path to readFile. The file
        // stays in the folder, where the second run needs it as its one usable picture.
        const std::vector<std::uint8_t> jpeg = test::readFile(
            (photo(folder / "small.jpg"), (folder / "small.jpg").string()));
        test::writeFile(huge, jpeg);
    }
    // 10 GiB, or 10737418240 bytes. The start is still a good JPEG, so the size is what gets it
    // refused.
    fs::resize_file(huge, 10ull << 30);
    const ToolRun named = showpack({"create", "-o", show, huge});
    EXPECT_EQ(named.status, ShowpackBadInput);
    EXPECT_NE(named.err.find("huge.jpg: larger than a show holds"), std::string::npos)
        << named.err;
    // A rename within the temporary directory copies none of those bytes. Given by name the file
    // was an error; found in a folder it is a skip, and the show is still made.
    fs::rename(huge, folder / "huge.jpg");
    const ToolRun found = showpack({"create", "-o", show, folder.string()});
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_NE(found.err.find("huge.jpg: skipped: larger than a show holds"), std::string::npos)
        << found.err;
}

// A 2 x 1 RGB TIFF written by hand, with a DateTime tag when `taken` is given.
void tiff(const fs::path& path, const char* taken) {
    std::vector<std::uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
    // Low byte first, to match the "II" at the start; put32 writes its low half first for the same
    // reason.
    const auto put16 = [&](std::uint32_t v) { b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); };
    const auto put32 = [&](std::uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
    struct Tag {
        std::uint16_t tag, type;
        std::uint32_t count, value;
    };
    // Fixed before the tags are listed, so it must equal their number. With a date, `after` is 8 +
    // 2 + 120 + 4 = 134: the bits lie at 134, the date at 140 and the pixels at 160.
    const std::uint32_t entries = taken != nullptr ? 10 : 9;
    const std::uint32_t after = 8 + 2 + 12 * entries + 4; // bits, then the date, then the pixels
    std::vector<Tag> tags = {{256, 3, 1, 2},     {257, 3, 1, 1},          {258, 3, 3, after},
                             {259, 3, 1, 1},     {262, 3, 1, 2},          {273, 4, 1, after + 6 + 20},
                             {277, 3, 1, 3},     {278, 3, 1, 1},          {279, 4, 1, 6}};
    // TIFF wants its tags in ascending order, and 306 is above the last one, 279. The count of 20
    // is 19 characters and a closing zero.
    if (taken != nullptr)
        tags.push_back({306, 2, 20, after + 6});
    put16(entries);
    for (const Tag& t : tags) {
        put16(t.tag), put16(t.type), put32(t.count);
        // A single 16-bit value sits in the first half of the 4-byte field. Three of them, as for
        // tag 258, do not fit, so the field holds their offset instead.
        if (t.type == 3 && t.count == 1)
            put16(t.value), put16(0);
        else
            put32(t.value);
    }
    put32(0);
    put16(8), put16(8), put16(8);
    const std::string date = taken != nullptr ? taken : "";
    b.insert(b.end(), date.begin(), date.end());
    // Adds the closing zero after a 19-character date, or 20 zeros without one, so the pixels
    // begin 26 bytes past `after` in both cases.
    b.resize(after + 6 + 20, 0);
    b.insert(b.end(), {200, 10, 10, 10, 200, 10});
    test::writeFile(path.string(), b);
}

// 0.tif has no date and comes last, though its name sorts first.
TEST_F(ShowpackFolder, ATiffsCaptureDateOrdersItToo) {
    photo(folder / "a.jpg", "2021:07:04 10:00:00");
    tiff(folder / "b.tif", "2019:08:01 09:00:00");
    tiff(folder / "0.tif", nullptr);
    const ToolRun run = showpack({"create", "-o", show, "--verbose", folder.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(storedOrder(show, run.err, {"a.jpg", "b.tif", "0.tif"}),
              (std::vector<std::string>{"b.tif", "a.jpg", "0.tif"}))
        << run.err;
}

// A 1 x 1 GIF written by hand, with an XMP packet as photo editors write it when one is given.
void gif(const fs::path& path, const std::string& xmp) {
    std::vector<std::uint8_t> b = {'G',  'I', 'F', '8', '9', 'a', 1,   0,   1,  0,
                                   0x80, 0,   0,   0,   0,   0,   255, 255, 255};
    if (!xmp.empty()) {
        const std::string id = "XMP DataXMP";
        // The identifier is 11 bytes long, as the block says. The packet follows it raw, not cut
        // into sub-blocks with lengths.
        b.insert(b.end(), {0x21, 0xFF, 11});
        b.insert(b.end(), id.begin(), id.end());
        b.insert(b.end(), xmp.begin(), xmp.end());
        // The closing run: read as sub-blocks from any byte of the packet, it ends the extension.
        b.push_back(1);
        // A length met in this run leads to the final zero. Counting the 1 as position 0, the byte
        // 200 is at 56, and the next length is read 201 further on, at 257, the last byte.
        for (int v = 255; v >= 0; --v)
            b.push_back(std::uint8_t(v));
        b.push_back(0);
    }
    b.insert(b.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, 0x3B});
    test::writeFile(path.string(), b);
}

TEST_F(ShowpackFolder, AGifsXmpCaptureDateOrdersItToo) {
    const std::string packet = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta>";
    photo(folder / "a.jpg", "2021:07:04 10:00:00");
    // An attribute, an element, a date to the minute; a packet without a date; none at all.
    gif(folder / "b.gif", packet + "<rdf:Description xmp:CreateDate=\"2019-08-01T09:00:00+02:00\"/>"
                                   "</x:xmpmeta><?xpacket end='w'?>");
    gif(folder / "c.gif", packet +
                              "<exif:DateTimeOriginal>2021-07-04T11:30:05</exif:DateTimeOriginal>"
                              "</x:xmpmeta><?xpacket end='w'?>");
    gif(folder / "d.gif", packet + "<rdf:Description photoshop:DateCreated='2020-01-02T03:04'/>"
                                   "</x:xmpmeta><?xpacket end='w'?>");
    gif(folder / "0.gif", packet + "<dc:title>tree</dc:title></x:xmpmeta><?xpacket end='w'?>");
    gif(folder / "1.gif", "");
    const ToolRun run = showpack({"create", "-o", show, "--verbose", folder.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    // a.jpg and c.gif share a day, so the time decides. Compared as plain text c.gif would come
    // first, because '-' sorts before the ':' of the EXIF date. The two without a date follow in
    // name order.
    EXPECT_EQ(storedOrder(show, run.err, {"a.jpg", "b.gif", "c.gif", "d.gif", "0.gif", "1.gif"}),
              (std::vector<std::string>{"b.gif", "d.gif", "a.jpg", "c.gif", "0.gif", "1.gif"}))
        << run.err;
}

// Calls the scan directly, with no show written. It does not use the fixture, so it must start the
// imaging library itself.
TEST(FolderImport, TheScanIsALibraryCallWithPicturesSoundsAndReasons) {
    pack::startImaging("showpack_tests");
    test::TempDir dir;
    photo(dir.path() / "one.jpg");
    tone(dir.path() / "one.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    test::writeFile(dir.file("list.txt"), {'1', '\n'});
    // Beside a picture's own sound, a stray one is no soundtrack.
    tone(dir.path() / "music.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    std::string error;
    const std::optional<pack::FolderContents> contents =
        pack::scanFolder(dir.path().string(), {}, error);
    ASSERT_TRUE(contents) << error;
    // The sizes are ASSERTs because the lines after them index the lists.
    ASSERT_EQ(contents->pictures.size(), 1u);
    EXPECT_EQ(contents->pictures[0].sound, dir.file("one.ogg"));
    ASSERT_EQ(contents->skipped.size(), 2u);
    EXPECT_EQ(contents->skipped[0].path, dir.file("list.txt"));
    EXPECT_EQ(contents->skipped[0].reason, "not a picture or a sound");
    EXPECT_EQ(contents->skipped[1].path, dir.file("music.flac"));
    EXPECT_EQ(contents->skipped[1].reason, "a sound that matches no picture's name");
    EXPECT_FALSE(contents->soundtrack);
    // A folder that cannot be read gives no value, and `error` says why.
    EXPECT_FALSE(pack::scanFolder(dir.file("missing"), {}, error));
    EXPECT_NE(error.find("missing: cannot read the folder"), std::string::npos) << error;
}

} // namespace
} // namespace showsaver
