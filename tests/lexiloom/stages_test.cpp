// A window pass and the merge, run in-process on hand-made stage files:
// comment pieces, short and unterminated lines, zero bytes, CR and Ctrl-Z,
// lists longer than a read or than the output buffer.
#include "run_fixture.h"
#include "scratch_folder.h"
#include "stage_fixture.h"
#include "stages.h"
#include "table_rows.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <cstdio>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

const std::string kUpper79 = "ABCDEF" + std::string(73, 'x');

// 10,000 distinct lines of 8 bytes: 80,000 bytes.
std::string TenThousandLines()
{
    std::string lines;
    for (int i = 0; i < 10000; i++) {
        char line[16];
        std::snprintf(line, sizeof line, "%06d\r\n", i);
        lines += line;
    }
    return lines;
}

const std::string kTenThousandLines = TenThousandLines();

std::string Repeated(const std::string &line, int count)
{
    std::string lines;
    for (int i = 0; i < count; i++)
        lines += line;
    return lines;
}

// The Ctrl-Z ends the list inside its first read of 64 KiB, and more than
// that read follows it: nothing after the Ctrl-Z is read, from the rest of
// that read or from the next.
const std::string kCtrlZBeforeMoreThanOneRead = "abcdef\r\nabc\x1a" + Repeated("abcdef\r\n", 9000);

// Copied to the 64 KiB output buffer: "abcde" of line 9,362 ends at the
// buffer's next-to-last byte, so its CR LF falls on the last byte and the
// first of the next buffer.
const std::string kCrLfAcrossTheOutputBuffer = "x\r\n" + Repeated("abcde\r\n", 9400);

class StageFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        entered.emplace(folder);
        StartStages();
    }
    void TearDown() override
    {
        ReleaseStageFiles();
        entered.reset();
        RemoveScratchFolder(folder);
    }

    fs::path folder = MakeScratchFolder();
    std::optional<EnteredFolder> entered;
};

struct WindowCase {
    const char *name;
    bool hasArrangement;
    std::string arrangement;
    int first;
    int end;
    std::string windows;
};

class WindowPass : public StageFolder, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(WindowPass, WritesOneWindowPerLine)
{
    const WindowCase &c = GetParam();
    if (c.hasArrangement)
        PutStageFile("2base.txt", c.arrangement);
    WriteWindowList(c.first, c.end, "redis43.txt");
    std::string windows = ReadFileBytes("redis43.txt");
    EXPECT_TRUE(windows == c.windows) << DescribeDifference(windows, c.windows);
}

INSTANTIATE_TEST_SUITE_P(
    Arrangements, WindowPass,
    ::testing::Values(
        WindowCase{"PieceStartingWithHashIsSkipped", true,
                   "abcdef\r\n" + kUpper79 + "#bcdef\r\nghijkl\r\n", 0, 3, "abc\r\nABC\r\nghi\r\n"},
        WindowCase{"ShortSecondPiece", true, kUpper79 + "yz\r\n", 1, 4, "BCD\r\nz\r\n"},
        WindowCase{"ShortLinesGiveWhatTheyHold", true, "ab\r\n\r\nabcdef", 1, 4, "b\r\n\r\nbcd\r\n"},
        WindowCase{"LoneCrsDropped", true, "ab\rcdef\r\n\r\r\n", 0, 3, "abc\r\n\r\n"},
        WindowCase{"CtrlZEndsTheList", true, "abcdef\r\n\x1a" "ghijkl\r\n", 2, 5, "cde\r\n"},
        WindowCase{"CtrlZEndsAListLongerThanOneRead", true, kCtrlZBeforeMoreThanOneRead, 0, 3,
                   "abc\r\nabc\r\n"},
        WindowCase{"ZeroBytesCopied", true, "a\0cdef\r\n"s, 0, 3, "a\0c\r\n"s},
        WindowCase{"EmptyArrangementList", true, "", 0, 6, ""},
        WindowCase{"OnlyComments", true, "#abcde\r\n#\r\n", 0, 6, ""},
        WindowCase{"NoArrangementList", false, "", 0, 3, ""}),
    RowName<WindowCase>);

// The cleanup pass has deleted the name before a stage runs: whatever
// stands there when the stage creates its file is left as it is.
TEST_F(StageFolder, WindowListNeverWritesOverWhatStandsAtItsName)
{
    PutStageFile("2base.txt", "abcdef\r\n");
    WriteFileBytes("redis43.txt", "not this run's\r\n");
    WriteWindowList(2, 6, "redis43.txt");
    EXPECT_EQ(ReadFileBytes("redis43.txt"), "not this run's\r\n");
}

// A run makes each of its twelve stage files once, and the run holds each
// until the end: one more cannot be held, so it is refused, and left
// uncreated, as one too many.  The twelve are still read back.
TEST_F(StageFolder, AStageFileBeyondTheRunsTwelveIsRefused)
{
    for (const ::WindowPass &pass : kWindowPasses)
        PutStageFile(pass.fileName, "abc\r\n");
    PutStageFile(kArrangementList, "abcdef\r\n");
    PutStageFile(kMergedDraft, "");
    EXPECT_FALSE(HasFailed());
    CreateStageFile("one-too-many.txt");
    EndOutput();
    EXPECT_TRUE(HasFailed());
    EXPECT_FALSE(fs::exists("one-too-many.txt"));
    testing::internal::CaptureStderr();
    ReportFailure();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), FailureLine("cannot create", "one-too-many.txt", EMFILE));
    EXPECT_TRUE(OpenStageFile("redis61.txt"));
    char line[kLineBufferSize];
    EXPECT_EQ(ReadLine(line), 4);
    EndInput();
}

struct MergeCase {
    const char *name;
    std::map<std::string, std::string> windowLists;   // the others are empty
    std::string complete;
};

class Merge : public StageFolder, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(Merge, CopiesTheListsInPassOrder)
{
    const std::map<std::string, std::string> &lists = GetParam().windowLists;
    for (const ::WindowPass &pass : kWindowPasses) {
        auto list = lists.find(pass.fileName);
        PutStageFile(pass.fileName, list == lists.end() ? "" : list->second);
    }
    WriteFileBytes("complete.txt", std::string(50000, 'j'));
    WriteMergedList();
    std::string complete = ReadFileBytes("complete.txt");
    EXPECT_TRUE(complete == GetParam().complete) << DescribeDifference(complete, GetParam().complete);
}

INSTANTIATE_TEST_SUITE_P(
    WindowLists, Merge,
    ::testing::Values(
        MergeCase{"PassOrderNotNameOrder",
                  {{"redis61.txt", "f\r\n"}, {"redis31.txt", "a\r\n"}, {"redis42.txt", "d\r\n"}},
                  "a\r\nd\r\nf\r\n"},
        MergeCase{"CommentLinesSkipped", {{"redis31.txt", "abc\r\n#bc\r\nbca\r\n"}}, "abc\r\nbca\r\n"},
        MergeCase{"ZeroByteEndsWhatIsCopied", {{"redis31.txt", "a\0b\r\nxyz\r\n\0zz\r\n"s}}, "axyz\r\n"},
        MergeCase{"LastLineWithoutLineFeedContinues", {{"redis31.txt", "abc\r\nde"}, {"redis32.txt", "f\r\n"}},
                  "abc\r\ndef\r\n"},
        MergeCase{"LongLineGivenBackWhole", {{"redis31.txt", std::string(200, 'q') + "\r\n"}},
                  std::string(200, 'q') + "\r\n"},
        MergeCase{"PieceStartingWithHashSkipped", {{"redis31.txt", kUpper79 + "#tail\r\nok\r\n"}},
                  kUpper79 + "ok\r\n"},
        MergeCase{"CrAndCtrlZ", {{"redis31.txt", "a\rb\r\n\x1a" "zzz\r\n"}, {"redis32.txt", "c\r\n"}},
                  "ab\r\nc\r\n"},
        MergeCase{"NoWindowLists", {}, ""},
        // More than the 64 KiB that a run's own lists ever fill: the output
        // is flushed on the way, and no byte is lost or doubled.
        MergeCase{"LongerThanTheOutputBuffer",
                  {{"redis31.txt", kTenThousandLines}, {"redis32.txt", "end\r\n"}},
                  kTenThousandLines + "end\r\n"},
        MergeCase{"CrLfAcrossTheEndOfTheOutputBuffer", {{"redis31.txt", kCrLfAcrossTheOutputBuffer}},
                  kCrLfAcrossTheOutputBuffer}),
    RowName<MergeCase>);

// A window list the run could not make adds nothing to the merge, whatever
// the reading before it left unread: here the first one, after a partly
// read arrangement list.  The run has failed, so the merge stays in its draft.
TEST_F(StageFolder, AWindowListThatCannotBeOpenedAddsNothing)
{
    PutStageFile(kArrangementList, "abcdef\r\nleft unread\r\n");
    ASSERT_TRUE(OpenStageFile(kArrangementList));
    char line[kLineBufferSize];
    ASSERT_EQ(ReadLine(line), 7);
    EndInput();
    for (const ::WindowPass &pass : kWindowPasses)
        if (std::string(pass.fileName) != "redis31.txt")
            PutStageFile(pass.fileName, std::string(pass.fileName) + "\r\n");
    WriteMergedList();
    ASSERT_TRUE(OpenStageFile(kMergedDraft));
    std::string merged;
    int length;
    while ((length = ReadLine(line)) > 0)
        merged.append(line, static_cast<std::size_t>(length));
    EndInput();
    EXPECT_EQ(merged, "redis32.txt\nredis33.txt\nredis34.txt\nredis41.txt\nredis42.txt\nredis43.txt\n"
                      "redis51.txt\nredis52.txt\nredis61.txt\n");
}

// The draft takes the result's place whole, every byte as the merge wrote
// it, whichever way it gets there: renamed over a plain earlier file,
// copied into a draft beside the file a link leads to, or copied into an
// earlier file with a second name.  (A merge writes no zero byte, but a
// copy that stopped at one, or at a piece of a long line, would lose
// bytes.)
enum class EarlierKind { File, Link, TwoNames };

struct DraftCase {
    const char *name;
    EarlierKind earlier;
    std::string draft;          // as written through the text stream
};

class ResultFromDraft : public StageFolder, public ::testing::WithParamInterface<DraftCase> {};

TEST_P(ResultFromDraft, TakesEveryByte)
{
    const DraftCase &c = GetParam();
    fs::path file = "complete.txt";
    if (c.earlier == EarlierKind::Link) {
        fs::create_directory("elsewhere");
        file = "elsewhere/result.txt";
        fs::create_symlink(file, "complete.txt");
    }
    WriteFileBytes(file, std::string(90000, 'j'));
    if (c.earlier == EarlierKind::TwoNames)
        fs::create_hard_link(file, "second-name.txt");
    PutStageFile("complete.new", c.draft);
    ASSERT_TRUE(CheckResultFile("complete.txt"));
    ReplaceResultFile("complete.new", "complete.txt");
    ReleaseStageFiles();
    EXPECT_FALSE(HasFailed());
    std::string expected;
    for (char byte : c.draft)
        expected += byte == '\n' ? "\r\n"s : std::string(1, byte);
    std::string complete = ReadFileBytes(file);
    EXPECT_TRUE(complete == expected) << DescribeDifference(complete, expected);
}

std::vector<DraftCase> DraftCases()
{
    const std::string draft = "ab\0cd\n"s + std::string(200, 'q') + "\n" + Repeated("0123456\n", 10000);
    std::vector<DraftCase> cases = {{"RenamedOverAFile", EarlierKind::File, draft},
                                    {"IntoAFileWithASecondName", EarlierKind::TwoNames, draft},
                                    {"EmptyIntoAFileWithASecondName", EarlierKind::TwoNames, ""}};
#ifndef _WIN32
    cases.push_back({"BesideALinkedFile", EarlierKind::Link, draft});
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Replacement, ResultFromDraft, ::testing::ValuesIn(DraftCases()), RowName<DraftCase>);

} // namespace
