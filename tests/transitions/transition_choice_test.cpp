/*
 * Checks which transition id is chosen next, in sequential and in random order, and how long a
 * step waits. A choice reads the settings and the last id kept in the TransitionState, then
 * overwrites that id, so a run of choices on one state gives a sequence. Random order is checked
 * by seeding the generator twice and comparing the values left after a search, which shows how
 * many draws it took. The waits run on the headless clock, where reading the time also moves it
 * on, so both the end time and the number of readings are exact.
 */
#include "transitions/transition_choice.h"

#include "common/random.h"
#include "platform/headless/headless.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace showsaver {
namespace {

// Settings with the named groups switched on (and, for "randomize", the random order).
ShowSettings with(const std::vector<std::string>& switches) {
    ShowSettings s;
    for (const std::string& name : switches) {
        const auto index = settingIndex(name);
        // EXPECT rather than ASSERT, because ASSERT needs a function returning void; the check
        // below then keeps an unknown name from dereferencing an empty index.
        EXPECT_TRUE(index.has_value()) << name;
        if (index)
            s.field(*index) = 1;
    }
    return s;
}

// The order here has no effect, since with() just sets switches: "shutter" comes last but its ids
// 12 and 13 are still expected between 11 and 14.
const std::vector<std::string> AllGroups = {"slide", "fingers", "tfingers", "weave", "zoom",
                                            "wiper", "speckle", "blocks",   "grid",  "shutter"};

// Leaves the last choice in transitionState, so a later call carries on from there.
std::vector<std::int32_t> choices(TransitionState& transitionState, RandomGenerator& random,
                                  const ShowSettings& settings, int count) {
    std::vector<std::int32_t> made;
    for (int i = 0; i < count; ++i) {
        chooseTransition(transitionState, random, settings);
        made.push_back(static_cast<std::int32_t>(transitionState.currentTransition));
    }
    return made;
}

class TransitionChoiceTest : public testing::Test {
  protected:
    // The reset also zeroes the count of clock readings, which the wait tests compare with exact
    // numbers.
    void SetUp() override {
        headless::reset();
        random.seed(1);
    }

    TransitionState transitionState; // fresh for every test
    RandomGenerator random;
};

TEST_F(TransitionChoiceTest, EachGroupSwitchesItsOwnIds) {
    const std::array<std::pair<const char*, std::vector<std::int32_t>>, 10> groups = {{
        {"slide", {1, 2, 3, 4}},
        {"fingers", {5, 6}},
        {"tfingers", {7, 8}},
        {"weave", {9}},
        {"zoom", {10, 11}},
        {"shutter", {12, 13}},
        {"wiper", {14, 15}},
        {"grid", {16, 17}},
        {"speckle", {18}},
        {"blocks", {19}},
    }};
    // One choice more than the group has ids shows the wrap: zoom must give 10, 11, 10.
    for (const auto& [group, ids] : groups) {
        transitionState = TransitionState{};
        auto expected = ids;
        expected.push_back(ids.front());
        EXPECT_EQ(choices(transitionState, random, with({group}), int(ids.size()) + 1), expected)
            << group;
    }
}

// `start` stands for the previous choice and may lie outside 1 to 19; the length of `expected`
// sets how many choices are made.
struct SequenceCase {
    const char* name;
    std::vector<std::string> switches;
    std::int32_t start;
    std::vector<std::int32_t> expected;
};

// WithParamInterface adds just the parameter, as the fixture already derives from testing::Test.
class SequentialOrder : public TransitionChoiceTest,
                        public testing::WithParamInterface<SequenceCase> {};

TEST_P(SequentialOrder, RunsThroughTheEnabledIds) {
    const SequenceCase& c = GetParam();
    // The search begins after this id, so a start of 17 with every group on gives 18 first.
    transitionState.currentTransition = TransitionId(c.start);
    EXPECT_EQ(choices(transitionState, random, with(c.switches), int(c.expected.size())),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SequentialOrder,
    testing::Values(
        SequenceCase{"zoomAndGridFromAFreshRun", {"zoom", "grid"}, 0, {10, 11, 16, 17, 10, 11}},
        SequenceCase{"allGroupsWrapFrom19To1", AllGroups, 17, {18, 19, 1,  2,  3,  4,  5,
                                                               6,  7,  8,  9,  10, 11, 12,
                                                               13, 14, 15, 16, 17, 18}},
        SequenceCase{"slideAfter19", {"slide"}, 19, {1, 2}},
        SequenceCase{"onlyWeave", {"weave"}, 0, {9, 9, 9}},
        SequenceCase{"onlyBlocks", {"blocks"}, 5, {19, 19}},
        // A last choice outside 1 to 19 starts the search again at 1.
        SequenceCase{"negativeStart", {"fingers"}, -3, {5, 6, 5}},
        SequenceCase{"startAbove19", {"slide", "blocks"}, 40, {1, 2, 3, 4, 19, 1}}),
    [](const testing::TestParamInfo<SequenceCase>& info) { return info.param.name; });

TEST_F(TransitionChoiceTest, AllSwitchesOffGivesNoneInBothOrdersThenRecovers) {
    ShowSettings off;
    // Starting from a real id shows that None is written, not merely left over.
    transitionState.currentTransition = TransitionId::ZoomFromEdges;
    chooseTransition(transitionState, random, off);
    EXPECT_EQ(transitionState.currentTransition, TransitionId::None);
    // The next choice after None starts again from 1.
    EXPECT_EQ(choices(transitionState, random, with({"zoom"}), 1), std::vector<std::int32_t>{10});

    off.randomize = 1;
    random.seed(77);
    chooseTransition(transitionState, random, off);
    EXPECT_EQ(transitionState.currentTransition, TransitionId::None);
    // The random search gave up after 5000 draws, no more and no fewer.
    const std::int32_t next = random.next();
    // Replays the seed and skips 5000 values; the next one equals `next` if the search stopped at
    // the same place.
    random.seed(77);
    for (int i = 0; i < 5000; ++i)
        (void)random.next();
    EXPECT_EQ(next, random.next());

    ShowSettings blocks = with({"blocks"});
    blocks.randomize = 1;
    chooseTransition(transitionState, random, blocks);
    EXPECT_EQ(transitionState.currentTransition, TransitionId::Blocks);
}

TEST_F(TransitionChoiceTest, RandomOrderWithOneIdAlwaysGivesIt) {
    // The same id must be able to follow itself; a search that refused to repeat the last choice
    // would find nothing here.
    for (const auto& [group, id] : {std::pair{"blocks", 19}, std::pair{"weave", 9}}) {
        ShowSettings settings = with({group});
        settings.randomize = 1;
        for (const std::int32_t choice : choices(transitionState, random, settings, 200))
            ASSERT_EQ(choice, id) << group;
    }
}

// Each draw is one value; the search stops at the first value whose id is on.
TEST_F(TransitionChoiceTest, RandomOrderTakesTheFirstDrawThatHitsAnEnabledId) {
    ShowSettings settings = with({"speckle"});
    settings.randomize = 1;
    random.seed(12345);
    int draws = 0;
    do
        ++draws;
    while (transitionForValue(random.next()) != TransitionId::Speckle);
    // The value just after the first hit; the real search must leave the generator at this point.
    const std::int32_t after = random.next();

    random.seed(12345);
    chooseTransition(transitionState, random, settings);
    EXPECT_EQ(transitionState.currentTransition, TransitionId::Speckle);
    EXPECT_EQ(random.next(), after) << "search took " << draws << " draws";
}

// 32768 values over 19 ids: 12 ids get 1725 values and 7 get 1724, the most even split there is,
// and each id's values form one run.
TEST_F(TransitionChoiceTest, ValuesSpreadOverTheIdsAsEvenlyAsOneValueAllows) {
    std::array<int, 20> count{};
    // Starting at 1 makes value 0 belong to id 1 or 2; from there an id may stay or rise by one,
    // so none is skipped or returned to.
    std::int32_t previous = 1;
    for (std::int32_t value = 0; value <= RandomMax; ++value) {
        const auto id = static_cast<std::int32_t>(transitionForValue(value));
        ASSERT_GE(id, 1);
        ASSERT_LE(id, 19);
        ASSERT_TRUE(id == previous || id == previous + 1) << value;
        previous = id;
        ++count[std::size_t(id)];
    }
    int ofMore = 0;
    for (std::int32_t id = 1; id <= 19; ++id) {
        EXPECT_TRUE(count[std::size_t(id)] == 1724 || count[std::size_t(id)] == 1725) << id;
        ofMore += count[std::size_t(id)] == 1725;
    }
    // 19 × 1724 = 32756, which leaves 12 of the 32768 values to hand out one by one.
    EXPECT_EQ(ofMore, 12);
}

TEST_F(TransitionChoiceTest, RandomOrderMeetsEveryEnabledIdAndSkipsTheOthers) {
    ShowSettings settings = with({"slide", "weave", "blocks"});
    settings.randomize = 1;
    std::array<int, 20> seen{};
    for (const std::int32_t choice : choices(transitionState, random, settings, 3000))
        ++seen[std::size_t(choice)];
    // Id 0 is included, so a search that gave up with None would fail too.
    for (std::int32_t id = 0; id <= 19; ++id) {
        const bool enabled = (id >= 1 && id <= 4) || id == 9 || id == 19;
        if (enabled)
            EXPECT_GT(seen[std::size_t(id)], 300) << id; // about 3000 / 6 = 500 each
        else
            EXPECT_EQ(seen[std::size_t(id)], 0) << id;
    }
}

TEST_F(TransitionChoiceTest, WaitEndsWhenMoreThanTheDelayHasPassed) {
    // The last two starts wrap during the wait: from 0xFFFFFFFB, the reading 11 ms later is 6, so
    // elapsed time must be taken as an unsigned difference.
    for (const std::uint32_t start : {0u, 1000u, 0xFFFFFFFBu, 0xFFFFFFFFu}) {
        headless::reset();
        headless::setClock(start);
        markStepStart(transitionState);
        EXPECT_EQ(transitionState.stepStart, start);
        waitStepEnd(transitionState, 10);
        // The reading that ended the wait was start + 11; across the wrap too.
        EXPECT_EQ(headless::now(), std::uint32_t(start + 12)) << start;
        // One reading marks the start and eleven follow, at start + 1 to start + 11; 10 ms is not
        // yet more than the delay.
        EXPECT_EQ(headless::tickReads(), 12u) << start;
    }
}

TEST_F(TransitionChoiceTest, WaitAfterALongStepReturnsAtOnce) {
    markStepStart(transitionState);
    headless::advanceClock(50);
    // The first reading here is already 51 ms past the start, 50 advanced and 1 from the marking,
    // so no second one is needed.
    waitStepEnd(transitionState, 10);
    EXPECT_EQ(headless::tickReads(), 2u);
}

} // namespace
} // namespace showsaver
