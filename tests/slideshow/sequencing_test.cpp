#include "slideshow/sequencing.h"

#include "common/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

namespace showsaver {
namespace {

ShowSettings withOrder(std::int32_t order) {
    ShowSettings settings;
    settings.order = order;
    return settings;
}

class SequencingTest : public testing::Test {
  protected:
    void SetUp() override { random.seed(1); }

    // The pictures of the first `frames` frames of a show: the first choice, then one advance
    // after every frame.
    std::vector<std::int32_t> frames(std::int32_t pictureCount, std::int32_t order, int count) {
        const ShowSettings settings = withOrder(order);
        chooseFirstPicture(slideshowState, random, pictureCount, settings);
        std::vector<std::int32_t> shown;
        for (int i = 0; i < count; ++i) {
            shown.push_back(slideshowState.currentIndex);
            advanceIndex(slideshowState, pictureCount, settings);
        }
        return shown;
    }

    SlideshowState slideshowState; // fresh for every test
    RandomGenerator random;
};

struct OrderCase {
    const char* name;
    std::int32_t pictureCount;
    std::int32_t order;
    std::uint32_t seed;
    std::vector<std::int32_t> expected;
};

class OrderSequence : public SequencingTest, public testing::WithParamInterface<OrderCase> {};

TEST_P(OrderSequence, FramesShowPicturesInOrder) {
    const OrderCase& c = GetParam();
    random.seed(c.seed);
    EXPECT_EQ(frames(c.pictureCount, c.order, int(c.expected.size())), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OrderSequence,
    testing::Values(OrderCase{"normal", 3, 0, 1, {0, 1, 2, 0, 1, 2, 0}},
                    OrderCase{"reverse", 3, 1, 1, {2, 1, 0, 2, 1, 0, 2}},
                    // With seed 1 the shuffle of 3 pictures happens to be 2, 1, 0 as well; 5
                    // pictures tell the reverse order from the random one (1, 2, 4, 3, 0).
                    OrderCase{"reverseFivePictures", 5, 1, 1, {4, 3, 2, 1, 0, 4}},
                    OrderCase{"normalOnePicture", 1, 0, 1, {0, 0, 0}},
                    OrderCase{"reverseOnePicture", 1, 1, 1, {0, 0, 0}},
                    OrderCase{"randomOnePicture", 1, 2, 1, {0, 0, 0, 0}},
                    // The first swap keeps the list, the second exchanges the two entries.
                    OrderCase{"randomTwoPictures", 2, 2, 1, {1, 0, 1, 0, 1}},
                    // Seed 30091 draws 32767 first: the first swap exchanges the two entries
                    // and the second puts them back.
                    OrderCase{"randomTwoPicturesTopDraw", 2, 2, 30091, {0, 1, 0, 1}},
                    // Seed 1 draws 41, 18467, 6334, 26500, 19169: j = r·4 / 32767 is 0, 2, 0,
                    // 3, 2, so the swaps (0,0) (1,2) (2,0) (3,3) (4,2) give 1, 2, 4, 3, 0.
                    OrderCase{"randomFivePicturesSeed1", 5, 2, 1, {1, 2, 4, 3, 0, 1, 2, 4}},
                    // Seed 2026 draws 6654, 26038, 5409, 28694, 199, 4728, 22735: j = r·6 / 32767
                    // is 1, 4, 0, 5, 0, 0, 4, giving 3, 4, 1, 5, 6, 0, 2.
                    OrderCase{
                        "randomSevenPicturesSeed2026", 7, 2, 2026, {3, 4, 1, 5, 6, 0, 2, 3, 4}},
                    // Every value other than 0 and 1 is the random order.
                    OrderCase{"orderSevenIsRandom", 2, 7, 1, {1, 0, 1, 0}},
                    OrderCase{"orderMinusOneIsRandom", 2, -1, 1, {1, 0, 1, 0}}),
    [](const testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

TEST_F(SequencingTest, TopDrawSeedReallyDrawsTheTopValueFirst) {
    random.seed(30091);
    EXPECT_EQ(random.next(), RandomMax);
}

TEST_F(SequencingTest, OnePictureRandomOrderKeepsShufflePosAtZero) {
    chooseFirstPicture(slideshowState, random, 1, withOrder(2));
    EXPECT_EQ(slideshowState.shuffledOrder[0], 0);
    EXPECT_EQ(slideshowState.shufflePos, 0);
    advanceIndex(slideshowState, 1, withOrder(2));
    EXPECT_EQ(slideshowState.shufflePos, 0);
}

TEST_F(SequencingTest, RandomOrderIsAPermutationRepeatedWithoutReshuffling) {
    constexpr std::int32_t n = 1000;
    const std::vector<std::int32_t> shown = frames(n, 2, 3 * n);
    std::vector<std::int32_t> firstRound(shown.begin(), shown.begin() + n);
    EXPECT_TRUE(std::equal(shown.begin(), shown.begin() + n, slideshowState.shuffledOrder.begin()));
    EXPECT_TRUE(std::equal(shown.begin() + n, shown.begin() + 2 * n, firstRound.begin()));
    EXPECT_TRUE(std::equal(shown.begin() + 2 * n, shown.end(), firstRound.begin()));

    std::sort(firstRound.begin(), firstRound.end());
    std::vector<std::int32_t> all(n);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(firstRound, all);
    // A shuffle, not the identity: the first pictures are not 0, 1, 2, ...
    EXPECT_FALSE(std::equal(shown.begin(), shown.begin() + 10, all.begin()));
}

TEST_F(SequencingTest, SameSeedSameOrderOtherSeedOtherOrder) {
    random.seed(417);
    const std::vector<std::int32_t> first = frames(50, 2, 50);
    slideshowState = SlideshowState{};
    random.seed(417);
    EXPECT_EQ(frames(50, 2, 50), first);
    slideshowState = SlideshowState{};
    random.seed(418);
    EXPECT_NE(frames(50, 2, 50), first);
}

// The shuffle draws one value per position: a show of n pictures takes n values.
TEST_F(SequencingTest, ShuffleTakesOneValuePerPicture) {
    random.seed(5);
    shufflePictures(slideshowState, random, 37);
    const std::int32_t after = random.next();
    random.seed(5);
    for (int i = 0; i < 37; ++i)
        (void)random.next();
    EXPECT_EQ(random.next(), after);
}

// An empty show never reaches into a table, whatever the order and however long it runs.
TEST_F(SequencingTest, EmptyShowKeepsEveryIndexInRange) {
    for (const std::int32_t order : {0, 1, 2}) {
        slideshowState = SlideshowState{};
        const ShowSettings settings = withOrder(order);
        random.seed(1);
        chooseFirstPicture(slideshowState, random, 0, settings);
        EXPECT_EQ(random.next(), 41) << "an empty shuffle draws nothing";
        for (int frame = 0; frame < 2 * MaxPictures + 5; ++frame) {
            ASSERT_EQ(slideshowState.currentIndex, 0) << "order " << order;
            ASSERT_EQ(slideshowState.shufflePos, 0) << "order " << order;
            advanceIndex(slideshowState, 0, settings);
        }
    }
}

TEST_F(SequencingTest, ChoosingTheFirstPictureLeavesTheCycleCountersAlone) {
    slideshowState.secondsShown = 4;
    slideshowState.waitingForSound = true;
    slideshowState.currentSound = {10, 20, true};
    chooseFirstPicture(slideshowState, random, 5, withOrder(2));
    EXPECT_EQ(slideshowState.secondsShown, 4);
    EXPECT_TRUE(slideshowState.waitingForSound);
    EXPECT_EQ(slideshowState.currentSound.length, 20u);
    EXPECT_EQ(slideshowState.shufflePos, 1);
    EXPECT_EQ(slideshowState.currentIndex, slideshowState.shuffledOrder[0]);
}

} // namespace
} // namespace showsaver
