// lexiloom when its files fail: a directory in the way, a file size limit,
// a full disk, an arrangement list it may not delete, a stage file deleted
// or made unreadable between stages, standard input that cannot be read,
// too few handles.  Every stage still runs, the run ends with status 255
// and one line naming the first failure, and no stage file that could be
// deleted is left behind.
#include "expected_run.h"
#include "fault_injection.h"
#include "run_fixture.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kWord = "abcdef\n";
const std::string kLetters = "abcdef";

// Checks a run against the model of the same faults.  completeIsPrefix
// states whether what the result holds is the start of a clean result: it
// is not once a stage before the merge lost data and the stages after it
// went on with what there was.
void ExpectFailedAsModelled(const fs::path &work, const ChildOutcome &outcome, const ExpectedRun &expected,
                            int error, const std::set<std::string> &placed, bool completeIsPrefix)
{
    ExpectFinished(outcome);
    ASSERT_FALSE(expected.failedAction.empty());
    EXPECT_EQ(outcome.exitStatus, 255);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, FailureLine(expected.failedAction, expected.failedName, error));

    std::set<std::string> names = placed;
    if (expected.hasComplete)
        names.insert(kCompleteName);
    EXPECT_EQ(NamesIn(work), names);
    if (!expected.hasComplete)
        return;
    std::string complete = ExpectComplete(work, expected.complete);
    EXPECT_EQ(StartsWith(ExpectedCompleteFor(kLetters), complete), completeIsPrefix);
}

// A directory standing where the run wants a file.

struct DirectoryCase {
    std::string name;
    bool completeIsPrefix;
};

void PrintTo(const DirectoryCase &c, std::ostream *out)
{
    *out << c.name;
}

class DirectoryInTheWay : public LexiloomRun, public ::testing::WithParamInterface<DirectoryCase> {};

TEST_P(DirectoryInTheWay, RunGoesOnAndFails)
{
    const DirectoryCase &c = GetParam();
    fs::create_directory(work / c.name);
    ChildRun run;
    run.input = kWord;
    ChildOutcome outcome = Run(run);
    Faults faults;
    faults.nameTaken = c.name;
    ExpectedRun expected = ExpectRun(kLetters, faults);
    EXPECT_EQ(expected.failedName, c.name);
    // A stage file is only ever made anew; the result replaces what is there.
    int error = c.name == kCompleteName ? ErrorCreatingOverDirectory() : EEXIST;
    ExpectFailedAsModelled(work, outcome, expected, error, {c.name}, c.completeIsPrefix);
    EXPECT_TRUE(fs::is_directory(work / c.name));
}

std::vector<DirectoryCase> DirectoryCases()
{
    // A missing window list leaves a gap in the middle of the result, except
    // the last one; without the arrangement list every window list is empty.
    std::vector<DirectoryCase> cases;
    for (const std::string &name : StageFileNames())
        cases.push_back({name, name == "redis61.txt" || name == kArrangementName});
    cases.push_back({kCompleteName, true});
    return cases;
}

std::string CaseName(const std::string &fileName)
{
    std::string name = fileName;
    for (char &c : name)
        if (c == '.')
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(EachFile, DirectoryInTheWay, ::testing::ValuesIn(DirectoryCases()),
                         [](const ::testing::TestParamInfo<DirectoryCase> &info) {
                             return CaseName(info.param.name);
                         });

// A file size limit (RLIMIT_FSIZE, SIGXFSZ ignored): every file is cut at
// the same size.  The arrangement list is the largest stage file and the
// first written, so it is always the first to fail when any stage file does.

struct LimitCase {
    const char *name;
    long long limit;
    std::string firstFailed;
    std::vector<std::string> cutFiles;
    bool completeIsPrefix;
};

void PrintTo(const LimitCase &c, std::ostream *out)
{
    *out << c.name;
}

class FileSizeLimit : public LexiloomRun, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(FileSizeLimit, RunGoesOnAndFails)
{
    std::string why;
    if (!CanLimitFileSize(&why))
        GTEST_SKIP() << why;
    const LimitCase &c = GetParam();
    ChildRun run;
    run.input = kWord;
    run.fileSizeLimit = c.limit;
    ChildOutcome outcome = Run(run);
    Faults faults;
    faults.fileSizeLimit = c.limit;
    ExpectedRun expected = ExpectRun(kLetters, faults);
    EXPECT_EQ(expected.failedName, c.firstFailed);
    EXPECT_EQ(expected.cutFiles, c.cutFiles);
    if (c.firstFailed.empty()) {
        ExpectSucceeded(outcome);
        EXPECT_EQ(NamesIn(work), std::set<std::string>{kCompleteName});
        ExpectComplete(work, expected.complete);
        return;
    }
    ExpectFailedAsModelled(work, outcome, expected, EFBIG, {}, c.completeIsPrefix);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, FileSizeLimit,
    ::testing::Values(
        LimitCase{"NothingFits", 0, "2base.txt", {"2base.txt"}, true},
        // 375 lines and one letter of the next: every window list ends in a
        // short window, redis61.txt (the arrangement list plus a line end)
        // is cut inside that line, and the result is no longer a prefix.
        LimitCase{"ArrangementCutInsideALine", 3001, "2base.txt",
                  {"2base.txt", "redis61.txt", "complete.txt"}, false},
        // Only "a" of the last arrangement lost: redis61.txt ends in "fedcb"
        // with no line end, the shorter window lists are whole.
        LimitCase{"ArrangementCutInItsLastLine", 5757, "2base.txt",
                  {"2base.txt", "redis61.txt", "complete.txt"}, true},
        LimitCase{"StageFilesFitResultCut", 5760, "complete.txt", {"complete.txt"}, true},
        LimitCase{"ResultOneByteShort", 43199, "complete.txt", {"complete.txt"}, true},
        LimitCase{"EverythingFits", 43200, "", {}, true}),
    [](const ::testing::TestParamInfo<LimitCase> &info) { return info.param.name; });

// A full disk: a small tmpfs as the working folder, in a mount namespace of
// this test's own.  All files share the space, so a window list or the
// result can be the first to fail while the files before it are whole.

struct DiskCase {
    const char *name;
    long long blocks;
    std::string firstFailed;
    std::vector<std::string> cutFiles;
};

void PrintTo(const DiskCase &c, std::ostream *out)
{
    *out << c.name;
}

class FullDisk : public LexiloomRun, public ::testing::WithParamInterface<DiskCase> {};

TEST_P(FullDisk, RunGoesOnAndFails)
{
    const DiskCase &c = GetParam();
    std::string why;
    if (!MountSmallDiskOverWork(c.blocks * SmallDiskBlockSize(), &why))
        GTEST_SKIP() << why;
    ChildRun run;
    run.input = kWord;
    ChildOutcome outcome = Run(run);
    Faults faults;
    faults.diskBlocks = c.blocks;
    faults.blockSize = SmallDiskBlockSize();
    ExpectedRun expected = ExpectRun(kLetters, faults);
    EXPECT_EQ(expected.failedName, c.firstFailed);
    EXPECT_EQ(expected.cutFiles, c.cutFiles);
    ExpectFailedAsModelled(work, outcome, expected, ENOSPC, {}, true);
}

// Block counts for 4 KiB blocks: the arrangement list takes two, each
// window list of three letters one, every other window list two.
INSTANTIATE_TEST_SUITE_P(
    Blocks, FullDisk,
    ::testing::Values(
        DiskCase{"ArrangementCut", 1, "2base.txt",
                 {"2base.txt", "redis31.txt", "redis32.txt", "redis33.txt", "redis34.txt", "redis41.txt",
                  "redis42.txt", "redis43.txt", "redis51.txt", "redis52.txt", "redis61.txt"}},
        DiskCase{"WindowListCut", 7, "redis41.txt",
                 {"redis41.txt", "redis42.txt", "redis43.txt", "redis51.txt", "redis52.txt", "redis61.txt",
                  "complete.txt"}},
        DiskCase{"ResultCut", 23, "complete.txt", {"complete.txt"}}),
    [](const ::testing::TestParamInfo<DiskCase> &info) { return info.param.name; });

// "2base.txt" as a mount point, which no one, root included, can delete:
// the run does not write through it (its file is made anew, and the name
// is taken), and a device there is not read either.  Its deletion at the
// end fails as well, but the failed creation comes first.

struct BusyCase {
    const char *name;
    bool device;                // bound to /dev/null instead of a file
};

void PrintTo(const BusyCase &c, std::ostream *out)
{
    *out << c.name;
}

class ArrangementUndeletable : public LexiloomRun, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(ArrangementUndeletable, NothingIsWrittenThroughIt)
{
    const BusyCase &c = GetParam();
    fs::path holder = c.device ? fs::path("/dev/null") : outside / "holder";
    WriteFileBytes(work / kArrangementName, "");
    if (!c.device)
        WriteFileBytes(holder, "old\r\n");
    std::string why;
    if (!EnterPrivateMounts(&why) || !BindFile(holder.string(), (work / kArrangementName).string(), &why))
        GTEST_SKIP() << why;
    NoteMount(work / kArrangementName);

    ChildRun run;
    run.input = kWord;
    ChildOutcome outcome = Run(run);
    ExpectFinished(outcome);
    EXPECT_EQ(outcome.exitStatus, 255);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, FailureLine("cannot create", kArrangementName, EEXIST));
    EXPECT_EQ(NamesIn(work), (std::set<std::string>{kArrangementName, kCompleteName}));
    if (c.device) {
        ExpectComplete(work, "");
        return;
    }
    EXPECT_EQ(ReadFileBytes(holder), "old\r\n");
    // A mount is no link: the file it shows is read as the arrangement list.
    std::vector<std::string> lists;
    for (const WindowSpec &window : WindowsInPassOrder())
        lists.push_back(ExpectedWindowList("old\r\n", window.first, window.end));
    std::vector<const std::string *> readable;
    for (const std::string &list : lists)
        readable.push_back(&list);
    ExpectComplete(work, ExpectedMergedList(readable));
}

INSTANTIATE_TEST_SUITE_P(Holders, ArrangementUndeletable,
                         ::testing::Values(BusyCase{"BoundToAFile", false}, BusyCase{"BoundToDevNull", true}),
                         [](const ::testing::TestParamInfo<BusyCase> &info) { return info.param.name; });

// A stage file deleted behind the run's back between two stages: the watch
// deletes it the moment the run opens the trigger file, which it does when
// the next stage begins.  The stages after it cannot open the file.

struct VanishCase {
    const char *name;
    std::string trigger;
    std::string removed;
    bool completeIsPrefix;
};

void PrintTo(const VanishCase &c, std::ostream *out)
{
    *out << c.name;
}

class VanishedBetweenStages : public LexiloomRun, public ::testing::WithParamInterface<VanishCase> {};

TEST_P(VanishedBetweenStages, LaterStagesCannotOpenIt)
{
    const VanishCase &c = GetParam();
    std::string why;
    if (!WatchWorkOnItsOwnDisk(&why))
        GTEST_SKIP() << why;
    ChildRun run;
    run.input = kWord;
    run.openTrigger = c.trigger;
    run.removeOnTrigger = c.removed;
    ChildOutcome outcome = Run(run);
    Faults faults;
    faults.removed = c.removed;
    faults.removedAtCreateOf = c.trigger;
    ExpectedRun expected = ExpectRun(kLetters, faults);
    EXPECT_EQ(expected.failedAction, "cannot open");
    EXPECT_EQ(expected.failedName, c.removed);
    ExpectFailedAsModelled(work, outcome, expected, ENOENT, {}, c.completeIsPrefix);
}

INSTANTIATE_TEST_SUITE_P(
    Stages, VanishedBetweenStages,
    ::testing::Values(
        // No window pass finds it: ten empty window lists.
        VanishCase{"ArrangementBeforeTheFirstPass", "redis31.txt", "2base.txt", true},
        // Only the first pass read it: the result is redis31.txt alone.
        VanishCase{"ArrangementAfterTheFirstPass", "redis32.txt", "2base.txt", true},
        // The merge skips the missing list and goes on with the next.
        VanishCase{"WindowListBeforeTheMerge", "complete.txt", "redis41.txt", false}),
    [](const ::testing::TestParamInfo<VanishCase> &info) { return info.param.name; });

// A stage file that opens but cannot be read: the stage reading it ends
// as at the end of the file, and the run goes on.

struct UnreadableCase {
    const char *name;
    std::string unreadable;
    bool completeIsPrefix;
};

void PrintTo(const UnreadableCase &c, std::ostream *out)
{
    *out << c.name;
}

class UnreadableStageFile : public LexiloomRun, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableStageFile, ReadingEndsAndTheRunGoesOn)
{
    const UnreadableCase &c = GetParam();
    std::string why;
    if (!WatchWorkOnItsOwnDisk(&why))
        GTEST_SKIP() << why;
    ChildRun run;
    run.input = kWord;
    run.unreadable = c.unreadable;
    ChildOutcome outcome = Run(run);
    Faults faults;
    faults.unreadable = c.unreadable;
    ExpectedRun expected = ExpectRun(kLetters, faults);
    EXPECT_EQ(expected.failedAction, "cannot read");
    EXPECT_EQ(expected.failedName, c.unreadable);
    ExpectFailedAsModelled(work, outcome, expected, ErrorReadingRefused(), {}, c.completeIsPrefix);
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableStageFile,
    ::testing::Values(
        // Ten empty window lists, an empty result.
        UnreadableCase{"Arrangement", "2base.txt", true},
        // The merge goes on with the next window list.
        UnreadableCase{"WindowList", "redis41.txt", false}),
    [](const ::testing::TestParamInfo<UnreadableCase> &info) { return info.param.name; });

// Standard input that cannot be read: the run goes on with the letters read
// before the failure, as it does at the end of the input, and then fails.

struct InputFailureCase {
    const char *name;
    bool closed;                // no standard input at all
    bool folder;                // a folder as standard input
    std::string input;          // read before the second read fails (EIO)
    std::string letters;
    int error;
};

void PrintTo(const InputFailureCase &c, std::ostream *out)
{
    *out << c.name;
}

class UnreadableStandardInput : public LexiloomRun, public ::testing::WithParamInterface<InputFailureCase> {};

TEST_P(UnreadableStandardInput, RunGoesOnWithWhatWasReadAndFails)
{
    const InputFailureCase &c = GetParam();
    std::string why;
    ChildRun run;
    if (c.closed || c.folder) {
        if (!CanGiveOddInput(&why))
            GTEST_SKIP() << why;
        run.inputClosed = c.closed;
        if (c.folder)
            run.inputPath = outside.string();
    } else {
        if (!CanInjectFaults(&why))
            GTEST_SKIP() << why;
        run.input = c.input;
        InjectFault(run, {"read", 2, "error", "EIO"});
    }
    ChildOutcome outcome = Run(run);
    ExpectFinished(outcome);
    EXPECT_EQ(outcome.exitStatus, 255);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, FailureLine("cannot read", kStandardInputName, c.error));
    EXPECT_EQ(NamesIn(work), std::set<std::string>{kCompleteName});
    ASSERT_EQ(ExpectedLetters(c.input), c.letters);
    ExpectComplete(work, ExpectedCompleteFor(c.letters));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, UnreadableStandardInput,
    ::testing::Values(
        // Six zero letters: every window line is cut at its first byte, so
        // the result is empty.
        InputFailureCase{"Closed", true, false, "", std::string(6, '\0'), EBADF},
        InputFailureCase{"AFolder", false, true, "", std::string(6, '\0'), EISDIR},
        InputFailureCase{"IoErrorAfterPartOfTheWord", false, false, "abc", std::string("abc\0\0\0", 6), EIO}),
    [](const ::testing::TestParamInfo<InputFailureCase> &info) { return info.param.name; });

// With standard input closed, the first handle the run opens is 0, and
// that is no failure: the folder's lock takes it, or, where the folder
// cannot be locked, the arrangement list.  The call log shows where handle
// 0 went, that every file got all its bytes, and that every handle the run
// opened, 0 included, was closed again.

struct HandleZeroCase {
    const char *name;
    bool lockRefused;           // the folder cannot be opened for its lock
    std::string firstOnZero;    // what the first open of handle 0 names
};

void PrintTo(const HandleZeroCase &c, std::ostream *out)
{
    *out << c.name;
}

class StandardInputClosed : public LexiloomRun, public ::testing::WithParamInterface<HandleZeroCase> {};

TEST_P(StandardInputClosed, HandleZeroIsUsedAndClosed)
{
    const HandleZeroCase &c = GetParam();
    std::string why;
    if (!CanGiveOddInput(&why) || !CanInjectFaults(&why))
        GTEST_SKIP() << why;
    ChildRun run;
    run.inputClosed = true;
    if (c.lockRefused)
        InjectFault(run, {"open", 1, "error", "EACCES"});
    std::string log = (outside / "calls.log").string();
    LogCalls(run, log);
    ChildOutcome outcome = Run(run);
    ExpectFinished(outcome);
    EXPECT_EQ(outcome.exitStatus, 255);
    EXPECT_EQ(outcome.err, FailureLine("cannot read", kStandardInputName, EBADF));
    EXPECT_EQ(NamesIn(work), std::set<std::string>{kCompleteName});
    EXPECT_EQ(ReadFileBytes(work / kCompleteName), "");

    std::map<std::string, int> open;
    std::map<std::string, long long> written;
    std::string firstOnZero;
    for (const LoggedCall &call : ReadCallLog(log)) {
        if (call.kind == "open" && call.result >= 0) {
            open[call.file]++;
            if (call.result == 0 && firstOnZero.empty())
                firstOnZero = call.file;
        }
        if (call.kind == "close")
            open[call.file]--;
        if (call.kind == "write" && call.result > 0)
            written[call.file] += call.result;
    }
    EXPECT_EQ(firstOnZero, c.firstOnZero);
    for (const auto &[file, count] : open)
        EXPECT_EQ(count, 0) << file << " left open";
    std::string arrangement = ExpectedArrangementList(std::string(6, '\0'));
    EXPECT_EQ(written[kArrangementName], static_cast<long long>(arrangement.size()));
    for (const WindowSpec &window : WindowsInPassOrder())
        EXPECT_EQ(written[window.name],
                  static_cast<long long>(ExpectedWindowList(arrangement, window.first, window.end).size()))
            << window.name;
}

INSTANTIATE_TEST_SUITE_P(
    Locks, StandardInputClosed,
    ::testing::Values(HandleZeroCase{"LockOnHandleZero", false, "."},
                      HandleZeroCase{"FilesOnHandleZero", true, kArrangementName}),
    [](const ::testing::TestParamInfo<HandleZeroCase> &info) { return info.param.name; });

// The fewest handles a run needs: the three standard ones, the folder's
// lock, the file being written and the one being read.  With one fewer
// every stage still creates its file but cannot open its input.  A stage
// that leaves one of its files open fails the first of these.

class OpenFileLimit : public LexiloomRun {};

TEST_F(OpenFileLimit, StandardHandlesLockAndTwoFilesAreEnough)
{
    std::string why;
    if (!CanLimitOpenFiles(&why))
        GTEST_SKIP() << why;
    ChildRun run;
    run.input = kWord;
    run.openFileLimit = 6;
    ExpectSucceeded(Run(run));
    EXPECT_EQ(NamesIn(work), std::set<std::string>{kCompleteName});
    ExpectComplete(work, ExpectedCompleteFor(kLetters));
}

TEST_F(OpenFileLimit, OneHandleFewerFailsCleanly)
{
    std::string why;
    if (!CanLimitOpenFiles(&why))
        GTEST_SKIP() << why;
    ChildRun run;
    run.input = kWord;
    run.openFileLimit = 5;
    ChildOutcome outcome = Run(run);
    ExpectFinished(outcome);
    EXPECT_EQ(outcome.exitStatus, 255);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, FailureLine("cannot open", kArrangementName, EMFILE));
    EXPECT_EQ(NamesIn(work), std::set<std::string>{kCompleteName});
    EXPECT_EQ(ReadFileBytes(work / kCompleteName), "");
}

} // namespace
