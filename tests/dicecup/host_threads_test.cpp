// Hosts that call from several threads.  One that takes turns, one call at
// a time from whichever thread, has one seed and one status code for all of
// them, and each thread keeps its own result text.  One that breaks the
// one-call-at-a-time rule by calling FuncProc from several threads at once
// gets draws mixed between the calls, but every call must still read only
// its own block and return an intact text.

#include "host_fixture.h"

#include "host_platform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

namespace {

using TurnTakingHost = FreshDicecup;

enum class Export { CommandProc, FuncProc, StatProc };

// One call of a host that takes turns: made on the test's own thread or on
// a thread started for it and joined before the next, with its one
// argument (none for StatProc), and what it returns: CommandProc's and
// StatProc's status code in decimal, or FuncProc's text.
struct TurnRow {
    bool onOtherThread;
    Export call;
    const char *argument;
    const char *result;
};

// Seed 0 gives the draws 0, 3 and 86 in [0, 100), wherever they are drawn.
const TurnRow turnRows[] = {
    {false, Export::CommandProc, "0", "0"},
    {true, Export::FuncProc, "100", "0"},
    {false, Export::FuncProc, "100", "3"},
    {true, Export::FuncProc, "100", "86"},
    {true, Export::FuncProc, "", "0"},
    {false, Export::StatProc, nullptr, "11"},
    {false, Export::CommandProc, "x", "14"},
    {true, Export::StatProc, nullptr, "14"},
    {true, Export::CommandProc, "0", "0"},
    {false, Export::StatProc, nullptr, "0"},
    {false, Export::FuncProc, "100", "0"},
};

struct Turn {
    DicecupCommandProcFn commandProc;
    DicecupFuncProcFn funcProc;
    DicecupStatProcFn statProc;
    const TurnRow *row;
    std::string result;
};

void TakeTurn(void *context, int)
{
    Turn &turn = *static_cast<Turn *>(context);
    const std::string block = MakeBlock({turn.row->argument == nullptr ? "" : turn.row->argument});
    switch (turn.row->call) {
    case Export::CommandProc:
        turn.result = std::to_string(turn.commandProc(block.c_str()));
        break;
    case Export::FuncProc:
        turn.result = turn.funcProc(block.c_str());
        break;
    case Export::StatProc:
        turn.result = std::to_string(turn.statProc());
        break;
    }
}

TEST_F(TurnTakingHost, ThreadsShareOneSeedAndOneStatusCode)
{
    int step = 0;
    for (const TurnRow &row : turnRows) {
        Turn turn{commandProc, funcProc, statProc, &row, ""};
        if (row.onOtherThread)
            ASSERT_TRUE(RunOnThreads(1, TakeTurn, &turn));
        else
            TakeTurn(&turn, 0);
        EXPECT_EQ(turn.result, row.result) << "step " << step;
        ++step;
    }
}

struct OtherText {
    DicecupFuncProcFn funcProc;
    const char *text;
    std::string copy;
};

void DrawOnOtherThread(void *context, int)
{
    OtherText &other = *static_cast<OtherText *>(context);
    other.text = other.funcProc(MakeBlock({"100"}).c_str());
    other.copy = other.text;
}

// A text lasts until the next FuncProc call on its own thread: a call on
// another thread writes a text of its own.
TEST_F(TurnTakingHost, EachThreadKeepsItsOwnResultText)
{
    ASSERT_EQ(Command({"0"}), DICECUP_STATUS_OK);
    const char *mine = funcProc(MakeBlock({"100"}).c_str());
    OtherText other{funcProc, nullptr, ""};
    ASSERT_TRUE(RunOnThreads(1, DrawOnOtherThread, &other));
    EXPECT_EQ(other.copy, "3");
    EXPECT_NE(other.text, mine);
    EXPECT_STREQ(mine, "0");
    EXPECT_STREQ(funcProc(MakeBlock({"100"}).c_str()), "86");
}

// Enough for the calls to overlap many times over: with the argument cursor
// shared between calls, a run of this length faulted every time.
constexpr int CallsPerThread = 200000;
constexpr int ThreadCount = 4;

// One block per thread, of different lengths, each ending at a page
// boundary, and the two arguments it holds.  Each thread's texts are its
// own, so every one of them must be a draw from that thread's range.  Two
// ranges give 11-character texts.
struct ThreadBlock {
    std::string bytes;
    std::int32_t a;
    std::int32_t b;
};

const ThreadBlock threadBlocks[ThreadCount] = {
    {std::string("10\0-32766", 10), 10, -32766},            // outside [-32766, 10)
    {std::string("-32766\0-10", 11), -32766, -10},          // -32766 to -11
    {std::string("100\0-100", 9), 100, -100},               // outside [-100, 100)
    {std::string("1000\0$7FFFFFFF", 15), 1000, 2147483647}, // 1000 to 2147483646
};

struct ThreadRun {
    DicecupFuncProcFn funcProc;
    const ThreadBlock *arguments;
    const char *block;
    int calls;
    int badTexts;      // texts that were no integer of at most 11 characters in the range
    char firstBad[13]; // the first of them, cut after 12 bytes
};

// Copies the result text into copy, reading no byte past its NUL and at
// most the 12 bytes of its buffer, each byte once.  True when it is a sign
// and digits or digits alone, at most 11 characters in all.
bool CopyIntegerText(const char *result, char (&copy)[13])
{
    const volatile char *text = result;
    int length = 0;
    while (length < 12 && (copy[length] = text[length]) != '\0')
        ++length;
    copy[length] = '\0';
    int first = copy[0] == '-' ? 1 : 0;
    if (length > 11 || length == first)
        return false;
    for (int i = first; i < length; ++i)
        if (copy[i] < '0' || copy[i] > '9')
            return false;
    return true;
}

// True when value is a draw for the arguments a and b: in [a, b) when
// b > a, outside [b, a) when b < a.
bool IsDrawFor(long long value, const ThreadBlock &arguments)
{
    if (arguments.b > arguments.a)
        return value >= arguments.a && value < arguments.b;
    return value < arguments.b || value >= arguments.a;
}

void CallFuncProc(void *context, int index)
{
    ThreadRun &run = static_cast<ThreadRun *>(context)[index];
    for (int i = 0; i < CallsPerThread; ++i) {
        char text[13];
        bool good = CopyIntegerText(run.funcProc(run.block), text) &&
                    IsDrawFor(std::strtoll(text, nullptr, 10), *run.arguments);
        if (!good && run.badTexts++ == 0)
            std::memcpy(run.firstBad, text, sizeof text);
        ++run.calls;
    }
}

class ConcurrentHost : public FreshDicecup {
protected:
    void SetUp() override
    {
        FreshDicecup::SetUp();
        for (GuardedPage &guarded : pages)
            guarded = MapGuardedPage();
    }

    void TearDown() override
    {
        for (GuardedPage guarded : pages)
            UnmapGuardedPage(guarded);
        FreshDicecup::TearDown();
    }

    GuardedPage pages[ThreadCount]{};
};

TEST_F(ConcurrentHost, FuncProcFromFourThreadsReadsOnlyItsOwnBlock)
{
    ThreadRun runs[ThreadCount]{};
    for (int i = 0; i < ThreadCount; ++i) {
        const std::string &bytes = threadBlocks[i].bytes;
        char *start = pages[i].page + pages[i].pageSize - bytes.size();
        std::memcpy(start, bytes.data(), bytes.size());
        runs[i].funcProc = funcProc;
        runs[i].arguments = &threadBlocks[i];
        runs[i].block = start;
    }
    ASSERT_TRUE(RunOnThreads(ThreadCount, CallFuncProc, runs));
    for (int i = 0; i < ThreadCount; ++i) {
        EXPECT_EQ(runs[i].calls, CallsPerThread) << "thread " << i;
        EXPECT_EQ(runs[i].badTexts, 0) << "thread " << i << ", first bad text \"" << runs[i].firstBad << '"';
    }
    // Every argument was usable, so no call reported a failure; and a host
    // that keeps to the rule again finds the library as it should be.
    EXPECT_EQ(statProc(), DICECUP_STATUS_OK);
    ASSERT_EQ(Command({"0"}), DICECUP_STATUS_OK);
    EXPECT_EQ(Func({"100"}), "0");
    EXPECT_EQ(Func({"100"}), "3");
}

// A host program with data of each thread's own, in the storage the
// loader sets up per thread: FuncProc's text is the plugin's, apart from
// the program's, so a call writes nothing into the host's data, and the
// host's writes to its own data leave the text as the call returned it.
// On the test's thread, whose storage was set up as the program started,
// and on one started after the plugin was loaded.

struct HostDataRun {
    DicecupFuncProcFn funcProc;
    std::string problems;
};

void DrawBesideTheHostsThreadData(void *context, int)
{
    HostDataRun &run = *static_cast<HostDataRun *>(context);
    unsigned char (&mine)[HostThreadBytesSize] = HostThreadBytes();
    std::memset(mine, 0xA5, sizeof mine);
    const char *text = run.funcProc(MakeBlock({"100"}).c_str());
    char returned[13];
    if (!CopyIntegerText(text, returned))
        run.problems += "no draw returned; ";
    std::size_t kept = static_cast<std::size_t>(std::count(std::begin(mine), std::end(mine), 0xA5));
    if (kept != HostThreadBytesSize)
        run.problems += std::to_string(HostThreadBytesSize - kept) + " bytes of the host's changed by the call; ";
    std::memset(mine, 0x5A, sizeof mine);
    char after[13];
    CopyIntegerText(text, after);
    if (std::strcmp(after, returned) != 0)
        run.problems += "text \"" + std::string(returned) + "\" changed by the host's writes to \"" + after + "\"; ";
}

TEST_F(TurnTakingHost, ResultTextAndTheHostsThreadDataStayApart)
{
    HostDataRun onThisThread{funcProc, ""};
    DrawBesideTheHostsThreadData(&onThisThread, 0);
    EXPECT_EQ(onThisThread.problems, "");
    HostDataRun onAnother{funcProc, ""};
    ASSERT_TRUE(RunOnThreads(1, DrawBesideTheHostsThreadData, &onAnother));
    EXPECT_EQ(onAnother.problems, "");
}

} // namespace
