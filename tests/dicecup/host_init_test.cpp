// Init, a fresh load, and the promise that no call allocates.

#include "host_fixture.h"

#include "host_platform.h"

#include <cstdlib>
#include <cstring>
#include <set>

namespace {

using HostInit = FreshDicecup;

TEST_F(HostInit, StoresThreeAndSixtyFourAndReturnsTheKeywordEveryTime)
{
    const char *first = nullptr;
    for (std::int32_t unused : {0, -1, 2147483647}) {
        // Init gets the addresses of the middle two cells; the outer -9s reveal a write that
        // strays to either side.
        std::int32_t cells[4] = {-9, -9, -9, -9};
        const char *keyword = init(unused, unused, unused, &cells[1], &cells[2]);
        EXPECT_EQ(cells[0], -9);
        EXPECT_EQ(cells[1], 3);
        EXPECT_EQ(cells[2], 64);
        EXPECT_EQ(cells[3], -9);
        ASSERT_NE(keyword, nullptr);
        EXPECT_STREQ(keyword, "RANDOM");
        if (first == nullptr)
            first = keyword;
        // Compares addresses, not text: each call must return the same pointer.
        EXPECT_EQ(keyword, first);
    }
}

TEST_F(HostInit, LeavesTheStatusCodeAlone)
{
    std::int32_t cell4 = 0;
    std::int32_t cell5 = 0;
    ASSERT_EQ(Command({"x"}), DICECUP_STATUS_BAD_COMMAND_ARG);
    init(0, 0, 0, &cell4, &cell5);
    EXPECT_EQ(statProc(), DICECUP_STATUS_BAD_COMMAND_ARG);
    // This failure sets a different code, so the second check cannot pass on the status left by
    // the failed command.
    EXPECT_EQ(Func({""}), "0");
    init(0, 0, 0, &cell4, &cell5);
    EXPECT_EQ(statProc(), DICECUP_STATUS_BAD_FUNC_ARG);
}

// The first draws that seeds from first to last milliseconds since midnight
// UTC would give, the range running over midnight when last < first.
std::set<std::string> FirstDrawsBetween(std::uint32_t first, std::uint32_t last)
{
    std::set<std::string> draws;
    // The end test follows the insert, so equal bounds still give one draw; 86399999 to 1 covers
    // the seeds 86399999, 0 and 1.
    for (std::uint32_t ms = first;; ms = (ms + 1) % 86400000u) {
        draws.insert(RevealingDraw(static_cast<std::int32_t>(ms)));
        if (ms == last)
            return draws;
    }
}

TEST_F(HostInit, SeedsFromTheClockOnEveryCall)
{
    std::int32_t cell4 = 0;
    std::int32_t cell5 = 0;
    // A known seed goes in first: if Init left it alone, the draw would be 0 or 673879065, the
    // images of seeds 0 and 5.
    for (const char *seedBetween : {"0", "5"}) {
        ASSERT_EQ(Command({seedBetween}), DICECUP_STATUS_OK);
        std::uint32_t before = ReadUtcMilliseconds();
        init(0, 0, 0, &cell4, &cell5);
        std::uint32_t after = ReadUtcMilliseconds();
        // Adding a day before subtracting keeps the unsigned difference right over midnight:
        // 86399990 to 5 gives 15. The limit also keeps the expected set small.
        ASSERT_LT((after + 86400000u - before) % 86400000u, 10000u) << "the clock jumped";
        std::set<std::string> expected = FirstDrawsBetween(before, after);
        std::string draw = Func({"-1"});
        EXPECT_TRUE(expected.count(draw) == 1)
            << "draw " << draw << " fits no seed from " << before << " to " << after << " ms";
    }
}

TEST_F(HostInit, ReloadStartsFromSeedZeroAndStatusZero)
{
    // Leaves a nonzero seed and an error status behind, so that either would show if it survived
    // the reload; seed 12345 would draw 38 first, not 0.
    ASSERT_EQ(Command({"12345"}), DICECUP_STATUS_OK);
    EXPECT_EQ(Func({""}), "0");
    ASSERT_EQ(statProc(), DICECUP_STATUS_BAD_FUNC_ARG);
    Reload();
    EXPECT_EQ(statProc(), DICECUP_STATUS_OK);
    EXPECT_EQ(Func({"100"}), "0");
    EXPECT_EQ(Func({"100"}), "3");
}

TEST_F(HostInit, NoCallAllocates)
{
    if (!AllocationCountWorks())
        GTEST_SKIP() << "no allocation hook could be installed";

    // The count sees allocations made here, in the C library and in the C++
    // runtime, that is in other modules than this program.
    std::uint64_t sanity = AllocationCount();
    // The volatile pointers keep the compiler from removing these unused allocation pairs, which
    // would leave nothing to count.
    void *volatile fromMalloc = std::malloc(24);
    std::free(fromMalloc);
    char *volatile fromStrdup = strdup("RANDOM");
    std::free(fromStrdup);
    int *volatile fromNew = new int(7);
    delete fromNew;
    ASSERT_GE(AllocationCount() - sanity, 3u);

    // The blocks are built before counting starts, since std::string may itself allocate. For the
    // same reason results go into plain arrays and are checked only after the count is read.
    const std::string seed = MakeBlock({"0"});
    const std::string badSeed = MakeBlock({"x"});
    const std::string one = MakeBlock({"100"});
    const std::string two = MakeBlock({"-5", "2147483647"});
    const std::string badSecond = MakeBlock({"100", "x"});
    const std::string badFirst = MakeBlock({""});
    std::int32_t cell4 = 0;
    std::int32_t cell5 = 0;
    std::int32_t statuses[4];
    // Twelve bytes hold the longest 32-bit result, the 11 characters of -2147483648, and its NUL.
    char texts[4][12];

    std::uint64_t start = AllocationCount();
    const char *keyword = init(0, 0, 0, &cell4, &cell5);
    statuses[0] = commandProc(badSeed.c_str());
    statuses[1] = commandProc(seed.c_str());
    std::strcpy(texts[0], funcProc(one.c_str()));
    std::strcpy(texts[1], funcProc(two.c_str()));
    std::strcpy(texts[2], funcProc(badSecond.c_str()));
    std::strcpy(texts[3], funcProc(badFirst.c_str()));
    statuses[2] = statProc();
    statuses[3] = commandProc(seed.c_str());
    std::uint64_t end = AllocationCount();

    EXPECT_EQ(end - start, 0u);
    EXPECT_STREQ(keyword, "RANDOM");
    EXPECT_EQ(statuses[0], DICECUP_STATUS_BAD_COMMAND_ARG);
    EXPECT_EQ(statuses[1], DICECUP_STATUS_OK);
    // The texts follow from seed 0, set after Init's clock seed: the first draw is 0, the second
    // is -5 + 67387907 = 67387902, and the third, with its unusable second argument ignored, is
    // 86.
    EXPECT_STREQ(texts[0], "0");
    EXPECT_STREQ(texts[1], "67387902");
    EXPECT_STREQ(texts[2], "86");
    EXPECT_STREQ(texts[3], "0");
    EXPECT_EQ(statuses[2], DICECUP_STATUS_BAD_FUNC_ARG);
    EXPECT_EQ(statuses[3], DICECUP_STATUS_OK);
}

} // namespace
