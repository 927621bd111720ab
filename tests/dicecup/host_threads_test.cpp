// A host that breaks the one-call-at-a-time rule: FuncProc from several
// threads at once.  The draws and texts of overlapping calls may mix, but
// every call must still read only its own block, and every text it returns
// must end within its 12-byte buffer.

#include "host_fixture.h"

#include "host_platform.h"

#include <cstring>
#include <string>

namespace {

// Enough for the calls to overlap many times over: with the argument cursor
// shared between calls, a run of this length faulted every time.
constexpr int CallsPerThread = 200000;
constexpr int ThreadCount = 4;

// One block per thread, of different lengths, each ending at a page
// boundary.  No range gives a one-character text, so byte 1 of the result
// buffer only ever holds a digit and any mix of texts a reader can see is a
// sign or digit followed by digits.  Two ranges give 11-character texts.
const std::string threadBlocks[ThreadCount] = {
    std::string("10\0-32766", 10),      // outside [-32766, 10)
    std::string("-32766\0-10", 11),     // -32766 to -11
    std::string("100\0-100", 9),        // outside [-100, 100)
    std::string("1000\0$7FFFFFFF", 15), // 1000 to 2147483646
};

struct ThreadRun {
    DicecupFuncProcFn funcProc;
    const char *block;
    int calls;
    int badTexts;      // texts that were no integer of at most 11 characters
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

void CallFuncProc(void *context, int index)
{
    ThreadRun &run = static_cast<ThreadRun *>(context)[index];
    for (int i = 0; i < CallsPerThread; ++i) {
        char text[13];
        if (!CopyIntegerText(run.funcProc(run.block), text) && run.badTexts++ == 0)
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
        const std::string &bytes = threadBlocks[i];
        char *start = pages[i].page + pages[i].pageSize - bytes.size();
        std::memcpy(start, bytes.data(), bytes.size());
        runs[i].funcProc = funcProc;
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

} // namespace
