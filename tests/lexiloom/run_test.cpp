// lexiloom end to end: bytes on standard input, the files it leaves behind.
#include "expected_run.h"
#include "run_fixture.h"
#include "scratch_folder.h"
#include "table_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

const std::string kZeros(6, '\0');

struct InputCase {
    const char *name;
    std::string input;
    std::string letters;        // the letter set the input must give
    long lineFeeds = -1;        // documented line-feed count of the result
    std::string head;           // documented first bytes of the result
    std::string tail;           // documented last bytes of the result
};

std::string Repeat(const std::string &text, int times)
{
    std::string repeated;
    for (int i = 0; i < times; i++)
        repeated += text;
    return repeated;
}

std::vector<InputCase> InputCases()
{
    return {
        {"PlainWord", "abcdef\n", "abcdef", 7200, "abc\r\nabc\r\n", "fedcba\r\n"},
        {"LeadingBlanks", "   abcdef", "abcdef", 7200, "abc\r\n", "fedcba\r\n"},
        {"EveryWhitespaceByteFirst", " \t\n\v\f\r\n\r abcdef \n", "abcdef", 7200, "", ""},
        {"BlankEndsTheWord", "abc def", "abc\0\0\0"s, -1, "", ""},
        {"SeventhLetterIgnored", "abcdefg\n", "abcdef", 7200, "", ""},
        {"EmptyInput", "", kZeros, 0, "", ""},
        {"WhitespaceOnly", " \t\r\n\v\f", kZeros, 0, "", ""},
        {"CtrlZFirst", "\x1a" "abcdef\n", kZeros, 0, "", ""},
        {"CommentLetter", "#bcdef\n", "#bcdef", 5280, "", ""},
        {"RepeatedLetter", "aabcde", "aabcde", 7200, "aab\r\n", ""},
        {"FourLetters", "abcd", "abcd\0\0"s, -1, "", ""},
        {"ThreeLetters", "abc", "abc\0\0\0"s, 144, Repeat("abc\r\n", 6) + Repeat("ab", 18) + "acb\r\n", ""},
        {"ZeroByteInsideWord", "ab\0cdef\n"s, "ab\0\0\0\0"s, -1, "", ""},
        {"ZeroByteFirst", "\0bcdef\n"s, "\0bcdef"s, -1, "", ""},
        {"CrInsideWordIsDropped", "ab\rcdef", "abcdef", 7200, "", ""},
        {"CrAndCtrlZInsideWord", "ab\rcd\x1a" "ef\n", "abcd\0\0"s, -1, "", ""},
        {"HighBytesAreLetters", "\x80\xff\xa0\x85\xc3\xa9\n", "\x80\xff\xa0\x85\xc3\xa9", 7200, "", ""},
        {"ControlBytesAreLetters", "\x01\x1c\x1d\x1e\x1f\x7f", "\x01\x1c\x1d\x1e\x1f\x7f", 7200, "", ""},
        {"HundredThousandByteWord", "lmnopq" + std::string(99994, 'r'), "lmnopq", 7200, "lmn\r\n",
         "qponml\r\n"},
    };
}

class InputTable : public LexiloomRun, public ::testing::WithParamInterface<InputCase> {};

TEST_P(InputTable, LeavesOnlyTheExpectedResult)
{
    const InputCase &c = GetParam();
    ASSERT_EQ(c.letters.size(), 6u);
    EXPECT_EQ(ExpectedLetters(c.input), c.letters) << "the model reads another word";
    ChildRun run;
    run.input = c.input;
    ExpectSucceeded(Run(run));
    ASSERT_EQ(NamesIn(work), std::set<std::string>{kCompleteName});

    std::string complete = ExpectComplete(work, ExpectedCompleteFor(c.letters));
    // Every line feed reaches the file as CR LF, and no CR stands alone.
    auto lineFeeds = std::count(complete.begin(), complete.end(), '\n');
    EXPECT_EQ(std::count(complete.begin(), complete.end(), '\r'), lineFeeds);
    for (std::size_t at = complete.find('\n'); at != std::string::npos; at = complete.find('\n', at + 1)) {
        ASSERT_TRUE(at > 0 && complete[at - 1] == '\r') << "bare line feed at byte " << at;
    }
    if (c.lineFeeds >= 0) {
        EXPECT_EQ(lineFeeds, c.lineFeeds);
    }
    EXPECT_TRUE(StartsWith(complete, c.head));
    EXPECT_TRUE(complete.size() >= c.tail.size()
                && complete.compare(complete.size() - c.tail.size(), c.tail.size(), c.tail) == 0);
}

INSTANTIATE_TEST_SUITE_P(Inputs, InputTable, ::testing::ValuesIn(InputCases()),
                         RowName<InputCase>);

// The documented shape of the reference result, checked on the yardstick
// itself so that a wrong model cannot agree with a wrong program.
TEST(ExpectedRun, MatchesTheDocumentedLists)
{
    std::string arrangement = ExpectedArrangementList("abcdef");
    EXPECT_EQ(arrangement.size(), 5760u);
    EXPECT_EQ(arrangement.substr(0, 48), "abcdef\r\nabcdfe\r\nabcedf\r\nabcefd\r\nabcfde\r\nabcfed\r\n");
    EXPECT_EQ(arrangement.substr(119 * 8, 16), "afedcb\r\nbacdef\r\n");
    EXPECT_EQ(arrangement.substr(239 * 8, 16), "bfedca\r\ncabdef\r\n");
    EXPECT_EQ(arrangement.substr(717 * 8), "fedbca\r\nfedcab\r\nfedcba\r\n");

    std::vector<WindowSpec> windows = WindowsInPassOrder();
    ASSERT_EQ(windows.size(), 10u);
    EXPECT_EQ(windows[0].name, "redis31.txt");
    EXPECT_EQ(windows[4].name, "redis41.txt");
    EXPECT_EQ(windows[6].first, 2);
    EXPECT_EQ(windows[6].end, 6);
    EXPECT_EQ(windows[9].name, "redis61.txt");
    EXPECT_EQ(ExpectedWindowList(arrangement, 0, 6), arrangement);
    std::string redis43 = ExpectedWindowList(arrangement, 2, 6);
    EXPECT_EQ(redis43.size(), 720u * 6);
    EXPECT_TRUE(StartsWith(redis43, "cdef\r\n"));
    EXPECT_EQ(redis43.substr(redis43.size() - 6), "dcba\r\n");

    std::string aabcde = ExpectedArrangementList("aabcde");
    EXPECT_EQ(aabcde.substr(0, 8), "aabcde\r\n");
    EXPECT_EQ(aabcde.substr(120 * 8, 8), "aabcde\r\n");
    std::string hash = ExpectedArrangementList("#bcdef");
    EXPECT_EQ(ExpectedWindowList(hash, 1, 4).size(), 600u * 5);
}

TEST_F(LexiloomRun, LeftoversOfAnEarlierRunAreDeletedAndTheResultReplaced)
{
    // Each leftover is a second name of a file outside: deleting the name
    // leaves that file as it was, writing through the name would not.
    std::vector<std::string> names = StageFileNames();
    for (const std::string &name : names) {
        std::string junk = name == kArrangementName ? Repeat("#junk\r\nzzzzzz\r\n", 200000)
                                                    : "junk " + name + "\x1a\r\n";
        WriteFileBytes(outside / name, junk);
        fs::create_hard_link(outside / name, work / name);
    }
    WriteFileBytes(outside / kCompleteName, std::string(100000, 'j'));
    fs::create_hard_link(outside / kCompleteName, work / kCompleteName);

    ChildRun run;
    run.input = "abcdef\n";
    ExpectSucceeded(Run(run));
    EXPECT_EQ(NamesIn(work), std::set<std::string>{kCompleteName});
    std::string expected = ExpectedCompleteFor("abcdef");
    ExpectComplete(work, expected);
    for (const std::string &name : names) {
        EXPECT_TRUE(StartsWith(ReadFileBytes(outside / name), name == kArrangementName ? "#junk" : "junk "))
            << name << " was written through, not deleted first";
    }
    // The earlier file gets the new result, so its other name shows it too.
    EXPECT_EQ(ReadFileBytes(outside / kCompleteName), expected);
}

// Each line of the arrangement list reaches the file as it is written: one
// write call a line.  The window lists and the result, 86,400 bytes between
// them, go out in large writes, a few at most per file.
TEST_F(LexiloomRun, ArrangementFlushedLineByLineTheRestInLargeWrites)
{
    ChildRun run;
    run.input = "abcdef\n";
    RunOutcome outcome = Run(run);
    ExpectSucceeded(outcome);
    if (outcome.writeCalls < 0)
        GTEST_SKIP() << "the write calls of an ended child cannot be counted here";
    EXPECT_GE(outcome.writeCalls, 720 + 11);
    EXPECT_LE(outcome.writeCalls, 720 + 40);
}

// A new result gets read and write less the file-creation mask; one that
// replaces an earlier result gets that file's bits, whatever the mask.
struct MaskCase {
    const char *name;
    int mask;
    unsigned earlier;           // the earlier result's bits, 0: none
    unsigned mode;
};

class MaskTable : public LexiloomRun, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(MaskTable, ResultGetsTheBitsItShould)
{
    std::string why;
    if (!CanSetFileMask(&why))
        GTEST_SKIP() << why;
    if (GetParam().earlier != 0) {
        WriteFileBytes(work / kCompleteName, "earlier\r\n");
        fs::permissions(work / kCompleteName, static_cast<fs::perms>(GetParam().earlier));
    }
    ChildRun run;
    run.input = "abcdef";
    run.fileMask = GetParam().mask;
    ExpectSucceeded(Run(run));
    ASSERT_EQ(NamesIn(work), std::set<std::string>{kCompleteName});
    EXPECT_EQ(FileModeOf((work / kCompleteName).string()), GetParam().mode);
}

INSTANTIATE_TEST_SUITE_P(Masks, MaskTable,
                         ::testing::Values(MaskCase{"Mask022", 022, 0, 0644}, MaskCase{"Mask000", 0, 0, 0666},
                                           MaskCase{"Mask077", 077, 0, 0600}, MaskCase{"Mask027", 027, 0, 0640},
                                           MaskCase{"EarlierResultsBitsUnderMask022", 022, 0604, 0604},
                                           MaskCase{"EarlierResultsBitsUnderMask077", 077, 0664, 0664}),
                         RowName<MaskCase>);

} // namespace
