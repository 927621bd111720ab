// How much of standard input a run takes, and when it stops waiting for
// more.  Each read asks for 64 KiB, and reading stops once the word has
// ended; a word keeps its first seven bytes, so an eighth tells the run
// all it needs.
#include "expected_run.h"
#include "run_fixture.h"
#include "scratch_folder.h"
#include "table_rows.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr long long kReadSize = 64 * 1024;

struct ConsumedCase {
    const char *name;
    std::string input;
    std::string letters;
    long long consumed;         // bytes the run's reads take from the file
};

// Lines after the word, size bytes of them.
std::string RestOfTheInput(std::size_t size)
{
    std::string rest;
    while (rest.size() < size)
        rest += "more input after the word\n";
    rest.resize(size);
    return rest;
}

// Standard input is a file, as in `{ lexiloom; cat; } < file`: the run's
// reads leave the file's offset where the next reader of it, cat, goes on.
class InputConsumed : public LexiloomRun, public ::testing::WithParamInterface<ConsumedCase> {};

TEST_P(InputConsumed, NextReaderGetsWhatTheReadsLeft)
{
    std::string why;
    if (!CanGiveOddInput(&why))
        GTEST_SKIP() << why;
    const ConsumedCase &c = GetParam();
    ASSERT_EQ(ExpectedLetters(c.input), c.letters);
    WriteFileBytes(outside / "input", c.input);
    ChildRun run;
    run.inputPath = (outside / "input").string();
    RunOutcome outcome = Run(run);
    ExpectSucceeded(outcome);
    EXPECT_EQ(NamesIn(work), std::set<std::string>{kCompleteName});
    ExpectComplete(work, ExpectedCompleteFor(c.letters));
    EXPECT_EQ(outcome.inputOffset, c.consumed) << "of a file of " << c.input.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(
    Files, InputConsumed,
    ::testing::Values(
        // One read takes the whole small file: nothing is left for cat.
        ConsumedCase{"WordAndTwoHundredBytes", "abcdef\n" + RestOfTheInput(200), "abcdef", 207},
        ConsumedCase{"WordAtTheStartOfALargeFile", "abcdef\n" + RestOfTheInput(100000), "abcdef", kReadSize},
        ConsumedCase{"WordBeginsBeyondTheFirstRead",
                     std::string(70000, ' ') + "planet\n" + RestOfTheInput(100000), "planet", 2 * kReadSize},
        // "pla" in the first read, "net" and the line feed in the second.
        ConsumedCase{"WordEndsBeyondTheFirstRead",
                     std::string(kReadSize - 3, '\n') + "planet\n" + RestOfTheInput(100000), "planet",
                     2 * kReadSize}),
    RowName<ConsumedCase>);

struct OpenPipeCase {
    const char *name;
    std::string input;
    bool waits;                 // for more input, else it runs to its end
};

// The word on a pipe whose writer keeps it open.  A seventh byte is read
// and kept, and the word may still go on, so the run waits for what comes
// next, holding nothing; an eighth byte shows the word to be longer than
// the seven it keeps, and the run goes on without waiting for its end.
class InputLeftOpen : public LexiloomRun, public ::testing::WithParamInterface<OpenPipeCase> {};

TEST_P(InputLeftOpen, RunWaitsOnlyWhileTheWordMayGoOn)
{
    const OpenPipeCase &c = GetParam();
    ChildRun run;
    run.input = c.input;
    run.inputLeftOpen = true;
    if (c.waits)
        run.timeoutMilliseconds = static_cast<int>(4 * kChildStartTime.count());
    RunOutcome outcome = Run(run);
    if (c.waits) {
        EXPECT_TRUE(outcome.timedOut) << "the run ended before the end of its word";
        EXPECT_EQ(NamesIn(work), std::set<std::string>{});
        return;
    }
    ExpectSucceeded(outcome);
    EXPECT_EQ(NamesIn(work), std::set<std::string>{kCompleteName});
    ExpectComplete(work, ExpectedCompleteFor("abcdef"));
}

INSTANTIATE_TEST_SUITE_P(Words, InputLeftOpen,
                         ::testing::Values(OpenPipeCase{"SevenBytesThenNothingWaits", "abcdefg", true},
                                           OpenPipeCase{"EightBytesThenNothingIsEnough", "abcdefgh", false}),
                         RowName<OpenPipeCase>);

} // namespace
