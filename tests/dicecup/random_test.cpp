/*
 * Pins a seeded number generator to exact values, first its parts and then the whole. A clock time
 * gives a seed, a step advances it, and scaling maps it to a range; the last test checks that a
 * draw joins step and scaling over shared seed state.
 */
#include "random.h"

#include <gtest/gtest.h>

namespace {

struct ClockRow {
    int hour, minute, second, millisecond;
    std::uint32_t seed;
};

const ClockRow clockRows[] = {
    {0, 0, 0, 0, 0},
    {0, 0, 0, 1, 1},
    {0, 0, 1, 0, 1000},
    {0, 1, 0, 0, 60000},
    {1, 0, 0, 0, 3600000},
    {12, 34, 56, 789, 45296789},
    {23, 59, 59, 999, 86399999},
};

TEST(MillisecondsSinceMidnight, Table)
{
    for (const ClockRow &row : clockRows)
        EXPECT_EQ(MillisecondsSinceMidnight(row.hour, row.minute, row.second, row.millisecond), row.seed)
            << row.hour << ':' << row.minute << ':' << row.second << '.' << row.millisecond;
}

TEST(StepSeed, Table)
{
    // The rows fit seed * 134775813 + 1 modulo 2^32. The first four form a chain, each result
    // being the next seed.
    EXPECT_EQ(StepSeed(0), 1u);
    EXPECT_EQ(StepSeed(1), 134775814u);
    EXPECT_EQ(StepSeed(134775814), 3698175007u);
    EXPECT_EQ(StepSeed(3698175007), 870078620u);
    EXPECT_EQ(StepSeed(12345), 1655067934u);
    EXPECT_EQ(StepSeed(4294967295), 4160191484u);
    EXPECT_EQ(StepSeed(1298181734), 4294967295u);
    EXPECT_EQ(StepSeed(649090867), 0u);
}

struct ScaleRow {
    std::uint32_t seed;
    std::int32_t range;
    std::int32_t result;
};

// Results are the high 32 bits of seed times range, both unsigned: 134775814 * 100 / 2^32 gives 3.
// Range -1 therefore counts as 4294967295.
const ScaleRow scaleRows[] = {
    {1, 100, 0},
    {134775814, 100, 3},
    {3698175007, 100, 86},
    {4294967295, 100, 99},
    {0, 100, 0},
    {4294967295, 0, 0},
    {4294967295, 1, 0},
    {0, -1, 0},
    {1, -1, 0},
    {134775814, -1, 134775813},
    {3698175007, -1, -596792290},
    {4294967295, -1, -2},
    {134775814, -100, 134775810},
    {134775814, -2147483647 - 1, 67387907},
    {4294967295, -2147483647 - 1, 2147483647},
    {134775814, 2147483647, 67387906},
    {4294967295, 2147483647, 2147483646},
    {4294967295, -5, -6},
};

TEST(ScaleToRange, Table)
{
    for (const ScaleRow &row : scaleRows)
        EXPECT_EQ(ScaleToRange(row.seed, row.range), row.result) << row.seed << " in range " << row.range;
}

TEST(Draw, StepsOnceThenScalesWhateverTheRange)
{
    SetSeed(0);
    // Range 0 still uses up a step, so the next draw scales 134775814 and gives 3, not 0.
    EXPECT_EQ(Draw(0), 0);
    EXPECT_EQ(Draw(100), 3);
    EXPECT_EQ(Draw(1), 0);
    EXPECT_EQ(Draw(100), 20);
    SetSeed(static_cast<std::uint32_t>(-1));
    EXPECT_EQ(Draw(100), 96);
}

} // namespace
