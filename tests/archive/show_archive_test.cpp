/*
 * Checks how a show is found at the tail of a program file and read back, both from files the
 * writer produced and from byte images laid out by hand. A typical test writes a file into a
 * temporary directory, opens it through the fixture's archive and calls readTables before asking
 * for entries. Opening alone already gives the trailer, the preset block and the picture count.
 * Offsets in the hand-made files are counted back from the end, because the count and the tables
 * are found from there. The signed variants put a certificate table behind the show, which moves
 * that end.
 */
#include "archive/entry_extents.h"
#include "archive/show_archive.h"
#include "common/byte_order.h"
#include "picture/picture.h"
#include "platform/headless/headless.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>

namespace showsaver {
namespace {

using test::TempDir;

// A program file laid out by hand, for shows that showpack would never write.
struct RawFile {
    // The bytes start at zero, so whatever a test leaves unset reads as 0: flags off, no sound, no
    // preset offset.
    explicit RawFile(std::size_t size) : bytes(size, 0) {}
    std::size_t size() const { return bytes.size(); }
    // The caller keeps at + 4 within the file. Offsets counted back from size() would wrap round
    // in a file shorter than the tail, so the very short files below are built without the
    // setters.
    void put32(std::size_t at, std::uint32_t v) { writeLe32(bytes.data() + at, v); }
    // The count sits 1292 bytes before the end. The cast keeps the bit pattern, so a count of -5
    // is stored as 0xFFFFFFFB and is read back as negative.
    void setCount(std::int32_t n) { put32(size() - 1292, static_cast<std::uint32_t>(n)); }
    // The trailer is the last 656 bytes, and `field` is a byte offset from its start: in a
    // 4096-byte file, field 4 is written at 3440 + 4 = 3444.
    void setTrailer32(std::size_t field, std::uint32_t v) { put32(size() - 656 + field, v); }
    // The count and both tables, one picture entry and one sound entry per picture.
    void setTables(const std::vector<std::uint32_t>& pictures,
                   const std::vector<std::uint32_t>& sounds) {
        // The picture list sets the length of both tables, so `sounds` needs at least as many
        // values. The picture table ends at the count and the sound table lies directly below it:
        // with three pictures in 16384 bytes, pictures start at 15080 and sounds at 15068. Values
        // go in with their flag bits unmasked.
        const std::size_t n = pictures.size();
        setCount(static_cast<std::int32_t>(n));
        for (std::size_t i = 0; i < n; ++i) {
            put32(size() - 1292 - 4 * n + 4 * i, pictures[i]);
            put32(size() - 1292 - 8 * n + 4 * i, sounds[i]);
        }
    }

    std::vector<std::uint8_t> bytes;
};

class ShowArchiveTest : public ::testing::Test {
  protected:
    void SetUp() override { headless::reset(); }

    // Writes the image over the fixture's one path and opens it, without reading the tables; the
    // returned archive lets a test chain readTables when it wants them. Repeated calls reuse the
    // same archive object, so they also test that opening replaces the earlier state.
    ShowArchive& openRaw(const RawFile& raw) {
        test::writeFile(path, raw.bytes);
        archive.open(path);
        return archive;
    }

    // The order of these members matters: `path` is initialised from `dir`, and `archive`,
    // declared last, is destroyed before the directory its file lives in.
    TempDir dir;
    std::string path = dir.file("show.scr");
    ShowArchive archive;
};

TEST_F(ShowArchiveTest, ReadsWhatTheWriterStored) {
    const std::string png = dir.file("a.png"), jpeg = dir.file("b.jpg"), wav = dir.file("s.wav"),
                      midi = dir.file("m.mid"), player = dir.file("player");
    test::writeFile(png, encodePng(test::rgbGradient(3, 2)));
    // Only the start and end markers of a JPEG. That is enough because this test compares stored
    // bytes and kinds and decodes no picture.
    test::writeFile(jpeg, {0xFF, 0xD8, 0xFF, 0xD9});
    test::writeFile(wav, test::tinyWav());
    test::writeFile(midi, test::tinyMidi());
    test::writeFile(player, std::vector<std::uint8_t>(5000, 0x90));

    ShowContents show;
    show.playerPath = player;
    std::strcpy(show.trailer.showName.data(), "Holiday");
    std::strcpy(show.trailer.title.data(), "Holiday pictures");
    std::strcpy(show.trailer.aboutLine3.data(), "third");
    show.trailer.waitForSoundFlag = 1;
    show.trailer.pictureFlags = 1;
    show.preset.delay = 7;
    show.preset.randomize = -3;
    // The four pictures cover a wave sound, no sound, a MIDI sound and a wave file used for the
    // second time, which the shared-offset check below relies on.
    show.pictures = {{png, PictureKind::Png, ShowSound{wav, false}},
                     {jpeg, PictureKind::Jpeg, std::nullopt},
                     {png, PictureKind::Png, ShowSound{midi, true}},
                     {jpeg, PictureKind::Jpeg, ShowSound{wav, false}}};
    test::writeShowFile(path, show);

    // Calling open without a path takes the running program's own file, so the module path has to
    // be set first.
    headless::setModulePath(path);
    archive.open();
    EXPECT_EQ(archive.modulePath(), path);
    EXPECT_EQ(archive.fileSize(), test::readFile(path).size());
    EXPECT_EQ(fieldText(archive.trailer().showName), "Holiday");
    EXPECT_EQ(fieldText(archive.trailer().title), "Holiday pictures");
    EXPECT_EQ(fieldText(archive.trailer().aboutLine1), "");
    EXPECT_EQ(fieldText(archive.trailer().aboutLine3), "third");
    EXPECT_TRUE(archive.trailer().noEnlarge());
    EXPECT_EQ(archive.trailer().waitForSoundFlag, 1u);
    EXPECT_EQ(archive.trailer().presetFlag, 0u);
    EXPECT_EQ(ShowSettings::fromStored(archive.presetBlock()), show.preset);
    ASSERT_EQ(archive.pictureCount(), 4);

    archive.readTables();
    EXPECT_EQ(archive.seekPicture(0), PictureKind::Png);
    // The first picture follows the player directly, so its offset is the player's 5000 bytes.
    EXPECT_EQ(std::ftell(archive.stream()), 5000);
    std::uint8_t head[8];
    ASSERT_EQ(std::fread(head, 1, 8, archive.stream()), 8u);
    // A PNG signature has the letters PNG from its second byte on, so this shows that the stream
    // stands at the start of the picture and not merely near it.
    EXPECT_EQ(head[1], 'P');
    EXPECT_EQ(archive.seekPicture(1), PictureKind::Jpeg);
    ASSERT_EQ(std::fread(head, 1, 2, archive.stream()), 2u);
    EXPECT_EQ(head[0], 0xFF);

    const SoundRef first = archive.locateSound(0);
    EXPECT_TRUE(first.present());
    EXPECT_FALSE(first.midi);
    EXPECT_EQ(first.length, test::tinyWav().size());
    EXPECT_FALSE(archive.locateSound(1).present());
    EXPECT_TRUE(archive.locateSound(2).midi);
    EXPECT_EQ(archive.locateSound(2).length, test::tinyMidi().size());
    // The same sound file is stored once and shared.
    EXPECT_EQ(archive.locateSound(3).offset, first.offset);

    // The reported offset is that of the sound data itself, behind the stored length, so reading
    // `length` bytes from there must give the whole wave file. The explicit seek makes the read
    // independent of where earlier calls left the stream.
    std::vector<std::uint8_t> data(first.length);
    std::fseek(archive.stream(), static_cast<long>(first.offset), SEEK_SET);
    ASSERT_EQ(std::fread(data.data(), 1, data.size(), archive.stream()), data.size());
    EXPECT_EQ(data, test::tinyWav());

    // Closing keeps what was read; a second close is harmless.
    archive.close();
    archive.close();
    EXPECT_EQ(archive.stream(), nullptr);
    EXPECT_EQ(archive.pictureCount(), 4);
    EXPECT_EQ(fieldText(archive.trailer().showName), "Holiday");
    EXPECT_EQ(ShowSettings::fromStored(archive.presetBlock()).delay, 7);
}

TEST_F(ShowArchiveTest, CountAboveTheMaximumIsCappedAndLocatesTablesForIt) {
    RawFile raw(20000);
    // The tables are located with the capped count: 1000 entries of 4 bytes put pictures at 1292 +
    // 4000 = 5292 and sounds at 1292 + 8000 = 9292 bytes from the end. With 1500 they would be
    // looked for at 7292 and 13292, and the entries written here would be missed.
    raw.setCount(1500);
    raw.put32(raw.size() - 5292, 0x80000010); // picture entry 0
    raw.put32(raw.size() - 9292, 0x10000100); // sound entry 0
    raw.put32(0x100, 8);                      // its record: 8 bytes
    openRaw(raw).readTables();
    EXPECT_EQ(archive.storedPictureCount(), 1500);
    EXPECT_EQ(archive.pictureCount(), 1000);
    EXPECT_EQ(archive.pictureEntry(0), 0x80000010u);
    EXPECT_EQ(archive.soundEntry(0), 0x10000100u);
    const SoundRef sound = archive.locateSound(0);
    // The record at 0x100 begins with its 4-byte length, so the data starts at 0x104.
    EXPECT_EQ(sound.offset, 0x104u);
    EXPECT_EQ(sound.length, 8u);
    EXPECT_TRUE(sound.midi);
}

TEST_F(ShowArchiveTest, EntryBitsOutsideTheirMeaningAreIgnored) {
    RawFile raw(16384);
    // In a picture entry only the top bit tells PNG from JPEG, so 0x70001000 is a JPEG at 0x1000.
    // In a sound entry only 0x10000000 marks MIDI, so 0xE0002000 is a wave at 0x2000 in spite of
    // its three higher bits.
    raw.setTables({0x80001000, 0x70001000, 0}, {0x10002000, 0x00002000, 0xE0002000});
    raw.put32(0x2000, 16);
    openRaw(raw).readTables();

    EXPECT_EQ(archive.seekPicture(0), PictureKind::Png);
    EXPECT_EQ(std::ftell(archive.stream()), 4096);
    EXPECT_EQ(archive.seekPicture(1), PictureKind::Jpeg);
    EXPECT_EQ(std::ftell(archive.stream()), 4096);
    // The records share offset 0x2000 = 8192; adding the 4 length bytes gives 8196. The MIDI flag
    // is the only thing that differs.
    const SoundRef expected[] = {{8196, 16, true}, {8196, 16, false}, {8196, 16, false}};
    for (int i = 0; i < 3; ++i) {
        const SoundRef s = archive.locateSound(i);
        EXPECT_EQ(s.offset, expected[i].offset) << i;
        EXPECT_EQ(s.length, expected[i].length) << i;
        EXPECT_EQ(s.midi, expected[i].midi) << i;
    }
}

// Each entry ends where the next thing in the file begins: another entry, a sound record, the
// preset block or the tables; entries that share an offset share their end.
TEST_F(ShowArchiveTest, EntriesEndWhereTheNextThingInTheFileBegins) {
    RawFile raw(16384);
    // The things in the file are deliberately out of order: pictures at 0x400 (twice) and 0x1400,
    // sounds at 0x800 and 0x2400, and the preset block at 0x2000. The zero sound entry means no
    // sound and must not count as a boundary.
    raw.setTables({0x80000400, 0x1400, 0x400}, {0x10000800, 0, 0x2400});
    raw.setTrailer32(4, 0x2000); // the preset block
    openRaw(raw).readTables();
    ASSERT_TRUE(archive.holdsShow());
    // Three pictures take 3 × 8 = 24 bytes in the two tables, which places the tables' start at
    // 16384 - 1316 = 15068.
    const std::uint64_t tablesStart = raw.size() - 1292 - 24;

    const std::optional<EntryExtents> extents = entryExtents(archive, raw.size());
    ASSERT_TRUE(extents);
    EXPECT_EQ(extents->tablesStart, tablesStart);
    EXPECT_EQ(extents->playerLength(), 0x400u);
    // The last three pairs are no entries: 0x600 lies inside the first picture and ends with it at
    // 0x800, while an offset at or beyond the tables gives the tables' start.
    const std::pair<std::uint64_t, std::uint64_t> ends[] = {{0x400, 0x800},
                                                            {0x800, 0x1400},
                                                            {0x1400, 0x2000},
                                                            {0x2000, 0x2400},
                                                            {0x2400, tablesStart},
                                                            {0x600, 0x800},
                                                            {tablesStart, tablesStart},
                                                            {0x0FFFFFFF, tablesStart}};
    for (const auto& [offset, end] : ends)
        EXPECT_EQ(extents->endOf(offset), end) << offset;

    // A file taken to be shorter than its tables has no extents; one just long enough has all
    // its entries at the start of the tables.
    const std::uint64_t tail = 1292 + 24;
    // The length is passed separately from the archive, so the same entries can be measured
    // against a shorter file. At tail - 1 the tables' start would be -1; at tail it is 0, and ends
    // are held to it even for an entry at 0x400.
    EXPECT_FALSE(entryExtents(archive, tail - 1));
    const std::optional<EntryExtents> tight = entryExtents(archive, tail);
    ASSERT_TRUE(tight);
    EXPECT_EQ(tight->tablesStart, 0u);
    EXPECT_EQ(tight->endOf(0x400), 0u);
}

TEST_F(ShowArchiveTest, SoundRecordsThatDoNotFitGiveNoSound) {
    const std::uint32_t size = 8192;
    struct Case {
        const char* what;
        std::uint32_t entry;
        std::uint32_t length; // stored at the entry's offset when it is inside the file
    };
    // A record fits when offset + 4 + length is at most the file size. Leaving out the 4 bytes
    // would wrongly accept the fifth case, and the sixth runs over by two bytes. In the last,
    // 0x104 + 0xFFFFFFF0 is 0xF4 in 32 bits, so a wrapped sum would look small enough.
    const Case cases[] = {
        {"entry 0", 0, 0},
        {"offset at the file size", size, 0},
        {"offset beyond the file", 0x0FFFFFFF, 0},
        {"empty record", 0x100, 0},
        {"offset + length at the file size", 0x100, size - 0x100},
        {"data reaching past the end", 0x100, size - 0x100 - 2},
        {"length that would wrap", 0x100, 0xFFFFFFF0},
    };
    for (const Case& c : cases) {
        RawFile raw(size);
        raw.setCount(1);
        // With one picture the sound table is a single word, 8 bytes below the count; the picture
        // entry between them stays 0.
        raw.put32(raw.size() - 1292 - 8, c.entry);
        // Entries at or beyond the file's end have no room for a length word, and writing one
        // would run past the vector.
        if (c.entry != 0 && c.entry + 4 <= size)
            raw.put32(c.entry, c.length);
        openRaw(raw).readTables();
        EXPECT_FALSE(archive.locateSound(0).present()) << c.what;
    }
    // The largest record that still fits ends exactly at the end of the file.
    RawFile raw(size);
    // This pins the upper limit: 0x104 + (8192 - 0x104) is 8192, exactly the size. The data runs
    // over the tables and the trailer, which does not make the sound absent.
    raw.setCount(1);
    raw.put32(raw.size() - 1292 - 8, 0x100);
    raw.put32(0x100, size - 0x100 - 4);
    openRaw(raw).readTables();
    EXPECT_EQ(archive.locateSound(0).length, size - 0x100 - 4);
}

TEST_F(ShowArchiveTest, PresetBlockIsReadWhateverThePresetFlag) {
    RawFile raw(4096);
    raw.setCount(1);
    raw.setTrailer32(0x004, 0x40); // settingsOffset
    // Eighteen words counting up from 100 tell the fields apart by value: the first is the delay,
    // 100, and the last is randomize, 100 + 17 = 117.
    for (std::uint32_t i = 0; i < 18; ++i)
        raw.put32(0x40 + 4 * i, 100 + i);
    openRaw(raw);
    EXPECT_EQ(archive.trailer().presetFlag, 0u);
    EXPECT_EQ(ShowSettings::fromStored(archive.presetBlock()).delay, 100);
    EXPECT_EQ(ShowSettings::fromStored(archive.presetBlock()).randomize, 117);
}

// Files that hold no show: each must give an empty trailer and preset block and no pictures, and
// leave every later call harmless.
TEST_F(ShowArchiveTest, FilesWhoseTablesDoNotHoldTogetherHoldNoShow) {
    struct Case {
        const char* what;
        RawFile raw;
    };
    // A file that would be a show of two pictures with sounds, but for what each case breaks.
    const auto almostAShow = [](auto&& breakIt) {
        // In 6000 bytes with two pictures the sound table starts at 4692 and the picture table at
        // 4700. The first picture has no sound entry, so a case can put a bad one there without
        // disturbing the second.
        RawFile raw(6000);
        raw.setCount(2);
        const std::size_t sounds = raw.size() - 1292 - 16, pictures = sounds + 8;
        raw.put32(pictures, PngEntryBit | 0x100);
        raw.put32(pictures + 4, 0x200);
        raw.put32(sounds + 4, MidiEntryBit | 0x300);
        raw.setTrailer32(0x004, 0x400);
        raw.setTrailer32(0x024, 1);
        std::memcpy(raw.bytes.data() + raw.size() - 656 + 0x100, "about", 5);
        for (std::uint32_t i = 0; i < 18; ++i)
            raw.put32(0x400 + 4 * i, 50 + i);
        // The change comes last so that it overrides the valid values. It gets the table positions
        // for the original count of two, even if it then changes the count.
        breakIt(raw, pictures, sounds);
        return raw;
    };
    const std::uint32_t tablesStart = 6000 - 1292 - 16;
    std::vector<Case> cases;
    cases.push_back({"empty file", RawFile(0)});
    cases.push_back({"shorter than the trailer", RawFile(100)});
    cases.push_back({"shorter than the fixed blocks", RawFile(1291)});
    cases.push_back({"count 0", almostAShow([](RawFile& r, auto, auto) { r.setCount(0); })});
    cases.push_back(
        {"negative count", almostAShow([](RawFile& r, auto, auto) { r.setCount(-5); })});
    // 700 pictures need 700 × 8 + 1292 = 6892 bytes, more than the 6000 there are. The count is
    // below the maximum of 1000, so capping does not help here.
    cases.push_back({"tables before the file's start",
                     almostAShow([](RawFile& r, auto, auto) { r.setCount(700); })});
    cases.push_back({"a picture in the tables", almostAShow([&](RawFile& r, auto pictures, auto) {
                         r.put32(pictures + 4, tablesStart);
                     })});
    cases.push_back({"a picture past the end", almostAShow([](RawFile& r, auto pictures, auto) {
                         r.put32(pictures, PngEntryBit | OffsetMask);
                     })});
    cases.push_back(
        {"a sound record in the tables",
         almostAShow([&](RawFile& r, auto, auto sounds) { r.put32(sounds, tablesStart + 4); })});
    // The block's 18 words take 72 bytes, so one that starts at tablesStart - 71 ends a single
    // byte inside the tables.
    cases.push_back(
        {"a preset block reaching into the tables",
         almostAShow([&](RawFile& r, auto, auto) { r.setTrailer32(0x004, tablesStart - 71); })});
    {
        RawFile raw(3000);
        // This pattern puts the bytes 0B 8E 11 94 where the count is read, which makes a negative
        // number.
        for (std::size_t i = 0; i < raw.size(); ++i)
            raw.bytes[i] = static_cast<std::uint8_t>(i * 131 + 7);
        cases.push_back({"garbage", raw});
    }
    {
        // Four text characters read as a count give a huge positive number, which is capped at
        // 1000. The 30000 bytes leave room for tables of that size, so neither the count nor the
        // file's length rules the text out; its entries must.
        RawFile raw(30000);
        const char line[] = "1. 12345 words of plain text, as a text file holds them.\n";
        for (std::size_t i = 0; i < raw.size(); ++i)
            raw.bytes[i] = static_cast<std::uint8_t>(line[i % (sizeof line - 1)]);
        cases.push_back({"text", raw});
    }
    for (Case& c : cases) {
        openRaw(c.raw);
        EXPECT_FALSE(archive.holdsShow()) << c.what;
        EXPECT_EQ(archive.pictureCount(), 0) << c.what;
        EXPECT_EQ(archive.trailer().toStored(), ShowTrailer{}.toStored()) << c.what;
        EXPECT_EQ(archive.presetBlock(), (std::array<std::uint8_t, PresetBlockSize>{})) << c.what;
        // A caller may go on as if a show were there. The index 999 is within the maximum but
        // beyond this file's pictures, and -1 lies below the range; the seeks only have to return.
        archive.readTables();
        EXPECT_EQ(archive.pictureEntry(0), 0u) << c.what;
        EXPECT_FALSE(archive.locateSound(0).present()) << c.what;
        archive.seekPicture(0);
        archive.seekPicture(999);
        archive.seekPicture(-1);
        archive.close();
    }
    // The file all cases start from holds a show.
    openRaw(almostAShow([](RawFile&, auto, auto) {}));
    EXPECT_TRUE(archive.holdsShow());
    EXPECT_EQ(archive.pictureCount(), 2);
    EXPECT_EQ(archive.trailer().presetFlag, 1u);
    EXPECT_EQ(fieldText(archive.trailer().aboutLine1), "about");
    EXPECT_EQ(ShowSettings::fromStored(archive.presetBlock()).delay, 50);
    EXPECT_EQ(archive.pictureEntry(0), PngEntryBit | 0x100);
}

// A show cut short, as a download that stopped halfway leaves it: its end is picture data.
TEST_F(ShowArchiveTest, HalfAShowHoldsNoShow) {
    const std::string player = dir.file("player"), jpeg = dir.file("b.jpg");
    test::writeFile(player, std::vector<std::uint8_t>(5000, 0x90));
    std::vector<std::uint8_t> noise(60000);
    // A fixed start value gives the same noise in every run, so whether a cut end happens to look
    // like a show does not depend on chance.
    std::uint32_t state = 1;
    for (auto& b : noise)
        b = static_cast<std::uint8_t>((state = state * 214013 + 2531011) >> 16);
    test::writeFile(jpeg, noise);
    ShowContents show;
    show.playerPath = player;
    std::strcpy(show.trailer.showName.data(), "Half");
    show.pictures = {{jpeg, PictureKind::Jpeg, std::nullopt},
                     {jpeg, PictureKind::Jpeg, std::nullopt}};
    test::writeShowFile(path, show);
    std::vector<std::uint8_t> file = test::readFile(path);
    archive.open(path);
    ASSERT_TRUE(archive.holdsShow());
    // The cuts leave, in turn, only the player, an end inside the first picture twice, a tail
    // shifted by one byte, and a file that stops just before the count.
    for (const std::size_t cut : {std::size_t(5000), std::size_t(30000), file.size() / 2,
                                  file.size() - 1, file.size() - 1292}) {
        test::writeFile(path, std::vector<std::uint8_t>(file.begin(), file.begin() + cut));
        archive.open(path);
        EXPECT_FALSE(archive.holdsShow()) << cut;
        EXPECT_EQ(fieldText(archive.trailer().showName), "") << cut;
    }
}

TEST_F(ShowArchiveTest, AFileThatCannotBeOpenedIsHarmless) {
    headless::setModulePath(dir.file("missing.scr"));
    archive.open();
    EXPECT_EQ(archive.stream(), nullptr);
    EXPECT_EQ(archive.pictureCount(), 0);
    EXPECT_EQ(archive.fileSize(), 0u);
    archive.readTables();
    // With no file there is no entry to tell the kind, and a zero entry lacks the PNG bit, so the
    // answer is JPEG.
    EXPECT_EQ(archive.seekPicture(0), PictureKind::Jpeg);
    EXPECT_FALSE(archive.locateSound(0).present());
    archive.close();
    EXPECT_EQ(fieldText(archive.trailer().showName), "");
}

TEST_F(ShowArchiveTest, ReopeningForgetsThePreviousShow) {
    RawFile raw(4000);
    raw.setCount(2);
    raw.put32(raw.size() - 1292 - 8, 0x80000004);
    openRaw(raw).readTables();
    EXPECT_EQ(archive.pictureEntry(0), 0x80000004u);
    // Ten bytes cannot hold a tail. readTables is not called again, so the zero entry below shows
    // that opening itself clears the tables of the earlier show.
    openRaw(RawFile(10));
    EXPECT_EQ(archive.pictureCount(), 0);
    EXPECT_EQ(archive.pictureEntry(0), 0u);
}

// --- Signed program files ---

// The headers of a program file as far as the reader looks: the DOS header pointing at the PE
// header at 0x80, the COFF header, and an optional header (PE32 or PE32+) whose data directories
// are zero until a table is named in the security directory (entry 4).
struct PeImage {
    bool pe32Plus = false;
    std::uint32_t directoryCount = 16;
    std::uint16_t optionalHeaderSize = 0; // 0: as large as the format's header with 16 entries
    char mz[2] = {'M', 'Z'};

    // The optional header follows the 4-byte signature and the 20-byte COFF header, at 0x98.
    std::uint32_t optionalAt() const { return 0x80 + 4 + 20; }
    // The directories start 96 bytes into a PE32 optional header and 112 into a PE32+ one. Entry 4
    // is 4 × 8 = 32 bytes further on, which gives file offsets 0x118 and 0x128.
    std::uint32_t securityEntryAt() const { return optionalAt() + (pe32Plus ? 112 : 96) + 32; }

    std::vector<std::uint8_t> bytes(std::size_t size = 2048) const {
        RawFile raw(size);
        raw.bytes[0] = static_cast<std::uint8_t>(mz[0]);
        raw.bytes[1] = static_cast<std::uint8_t>(mz[1]);
        raw.put32(0x3C, 0x80);
        std::memcpy(raw.bytes.data() + 0x80, "PE\0\0", 4);
        // Both sizes are the fixed fields plus 16 directories of 8 bytes: 96 + 128 = 224 and 112 +
        // 128 = 240.
        const std::uint16_t fullSize = pe32Plus ? 240 : 224;
        const std::uint16_t optionalSize = optionalHeaderSize ? optionalHeaderSize : fullSize;
        raw.bytes[0x80 + 4 + 16] = static_cast<std::uint8_t>(optionalSize);
        raw.bytes[0x80 + 4 + 17] = static_cast<std::uint8_t>(optionalSize >> 8);
        // The two bytes form the magic number, 0x10B for PE32 and 0x20B for PE32+; it decides
        // where the directory count and the directories are looked for.
        raw.bytes[optionalAt()] = 0x0B;
        raw.bytes[optionalAt() + 1] = pe32Plus ? 0x02 : 0x01;
        raw.put32(optionalAt() + (pe32Plus ? 108 : 92), directoryCount);
        return raw.bytes;
    }
};

// Appends a certificate table of `tableSize` bytes and names it in the security directory
// (at `tableAt`, the file's old end unless given).
void sign(std::vector<std::uint8_t>& file, const PeImage& image, std::uint32_t tableSize,
          std::optional<std::uint32_t> tableAt = std::nullopt) {
    // The old end is taken before the file grows, since it is both the default table position and
    // the base of the new size. The security directory holds a file offset, unlike the other
    // directories, so the end can be stored as it is.
    const auto end = static_cast<std::uint32_t>(file.size());
    writeLe32(file.data() + image.securityEntryAt(), tableAt.value_or(end));
    writeLe32(file.data() + image.securityEntryAt() + 4, tableSize);
    file.resize(end + tableSize, 0x5A);
}

class SignedShowTest : public ShowArchiveTest {
  protected:
    // A show of two pictures, the second with a sound, on a player made of `image`.
    std::vector<std::uint8_t> packOn(const PeImage& image) {
        const std::string player = dir.file("player.exe"), png = dir.file("a.png"),
                          wav = dir.file("s.wav");
        test::writeFile(player, image.bytes());
        test::writeFile(png, encodePng(test::rgbGradient(2, 2)));
        test::writeFile(wav, test::tinyWav());
        ShowContents show;
        show.playerPath = player;
        std::strcpy(show.trailer.showName.data(), "Signed");
        show.preset.delay = 9;
        show.pictures = {{png, PictureKind::Png, std::nullopt},
                         {png, PictureKind::Png, ShowSound{wav, false}}};
        test::writeShowFile(path, show);
        return test::readFile(path);
    }

    void expectTheShow(std::uint32_t showLength) {
        EXPECT_EQ(archive.fileSize(), showLength);
        EXPECT_EQ(fieldText(archive.trailer().showName), "Signed");
        EXPECT_EQ(ShowSettings::fromStored(archive.presetBlock()).delay, 9);
        ASSERT_EQ(archive.pictureCount(), 2);
        archive.readTables();
        // The image's default size is 2048 bytes, so the first picture starts there. The
        // certificate table is added behind the show and leaves this offset alone.
        EXPECT_EQ(archive.pictureEntry(0), PngEntryBit | 2048u);
        const SoundRef sound = archive.locateSound(1);
        EXPECT_TRUE(sound.present());
        EXPECT_EQ(sound.length, test::tinyWav().size());
    }
};

TEST_F(SignedShowTest, TheShowEndsWhereTheCertificateTableStarts) {
    for (const bool pe32Plus : {false, true}) {
        SCOPED_TRACE(pe32Plus ? "PE32+" : "PE32");
        PeImage image;
        image.pe32Plus = pe32Plus;
        std::vector<std::uint8_t> file = packOn(image);
        const auto showLength = static_cast<std::uint32_t>(file.size());
        archive.open(path); // the unsigned file first, as a reference
        expectTheShow(showLength);

        // The 1736 bytes exceed the 1292 of the fixed tail, so a reader that counted from the
        // file's end would meet nothing but filler.
        sign(file, image, 1736);
        test::writeFile(path, file);
        archive.open(path);
        expectTheShow(showLength);
    }
}

// Directories that do not name a table ending the file leave the file's end as the show's end;
// here that end holds the table's bytes, so no show is found.
TEST_F(SignedShowTest, OnlyATableThatEndsTheFileMovesTheShowsEnd) {
    struct Case {
        const char* what;
        PeImage image;
        std::uint32_t tableSize;
        std::int64_t tableAtShift = 0; // from the show's end
        std::uint32_t extraAfter = 0;  // bytes behind the table
    };
    PeImage notMz, fewDirectories, shortOptionalHeader;
    notMz.mz[0] = 'N';
    fewDirectories.directoryCount = 4;
    // 96 + 32 = 128 bytes cover directories 0 to 3 and stop exactly where the security directory
    // begins, although the directory count still says 16.
    shortOptionalHeader.optionalHeaderSize = 96 + 32;
    const std::vector<Case> cases = {
        {"bytes behind the table", PeImage{}, 2000, 0, 8},
        {"a table said to start later", PeImage{}, 2000, 8},
        {"a table said to be empty", PeImage{}, 0},
        {"not an MZ file", notMz, 2000},
        {"no security directory among four", fewDirectories, 2000},
        {"an optional header that ends before the security directory", shortOptionalHeader, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> file = packOn(c.image);
        const auto end = static_cast<std::uint32_t>(file.size());
        sign(file, c.image, c.tableSize, static_cast<std::uint32_t>(end + c.tableAtShift));
        // The file gets at least 2000 bytes of filler even where the table is said to be empty, so
        // its last 1292 bytes never belong to the show. Extra bytes go behind that.
        file.resize(std::max<std::size_t>(file.size(), end + 2000) + c.extraAfter, 0x5A);
        test::writeFile(path, file);
        archive.open(path);
        EXPECT_EQ(archive.fileSize(), file.size());
        EXPECT_EQ(archive.pictureCount(), 0);
    }
}

TEST_F(ShowArchiveTest, WrittenShowsAreAMultipleOfEightBytesLong) {
    const std::string png = dir.file("a.png");
    test::writeFile(png, encodePng(test::rgbGradient(2, 2)));
    // Player sizes 0 to 7 run through the possible remainders by eight; size 0 means a show
    // without a player. The picture count varies from one to three as well, for example three for
    // a size of 5.
    for (std::size_t playerSize = 0; playerSize < 8; ++playerSize) {
        SCOPED_TRACE(playerSize);
        ShowContents show;
        if (playerSize > 0) {
            show.playerPath = dir.file("player");
            test::writeFile(show.playerPath, std::vector<std::uint8_t>(playerSize, 0x90));
        }
        for (std::size_t n = 0; n <= playerSize % 3; ++n)
            show.pictures.push_back({png, PictureKind::Png, std::nullopt});
        test::writeShowFile(path, show);
        const auto file = test::readFile(path);
        EXPECT_EQ(file.size() % 8, 0u);
        archive.open(path);
        ASSERT_EQ(archive.pictureCount(), static_cast<std::int32_t>(show.pictures.size()));
        archive.readTables();
        EXPECT_EQ(archive.pictureEntry(0), PngEntryBit | playerSize);
        // The preset block follows the pictures with no gap, and the first picture follows the
        // player, so the padding up to a multiple of eight has to lie further back.
        EXPECT_EQ(archive.trailer().settingsOffset,
                  playerSize + show.pictures.size() * std::filesystem::file_size(png));
    }
}

TEST(ShowTrailer, NameWithoutNulEndsAtTheFieldEnd) {
    TextField field;
    // All 100 characters are used and no terminator remains, so the text must stop at the field's
    // length instead of running into the memory behind it.
    field.fill('x');
    EXPECT_EQ(fieldText(field), std::string(100, 'x'));
}

} // namespace
} // namespace showsaver
