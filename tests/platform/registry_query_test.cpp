/*
 * Checks handOutValue, which copies a value into a caller's buffer under a size that goes in as
 * the stated room and comes back as the value's length. A table sets the buffer's real length
 * against the stated size and looks at status, length and bytes. A second test takes the edges, a
 * null buffer and an empty value.
 */
#include "platform/software/registry_query.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

namespace showsaver::software {
namespace {

using platform::RegistryStatus;

TEST(RegistryQuery, TheValueIsCopiedOnlyWhenItFitsAndItsLengthAlwaysComesBack) {
    const std::vector<std::uint8_t> value = {1, 2, 3, 4};
    struct Case {
        std::size_t buffer;   // bytes of the caller's buffer
        std::uint32_t sizeIn; // what the caller says the buffer holds
        RegistryStatus status;
        bool copied;
    };
    const std::vector<Case> cases = {
        {4, 4, RegistryStatus::Success, true},
        {8, 8, RegistryStatus::Success, true},
        {3, 3, RegistryStatus::MoreData, false},
        {8, 3, RegistryStatus::MoreData, false}, // the stated size limits the room
        {3, 8, RegistryStatus::MoreData, false}, // and so does the buffer
        {1, 0, RegistryStatus::MoreData, false},
    };
    for (const Case& c : cases) {
        // 0xEE occurs nowhere in the value, so even a partial copy into too small a buffer would
        // show.
        std::vector<std::uint8_t> buffer(c.buffer, 0xEE);
        std::uint32_t size = c.sizeIn;
        EXPECT_EQ(handOutValue(value, buffer, size), c.status) << c.buffer << " " << c.sizeIn;
        EXPECT_EQ(size, 4u);
        if (c.copied) {
            EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 4), value);
            // Bytes past the value stay as they were.
            for (std::size_t i = 4; i < buffer.size(); ++i)
                EXPECT_EQ(buffer[i], 0xEE);
        } else {
            for (const std::uint8_t b : buffer)
                EXPECT_EQ(b, 0xEE);
        }
    }
}

TEST(RegistryQuery, ANullBufferAsksForTheLengthOnly) {
    const std::vector<std::uint8_t> value(300, 7);
    std::uint32_t size = 0;
    // Size 0 succeeds here but gives MoreData with the one-byte buffer above: the null span, not
    // the size, makes it a question about length.
    EXPECT_EQ(handOutValue(value, std::span<std::uint8_t>(), size), RegistryStatus::Success);
    EXPECT_EQ(size, 300u);
    const std::vector<std::uint8_t> empty;
    std::vector<std::uint8_t> buffer(2, 0xEE);
    size = 2;
    EXPECT_EQ(handOutValue(empty, buffer, size), RegistryStatus::Success);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(buffer, (std::vector<std::uint8_t>{0xEE, 0xEE}));
}

} // namespace
} // namespace showsaver::software
