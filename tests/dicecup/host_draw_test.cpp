// Draws as a host sees them: seeded with CommandProc, drawn with FuncProc.

#include "host_fixture.h"

#include <array>
#include <ostream>
#include <vector>

namespace {

std::string WrappingSum(std::int32_t a, std::int32_t b)
{
    return std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b)));
}

// Three draws after a seed.  A range that FuncProc cannot take as one
// argument is asked for as two: range -2147483648 as 2147483647 and -1,
// whose results are the draws shifted by 2147483647.
struct DrawRow {
    const char *seed; // nullptr: no CommandProc, the seed is still 0 from loading
    std::vector<const char *> arguments;
    std::int32_t shift;
    std::array<std::int32_t, 3> draws;
};

const DrawRow drawRows[] = {
    {nullptr, {"100"}, 0, {0, 3, 86}},
    {"0", {"100"}, 0, {0, 3, 86}},
    {"1", {"100"}, 0, {3, 86, 20}},
    {"12345", {"100"}, 0, {38, 28, 7}},
    {"-1", {"100"}, 0, {96, 20, 51}},
    {"0", {"0"}, 0, {0, 0, 0}},
    {"12345", {"0"}, 0, {0, 0, 0}},
    {"0", {"1"}, 0, {0, 0, 0}},
    {"-1", {"1"}, 0, {0, 0, 0}},
    {"0", {"-1"}, 0, {0, 134775813, -596792290}},
    {"1", {"-1"}, 0, {134775813, -596792290, 870078619}},
    {"12345", {"-1"}, 0, {1655067933, 1242767766, 342459379}},
    {"-1", {"-1"}, 0, {-134775813, 866343916, -2063663199}},
    {"0", {"-100"}, 0, {0, 134775810, -596792376}},
    {"1", {"-100"}, 0, {134775810, -596792376, 870078599}},
    {"12345", {"-100"}, 0, {1655067895, 1242767738, 342459372}},
    {"-1", {"-100"}, 0, {-134775909, 866343896, -2063663250}},
    {"0", {"2147483647", "-1"}, 2147483647, {0, 67387907, 1849087503}},
    {"1", {"2147483647", "-1"}, 2147483647, {67387907, 1849087503, 435039310}},
    {"12345", {"2147483647", "-1"}, 2147483647, {827533967, 621383883, 171229690}},
    {"-1", {"2147483647", "-1"}, 2147483647, {2080095742, 433171958, 1115652049}},
    {"0", {"2147483647"}, 0, {0, 67387906, 1849087502}},
    {"1", {"2147483647"}, 0, {67387906, 1849087502, 435039309}},
    {"12345", {"2147483647"}, 0, {827533966, 621383883, 171229689}},
    {"-1", {"2147483647"}, 0, {2080095741, 433171958, 1115652048}},
    // Two arguments, b > a and the wrap-around range of -5 to 2147483647.
    {"0", {"1", "101"}, 0, {1, 4, 87}},
    {"0", {"-5", "2147483647"}, 0, {-5, 67387902, 1849087501}},
    // A second argument that is not given: as if there were only the first.
    {"0", {"100", ""}, 0, {0, 3, 86}},
    {"0", {"100", "x"}, 0, {0, 3, 86}},
    {"0", {"100", "-32767"}, 0, {0, 3, 86}},
    {"0", {"100", "-32768"}, 0, {0, 3, 86}},
    {"0", {"100", "$80000000"}, 0, {0, 3, 86}},
    {"0", {"100", "100 "}, 0, {0, 3, 86}},
};

void PrintArguments(const std::vector<const char *> &arguments, std::ostream *os)
{
    for (const char *argument : arguments)
        *os << " \"" << argument << '"';
}

void PrintTo(const DrawRow &row, std::ostream *os)
{
    *os << "seed " << (row.seed != nullptr ? row.seed : "none") << ", FuncProc";
    PrintArguments(row.arguments, os);
}

class DrawTable : public FreshDicecup, public ::testing::WithParamInterface<DrawRow> {};

TEST_P(DrawTable, ThreeDrawsAfterTheSeed)
{
    const DrawRow &row = GetParam();
    if (row.seed != nullptr) {
        ASSERT_EQ(Command({row.seed}), DICECUP_STATUS_OK);
    }
    std::string block = row.arguments.size() == 1 ? MakeBlock({row.arguments[0]})
                                                  : MakeBlock({row.arguments[0], row.arguments[1]});
    for (std::int32_t draw : row.draws)
        EXPECT_EQ(funcProc(block.c_str()), WrappingSum(row.shift, draw));
    EXPECT_EQ(statProc(), DICECUP_STATUS_OK);
}

std::string DrawRowName(const ::testing::TestParamInfo<DrawRow> &info)
{
    return "row" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Host, DrawTable, ::testing::ValuesIn(drawRows), DrawRowName);

// The two ends of every range: seed 649090867 steps to state 0, which draws
// the lowest value, and seed 1298181734 steps to state 4294967295, which
// draws the highest.  Values outside [a, b) (or inside the excluded gap)
// would show here first.
struct EndsRow {
    std::vector<const char *> arguments;
    std::int32_t lowest;
    std::int32_t highest;
};

const EndsRow endsRows[] = {
    {{"100"}, 0, 99},
    {{"1"}, 0, 0},
    {{"0"}, 0, 0},
    {{"-5"}, 0, -6},                      // never -5 to -1
    {{"1", "101"}, 1, 100},
    {{"20", "10"}, 20, 9},                // never 10 to 19
    {{"-5", "2147483647"}, -5, 2147483646}, // b - a exceeds 2147483647
    {{"5", "5"}, 5, 5},
    {{"2147483647", "-1"}, 2147483647, -2}, // never -1 to 2147483646
};

void PrintTo(const EndsRow &row, std::ostream *os)
{
    *os << "FuncProc";
    PrintArguments(row.arguments, os);
}

class DrawEnds : public FreshDicecup, public ::testing::WithParamInterface<EndsRow> {};

TEST_P(DrawEnds, LowestAndHighestStateDrawTheEndsOfTheRange)
{
    const EndsRow &row = GetParam();
    std::string block = row.arguments.size() == 1 ? MakeBlock({row.arguments[0]})
                                                  : MakeBlock({row.arguments[0], row.arguments[1]});
    ASSERT_EQ(Command({"649090867"}), DICECUP_STATUS_OK);
    EXPECT_EQ(funcProc(block.c_str()), std::to_string(row.lowest));
    ASSERT_EQ(Command({"1298181734"}), DICECUP_STATUS_OK);
    EXPECT_EQ(funcProc(block.c_str()), std::to_string(row.highest));
}

std::string EndsRowName(const ::testing::TestParamInfo<EndsRow> &info)
{
    return "row" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Host, DrawEnds, ::testing::ValuesIn(endsRows), EndsRowName);

using HostDraw = FreshDicecup;

TEST_F(HostDraw, UnseededFirstDrawIsZeroOrTheFirstArgument)
{
    EXPECT_EQ(Func({"100"}), "0");
    Reload();
    EXPECT_EQ(Func({"7", "1000"}), "7");
}

TEST_F(HostDraw, EveryDrawTakesOneStepWhateverItsRange)
{
    ASSERT_EQ(Command({"0"}), DICECUP_STATUS_OK);
    EXPECT_EQ(Func({"5", "5"}), "5");
    EXPECT_EQ(Func({"100"}), "3");
    ASSERT_EQ(Command({"0"}), DICECUP_STATUS_OK);
    EXPECT_EQ(Func({"0"}), "0");
    EXPECT_EQ(Func({"100"}), "3");
    EXPECT_EQ(Func({"1"}), "0");
    EXPECT_EQ(Func({"100"}), "20");
}

TEST_F(HostDraw, ResultTextStaysReadableAfterTheCall)
{
    ASSERT_EQ(Command({"0"}), DICECUP_STATUS_OK);
    const char *text = funcProc(MakeBlock({"-1"}).c_str());
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "0");
    EXPECT_EQ(statProc(), DICECUP_STATUS_OK);
    EXPECT_STREQ(text, "0");
}

// FormatInt as the host meets it: FuncProc with a and a returns a.  The
// smallest integer is no usable argument; it comes back from 1 + draw(-1)
// when the state is 2147483648, two steps after seed 2128388874.
struct FormatRow {
    const char *argument;
    const char *text;
};

const FormatRow formatRows[] = {
    {"0", "0"},
    {"7", "7"},
    {"-7", "-7"},
    {"+007", "7"},
    {"1000000000", "1000000000"},
    {"2147483647", "2147483647"},
    {"$7FFFFFFF", "2147483647"},
    {"-32766", "-32766"},
};

TEST_F(HostDraw, ResultTextIsPlainDecimal)
{
    for (const FormatRow &row : formatRows)
        EXPECT_EQ(Func({row.argument, row.argument}), row.text) << row.argument;
    ASSERT_EQ(Command({"2128388874"}), DICECUP_STATUS_OK);
    EXPECT_EQ(Func({"0"}), "0");
    EXPECT_EQ(Func({"1", "0"}), "-2147483648");
}

} // namespace
