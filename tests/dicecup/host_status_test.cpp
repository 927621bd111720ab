// Argument reading and the status code, as a host sees them.

#include "host_fixture.h"

#include "host_platform.h"

#include <cstring>
#include <optional>
#include <ostream>

namespace {

using HostStatus = FreshDicecup;

TEST_F(HostStatus, StatusIsZeroAfterLoad)
{
    EXPECT_EQ(statProc(), DICECUP_STATUS_OK);
}

// Each row: an argument text given to CommandProc after the seed was set
// to 12345, and the seed that it sets, or nullopt when it is no usable
// value (not an integer, or -32767 and below) and the seed stays 12345.
struct SeedTextRow {
    const char *text;
    std::optional<std::int32_t> seed;
};

const SeedTextRow seedTextRows[] = {
    {"", std::nullopt},
    {"   ", std::nullopt},
    {"12", 12},
    {" 12", 12},
    {"12 ", std::nullopt},
    {"\t12", std::nullopt},
    {"+7", 7},
    {" -7", -7},
    {"-0", 0},
    {"007", 7},
    {"-", std::nullopt},
    {"- 5", std::nullopt},
    {"--5", std::nullopt},
    {"12abc", std::nullopt},
    {"$1F", 31},
    {"$1f", 31},
    {" $1F", 31},
    {"-$1F", std::nullopt},
    {"$", std::nullopt},
    {"$FFFFFFFF", -1},
    {"$100000000", std::nullopt},
    {"0x1F", std::nullopt},
    {"1F", std::nullopt},
    {"2147483647", 2147483647},
    {"2147483648", std::nullopt},
    {"4294967295", std::nullopt},
    {"1e3", std::nullopt},
    {"1.5", std::nullopt},
    {"x", std::nullopt},
    {"-32766", -32766},
    {"-32767", std::nullopt},
    {"-32768", std::nullopt},
    {"-2147483647", std::nullopt}, // parses, but is below the usable values
    {"$80000000", std::nullopt},   // likewise, as -2147483648
    {"$FFFF8002", -32766},
};

void PrintTo(const SeedTextRow &row, std::ostream *os)
{
    *os << "CommandProc \"" << row.text << '"';
}

class SeedText : public FreshDicecup, public ::testing::WithParamInterface<SeedTextRow> {};

TEST_P(SeedText, CommandProcSetsTheSeedOrReports14)
{
    const SeedTextRow &row = GetParam();
    ASSERT_EQ(Command({"12345"}), DICECUP_STATUS_OK);
    std::int32_t expectedStatus = row.seed ? DICECUP_STATUS_OK : DICECUP_STATUS_BAD_COMMAND_ARG;
    EXPECT_EQ(Command({row.text}), expectedStatus);
    EXPECT_EQ(statProc(), expectedStatus);
    EXPECT_EQ(Func({"-1"}), RevealingDraw(row.seed.value_or(12345)));
}

std::string SeedTextRowName(const ::testing::TestParamInfo<SeedTextRow> &info)
{
    return "row" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Host, SeedText, ::testing::ValuesIn(seedTextRows), SeedTextRowName);

TEST_F(HostStatus, CommandProcReadsOnlyItsFirstArgument)
{
    EXPECT_EQ(Command({"7", "x", "-32767"}), DICECUP_STATUS_OK);
    EXPECT_EQ(Func({"-1"}), RevealingDraw(7));
    EXPECT_EQ(Command({"", "7"}), DICECUP_STATUS_BAD_COMMAND_ARG);
}

TEST_F(HostStatus, StatusLifeFromCommandToCommand)
{
    EXPECT_EQ(Command({"x"}), DICECUP_STATUS_BAD_COMMAND_ARG);
    EXPECT_EQ(Func({"100"}), "0"); // the seed is still 0 from loading
    EXPECT_EQ(statProc(), DICECUP_STATUS_BAD_COMMAND_ARG);
    EXPECT_EQ(Func({""}), "0");
    EXPECT_EQ(statProc(), DICECUP_STATUS_BAD_FUNC_ARG);
    EXPECT_EQ(Func({"100"}), "3");
    EXPECT_EQ(Func({"1", "101"}), "87");
    EXPECT_EQ(statProc(), DICECUP_STATUS_BAD_FUNC_ARG);
    EXPECT_EQ(Command({"-32768"}), DICECUP_STATUS_BAD_COMMAND_ARG);
    EXPECT_EQ(statProc(), DICECUP_STATUS_BAD_COMMAND_ARG);
    EXPECT_EQ(Func({"-32767", "5"}), "0");
    EXPECT_EQ(statProc(), DICECUP_STATUS_BAD_FUNC_ARG);
    EXPECT_EQ(Command({"-32766"}), DICECUP_STATUS_OK);
    EXPECT_EQ(statProc(), DICECUP_STATUS_OK);
    EXPECT_EQ(Func({"-1"}), RevealingDraw(-32766));
}

// A first argument that is no usable value: status 11, the text "0", no
// draw.  Seed 1 would draw 3 from range 100 next; 86 would mean a step.
class BadFirstArgument : public FreshDicecup, public ::testing::WithParamInterface<const char *> {};

TEST_P(BadFirstArgument, Reports11AndDrawsNothing)
{
    ASSERT_EQ(Command({"1"}), DICECUP_STATUS_OK);
    EXPECT_EQ(Func({GetParam(), "5"}), "0");
    EXPECT_EQ(statProc(), DICECUP_STATUS_BAD_FUNC_ARG);
    EXPECT_EQ(Func({"100"}), "3");
    EXPECT_EQ(statProc(), DICECUP_STATUS_BAD_FUNC_ARG);
    EXPECT_EQ(Command({"1"}), DICECUP_STATUS_OK);
    EXPECT_EQ(statProc(), DICECUP_STATUS_OK);
}

std::string BadFirstArgumentName(const ::testing::TestParamInfo<const char *> &info)
{
    return "row" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Host, BadFirstArgument,
                         ::testing::Values("", " ", "x", "-32767", "-32768", "-2147483647", "$80000000",
                                           "$FFFF8001", "5 5"),
                         BadFirstArgumentName);

// Argument blocks whose last byte is the last byte of a page, before a page
// that faults on any access.  A call that reads one string more than it
// should, or a byte beyond the NUL of a string it reads, dies here.
struct GuardedCall {
    bool command; // CommandProc, else FuncProc
    std::string block; // exact bytes, with no extra empty string behind
    std::int32_t status;
    const char *result; // FuncProc's text
};

const GuardedCall guardedCalls[] = {
    {false, std::string("", 1), DICECUP_STATUS_BAD_FUNC_ARG, "0"},
    {false, std::string("x", 2), DICECUP_STATUS_BAD_FUNC_ARG, "0"},
    {false, std::string("-32767", 7), DICECUP_STATUS_BAD_FUNC_ARG, "0"},
    {false, std::string("100\0", 5), DICECUP_STATUS_OK, "0"},
    {false, std::string("1\0" "7", 4), DICECUP_STATUS_OK, "1"},
    {false, std::string("-5\0" "2147483647", 14), DICECUP_STATUS_OK, "-5"},
    {true, std::string("7", 2), DICECUP_STATUS_OK, nullptr},
    {true, std::string("", 1), DICECUP_STATUS_BAD_COMMAND_ARG, nullptr},
};

void PrintTo(const GuardedCall &call, std::ostream *os)
{
    *os << (call.command ? "CommandProc" : "FuncProc") << " with the " << call.block.size()
        << " bytes \"";
    for (char c : call.block)
        *os << (c == '\0' ? std::string("\\0") : std::string(1, c));
    *os << '"';
}

class GuardedDicecup : public FreshDicecup {
protected:
    void SetUp() override
    {
        FreshDicecup::SetUp();
        guarded = MapGuardedPage();
    }

    void TearDown() override
    {
        UnmapGuardedPage(guarded);
        FreshDicecup::TearDown();
    }

    const char *PlaceAtPageEnd(const std::string &bytes)
    {
        char *start = guarded.page + guarded.pageSize - bytes.size();
        std::memcpy(start, bytes.data(), bytes.size());
        return start;
    }

    GuardedPage guarded{};
};

using GuardPageDeathTest = GuardedDicecup;

TEST_F(GuardPageDeathTest, ByteBehindThePageFaults)
{
    const volatile char *behind = guarded.page + guarded.pageSize;
    EXPECT_DEATH(static_cast<void>(*behind), "");
}

class GuardedBlock : public GuardedDicecup, public ::testing::WithParamInterface<GuardedCall> {};

TEST_P(GuardedBlock, CallReadsNothingPastItsLastString)
{
    const GuardedCall &call = GetParam();
    ASSERT_EQ(Command({"0"}), DICECUP_STATUS_OK);
    const char *block = PlaceAtPageEnd(call.block);
    if (call.command) {
        EXPECT_EQ(commandProc(block), call.status);
    } else {
        EXPECT_STREQ(funcProc(block), call.result);
        EXPECT_EQ(statProc(), call.status);
    }
}

std::string GuardedCallName(const ::testing::TestParamInfo<GuardedCall> &info)
{
    return "row" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Host, GuardedBlock, ::testing::ValuesIn(guardedCalls), GuardedCallName);

// Every call starts at the first string of its own block: after a call that
// read two longer strings, each short block at the page end would fault if
// the next call went on from where the last one stopped.
using GuardedCursor = GuardedDicecup;

TEST_F(GuardedCursor, EachCallReadsFromTheStartOfItsOwnBlock)
{
    EXPECT_EQ(Func({"10", "1000"}), "10");
    EXPECT_EQ(commandProc(PlaceAtPageEnd(std::string("0", 2))), DICECUP_STATUS_OK);
    EXPECT_EQ(Func({"10", "1000"}), "10");
    EXPECT_STREQ(funcProc(PlaceAtPageEnd(std::string("100\0", 5))), "3");
    EXPECT_STREQ(funcProc(PlaceAtPageEnd(std::string("100\0", 5))), "86");
}

} // namespace
