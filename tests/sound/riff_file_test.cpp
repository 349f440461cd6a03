/*
 * Checks RiffFile, which walks the nested chunks of a RIFF file on disk. The tests build bytes
 * with putChunk and the byte builders, and the RiffFileTest fixture writes them to a temporary
 * file and opens it. They then descend into a RIFF chunk and look for sub-chunks inside it.
 * Searches go on from the current file position, so the order of seek, descend, read and ascend
 * matters.
 */
#include "sound/riff_file.h"

#include "support/byte_builders.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace showsaver {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The size field leaves out the pad byte, so three bytes of data give a size of 3 but take up 8 +
// 3 + 1 = 12 bytes.
void putChunk(Bytes& v, const char* id, const Bytes& data) {
    test::putTag(v, id);
    test::put32(v, static_cast<std::uint32_t>(data.size()));
    v.insert(v.end(), data.begin(), data.end());
    if (data.size() % 2)
        v.push_back(0xEE); // pad byte
}

class RiffFileTest : public ::testing::Test {
  protected:
    // Rewrites the same path on each call, so one test can go through several contents. ASSERT
    // macros would not compile here, as the function returns a value.
    RiffFile& openBytes(const Bytes& bytes) {
        test::writeFile(path, bytes);
        EXPECT_TRUE(file.open(path));
        return file;
    }

    // Must stand before path, whose initialiser calls dir.file: members are built in order of
    // declaration.
    test::TempDir dir;
    std::string path = dir.file("sound.bin");
    RiffFile file;
};

TEST_F(RiffFileTest, WalksIntoChunksSkippingOthersAndTheirPadBytes) {
    Bytes body;
    test::putTag(body, "WAVE");
    putChunk(body, "LIST", {1, 2, 3, 4, 5}); // odd size: one pad byte follows
    putChunk(body, "fmt ", {10, 11, 12});
    putChunk(body, "junk", {});
    putChunk(body, "data", {20, 21, 22, 23});
    Bytes bytes(7, 0x55); // something before the sound, as in a program file
    putChunk(bytes, "RIFF", body);

    openBytes(bytes);
    ASSERT_TRUE(file.seek(7));
    RiffChunk riff, chunk;
    ASSERT_TRUE(file.descend(riff, nullptr, ChunkSearch::Riff, fourCC("WAVE")));
    EXPECT_EQ(riff.id, fourCC("RIFF"));
    EXPECT_EQ(riff.formType, fourCC("WAVE"));
    // 7 bytes of filler plus the 8-byte chunk header: the data offset points at the form type,
    // which the size counts too.
    EXPECT_EQ(riff.dataOffset, 15u);
    EXPECT_EQ(riff.size, body.size());

    ASSERT_TRUE(file.descend(chunk, &riff, ChunkSearch::Chunk, fourCC("fmt ")));
    EXPECT_EQ(chunk.size, 3u);
    std::uint8_t got[8] = {};
    EXPECT_EQ(file.read(got, 8), 8u); // reads run on past the chunk; the caller limits them
    EXPECT_EQ(got[0], 10);
    EXPECT_EQ(got[3], 0xEE);
    // The read of 8 ran over the pad byte and through the id of the junk chunk; ascend has to
    // bring the position back, or the next search would start in the middle of a header.
    ASSERT_TRUE(file.ascend(chunk));
    ASSERT_TRUE(file.descend(chunk, &riff, ChunkSearch::Chunk, fourCC("data")));
    EXPECT_EQ(chunk.size, 4u);
    EXPECT_EQ(file.read(got, 4), 4u);
    EXPECT_EQ(got[0], 20);
    EXPECT_EQ(got[3], 23);
}

TEST_F(RiffFileTest, FindsTheRiffChunkOfTheWantedFormType) {
    Bytes bytes;
    Bytes avi;
    test::putTag(avi, "AVI ");
    putChunk(avi, "data", {1, 2});
    putChunk(bytes, "RIFF", avi);
    Bytes wave;
    test::putTag(wave, "WAVE");
    putChunk(bytes, "RIFF", wave);
    openBytes(bytes);
    RiffChunk riff;
    ASSERT_TRUE(file.descend(riff, nullptr, ChunkSearch::Riff, fourCC("WAVE")));
    // The first chunk takes 8 + 14 bytes and the second header 8 more, so the offset is 30.
    EXPECT_EQ(riff.dataOffset, avi.size() + 16);
    RiffChunk none;
    EXPECT_FALSE(file.descend(none, nullptr, ChunkSearch::Riff, fourCC("WAVE")));
}

TEST_F(RiffFileTest, SearchesEndAtTheParentOrTheFile) {
    struct Case {
        const char* what;
        Bytes bytes;
        bool found;
    };
    // The declared size is free to disagree with the bytes that follow. In the second case 4 + 10
    // covers the form type and the junk chunk, so data begins exactly at the parent's end and must
    // not be found.
    const auto riffOf = [](std::uint32_t declaredSize, const Bytes& after) {
        Bytes v;
        test::putTag(v, "RIFF");
        test::put32(v, declaredSize);
        test::putTag(v, "WAVE");
        v.insert(v.end(), after.begin(), after.end());
        return v;
    };
    Bytes dataChunk;
    putChunk(dataChunk, "data", {1, 2, 3, 4});
    Bytes junkThenData;
    putChunk(junkThenData, "junk", {9, 9});
    junkThenData.insert(junkThenData.end(), dataChunk.begin(), dataChunk.end());
    const std::vector<Case> cases = {
        {"inside the parent", riffOf(4 + 12, dataChunk), true},
        {"behind the parent's end", riffOf(4 + 10, junkThenData), false},
        {"header cut by the end of the file", riffOf(100, {'d', 'a', 't', 'a', 4}), false},
        {"nothing after the form type", riffOf(4, {}), false},
        {"a skip that claims more than the file",
         riffOf(1000, {'j', 'u', 'n', 'k', 0xFF, 0xFF, 0xFF, 0x7F}), false},
    };
    for (const Case& c : cases) {
        openBytes(c.bytes);
        RiffChunk riff, chunk;
        ASSERT_TRUE(file.descend(riff, nullptr, ChunkSearch::Riff, fourCC("WAVE"))) << c.what;
        EXPECT_EQ(file.descend(chunk, &riff, ChunkSearch::Chunk, fourCC("data")), c.found)
            << c.what;
    }
}

TEST_F(RiffFileTest, AChunkLargerThanTheFileIsFoundAndReadsStopAtTheEnd) {
    Bytes bytes;
    test::putTag(bytes, "RIFF");
    test::put32(bytes, 4);
    test::putTag(bytes, "WAVE");
    Bytes inner;
    test::putTag(inner, "data");
    test::put32(inner, 0xFFFFFFF0u);
    inner.insert(inner.end(), {1, 2, 3});
    // The RIFF chunk claims only its form type; sub-chunks are still looked for from there up to
    // its end, which the header of "data" starts before.
    bytes[4] = 12;
    bytes.insert(bytes.end(), inner.begin(), inner.end());
    openBytes(bytes);
    RiffChunk riff, chunk;
    ASSERT_TRUE(file.descend(riff, nullptr, ChunkSearch::Riff, fourCC("WAVE")));
    ASSERT_TRUE(file.descend(chunk, &riff, ChunkSearch::Chunk, fourCC("data")));
    // The size is reported as written, not cut down to the file. Data begins at offset 20, and 20
    // + 0xFFFFFFF0 in 32 bits would wrap to 4, ahead of the chunk itself.
    EXPECT_EQ(chunk.size, 0xFFFFFFF0u);
    std::uint8_t got[16];
    EXPECT_EQ(file.read(got, sizeof got), 3u);
}

TEST_F(RiffFileTest, AClosedFileFindsAndReadsNothing) {
    RiffChunk chunk;
    std::uint8_t byte;
    // Nothing was written at this path, so open fails and the calls after it must report failure.
    EXPECT_FALSE(file.open(dir.file("missing")));
    EXPECT_FALSE(file.isOpen());
    EXPECT_FALSE(file.seek(0));
    EXPECT_FALSE(file.descend(chunk, nullptr, ChunkSearch::Riff, fourCC("WAVE")));
    EXPECT_EQ(file.read(&byte, 1), 0u);
}

} // namespace
} // namespace showsaver
