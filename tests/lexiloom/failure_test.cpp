// lexiloom when its files fail, one table of cases for each way of making
// them fail: a directory in the way, a file size limit, a full disk, a
// file bound over the arrangement list's name, a stage file deleted or
// made unreadable behind the run's back, standard input that cannot be
// read, single calls failed in-process, too few handles.  Each
// table arranges its rows its own way and has its own reason to skip.
// Every row says what the model makes of it (the first failure, the files
// written short) and is then held against the model by one check: every
// stage still runs, the run ends with status 255 and one line naming the
// first failure (0 and nothing where nothing fails), complete.txt holds
// what the model says, and no stage file that could be deleted is left.
#include "expected_run.h"
#include "fault_layer.h"
#include "fault_tools.h"
#include "in_process.h"
#include "run_fixture.h"
#include "scratch_folder.h"
#include "table_rows.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

const std::string kZeros(6, '\0');

// A call of a run in-process made to fail, as a row gives it: the call of
// kind that makes step, in a clean run with the row's input.
struct InjectedCall {
    std::optional<CallKind> kind;   // none: no call fails
    const CallFault *step = nullptr;
    FaultWay way{};
};

struct FailureCase {
    std::string name{};
    Faults faults{};                    // what the model is told
    std::string failed{};               // the model's first failure, as
                                        // "cannot create redis31.txt"; ""
    int error = 0;                      // the reason the failure line gives
    std::vector<std::string> cut{};     // the files the model writes short
    // Whether complete.txt is the start of the letters' clean result: it is
    // not once a stage before the merge lost data and the stages after it
    // went on with what there was.
    bool completeIsPrefix = true;
    std::string input = kWord;
    std::string letters = kLetters;     // the letter set the input gives
    // Arranged by single tables.
    bool inputClosed = false;
    bool inputFolder = false;
    InjectedCall injected{};
    std::string firstOnZero{};          // what the first open to get
                                        // handle 0 names, "" for none
    std::string replaced{};             // replaced by another file just
    std::string replacedAtCreateOf{};   // as the run creates this one
};

// The model's faults when reading standard input fails after bytes of it.
Faults InputReadFails(long long bytes = 0)
{
    return {.call = {.action = FileAction::Read, .name = kStandardInputName, .bytes = bytes}};
}

class FailureTable : public LexiloomRun, public ::testing::WithParamInterface<FailureCase> {
protected:
    ChildRun RowRun() const
    {
        ChildRun run;
        run.input = GetParam().input;
        return run;
    }

    // The one check of every table: the model makes of the row what the
    // row says, and the run is the model's run.  placed: the names the
    // test put in the folder itself, which the run must leave there.
    void ExpectAsModelled(const RunOutcome &outcome, const Faults &faults,
                          const std::set<std::string> &placed = {})
    {
        const FailureCase &row = GetParam();
        ASSERT_EQ(ExpectedLetters(row.input), row.letters) << "the model reads another word";
        ExpectedRun expected = ExpectRun(row.letters, faults);
        std::string failed = expected.failedAction.empty() ? "" : expected.failedAction + " " + expected.failedName;
        EXPECT_EQ(failed, row.failed) << "the model";
        EXPECT_EQ(expected.cutFiles, row.cut) << "the model";
        std::string differences = DifferencesFromModel(work, outcome, expected, row.error, placed);
        EXPECT_TRUE(differences.empty()) << differences;
        if (expected.hasComplete && NamesIn(work).count(kCompleteName) != 0) {
            EXPECT_EQ(StartsWith(ExpectedCompleteFor(row.letters), ReadFileBytes(work / kCompleteName)),
                      row.completeIsPrefix);
        }
    }
};

// A directory standing where the run wants a file.  A stage file is only
// ever made anew; the result replaces what is there.

using DirectoryInTheWay = FailureTable;

TEST_P(DirectoryInTheWay, RunIsAsModelled)
{
    const std::string &name = GetParam().faults.nameTaken;
    fs::create_directory(work / name);
    ExpectAsModelled(Run(RowRun()), GetParam().faults, {name});
    EXPECT_TRUE(fs::is_directory(work / name));
}

std::string CaseName(const std::string &fileName)
{
    std::string name = fileName;
    for (char &c : name)
        if (c == '.')
            c = '_';
    return name;
}

// A missing window list leaves a gap in the middle of the result, except
// the last one; without the arrangement list every window list is empty.
std::vector<FailureCase> DirectoryCases()
{
    std::vector<std::string> names = StageFileNames();
    names.push_back(kCompleteName);
    std::vector<FailureCase> cases;
    for (const std::string &name : names)
        cases.push_back({.name = CaseName(name),
                         .faults = {.nameTaken = name},
                         .failed = "cannot create " + name,
                         .error = name == kCompleteName ? ErrorCreatingOverDirectory() : EEXIST,
                         .completeIsPrefix = name == "redis61.txt" || name == kArrangementName
                                             || name == kCompleteName});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Failure, DirectoryInTheWay, ::testing::ValuesIn(DirectoryCases()), RowName<FailureCase>);

// A file size limit (RLIMIT_FSIZE, SIGXFSZ ignored): every file is cut at
// the same size.  The arrangement list is the largest stage file and the
// first written, so it is always the first to fail when any stage file does.

using FileSizeLimit = FailureTable;

TEST_P(FileSizeLimit, RunIsAsModelled)
{
    std::string why;
    if (!CanLimitFileSize(&why))
        GTEST_SKIP() << why;
    ChildRun run = RowRun();
    run.fileSizeLimit = GetParam().faults.fileSizeLimit;
    ExpectAsModelled(Run(run), GetParam().faults);
}

INSTANTIATE_TEST_SUITE_P(
    Failure, FileSizeLimit,
    ::testing::Values(
        FailureCase{.name = "NothingFits", .faults = {.fileSizeLimit = 0}, .failed = "cannot write 2base.txt",
                    .error = EFBIG, .cut = {"2base.txt"}},
        // 375 lines and one letter of the next: every window list ends in a
        // short window, and redis61.txt (the arrangement list plus a line
        // end) is cut inside that line.
        FailureCase{.name = "ArrangementCutInsideALine", .faults = {.fileSizeLimit = 3001},
                    .failed = "cannot write 2base.txt", .error = EFBIG,
                    .cut = {"2base.txt", "redis61.txt", "complete.new"}},
        // Only "a" of the last arrangement lost: redis61.txt ends in "fedcb"
        // with no line end, the shorter window lists are whole.
        FailureCase{.name = "ArrangementCutInItsLastLine", .faults = {.fileSizeLimit = 5757},
                    .failed = "cannot write 2base.txt", .error = EFBIG,
                    .cut = {"2base.txt", "redis61.txt", "complete.new"}},
        FailureCase{.name = "StageFilesFitResultCut", .faults = {.fileSizeLimit = 5760},
                    .failed = "cannot write complete.new", .error = EFBIG, .cut = {"complete.new"}},
        FailureCase{.name = "ResultOneByteShort", .faults = {.fileSizeLimit = 43199},
                    .failed = "cannot write complete.new", .error = EFBIG, .cut = {"complete.new"}},
        FailureCase{.name = "EverythingFits", .faults = {.fileSizeLimit = 43200}}),
    RowName<FailureCase>);

// A full disk: a small tmpfs as the working folder, in a mount namespace of
// this test's own.  All files share the space, so a window list or the
// result can be the first to fail while the files before it are whole.

using FullDisk = FailureTable;

TEST_P(FullDisk, RunIsAsModelled)
{
    Faults faults = GetParam().faults;
    faults.blockSize = SmallDiskBlockSize();
    std::string why;
    if (!MountSmallDiskOverWork(faults.diskBlocks * faults.blockSize, &why))
        GTEST_SKIP() << why;
    ExpectAsModelled(Run(RowRun()), faults);
}

// Block counts for 4 KiB blocks: the arrangement list takes two, each
// window list of three letters one, every other window list two.
INSTANTIATE_TEST_SUITE_P(
    Failure, FullDisk,
    ::testing::Values(
        FailureCase{.name = "ArrangementCut", .faults = {.diskBlocks = 1}, .failed = "cannot write 2base.txt",
                    .error = ENOSPC,
                    .cut = {"2base.txt", "redis31.txt", "redis32.txt", "redis33.txt", "redis34.txt", "redis41.txt",
                            "redis42.txt", "redis43.txt", "redis51.txt", "redis52.txt", "redis61.txt"}},
        FailureCase{.name = "WindowListCut", .faults = {.diskBlocks = 7}, .failed = "cannot write redis41.txt",
                    .error = ENOSPC,
                    .cut = {"redis41.txt", "redis42.txt", "redis43.txt", "redis51.txt", "redis52.txt",
                            "redis61.txt", "complete.new"}},
        FailureCase{.name = "ResultCut", .faults = {.diskBlocks = 23}, .failed = "cannot write complete.new",
                    .error = ENOSPC, .cut = {"complete.new"}}),
    RowName<FailureCase>);

// A full disk of every size that holds an earlier result but is too small
// for a run beside it: each run fails with the first file that does not
// fit and leaves the earlier result byte for byte, and the first size that
// fits makes a run that succeeds.  A plain earlier result of 43,200 bytes
// needs room for both results; one of 5,688 bytes with a second name is
// written in place, once room for the rest of the new one is set aside.
struct FullDiskCase {
    std::string name;
    std::string earlier;
    bool secondName;
    long long firstFit;         // the first size that fits, in blocks
};

class FullDiskOfEverySize : public LexiloomRun, public ::testing::WithParamInterface<FullDiskCase> {};

TEST_P(FullDiskOfEverySize, KeepsTheEarlierResult)
{
    const FullDiskCase &c = GetParam();
    Faults faults{.blockSize = SmallDiskBlockSize(), .earlier = c.earlier, .otherNames = c.secondName};
    std::string why;
    if (!EnterPrivateMounts(&why))
        GTEST_SKIP() << why;
    ChildRun run;
    run.input = kWord;
    std::set<std::string> placed;
    if (c.secondName)
        placed = {"second-name.txt"};
    long long earlierBlocks = (static_cast<long long>(c.earlier.size()) + faults.blockSize - 1) / faults.blockSize;
    for (faults.diskBlocks = earlierBlocks;; faults.diskBlocks++) {
        if (!MountSmallDisk(work.string(), faults.diskBlocks * faults.blockSize, &why))
            GTEST_SKIP() << why;
        NoteMount(work);
        WriteFileBytes(work / kCompleteName, c.earlier);
        if (c.secondName)
            fs::create_hard_link(work / kCompleteName, work / "second-name.txt");
        ExpectedRun expected = ExpectRun(kLetters, faults);
        std::string differences = DifferencesFromModel(work, Run(run), expected, ENOSPC, placed);
        ASSERT_EQ(differences, "") << faults.diskBlocks << " blocks";
        if (expected.failedAction.empty())
            break;
        ASSERT_EQ(expected.complete, c.earlier) << faults.diskBlocks << " blocks";
    }
    EXPECT_EQ(faults.diskBlocks, c.firstFit) << "blocks for the results and the stage files";
    if (c.secondName) {
        EXPECT_EQ(ReadFileBytes(work / "second-name.txt"), ExpectedCompleteFor(kLetters));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Failure, FullDiskOfEverySize,
    ::testing::Values(FullDiskCase{"PlainFile", ExpectedCompleteFor("planet"), false, 40},
                      FullDiskCase{"FileWithASecondName", std::string(5688, 'e'), true, 40}),
    RowName<FullDiskCase>);

// "2base.txt" as a mount point, which no one, root included, can delete:
// the run does not write through it (its file is made anew, and the name
// is taken), nor read what is there, a file or a device: the window lists
// come out empty.  Its deletion at the end fails as well, but the failed
// creation comes first.

struct MountedHolder {
    const char *name;
    bool file;                  // a file of the test's, else /dev/null
};

class ArrangementUndeletable : public LexiloomRun, public ::testing::WithParamInterface<MountedHolder> {};

TEST_P(ArrangementUndeletable, IsNeitherWrittenNorRead)
{
    const std::string old = "oldone\r\n";
    fs::path holder = GetParam().file ? outside / "holder" : fs::path("/dev/null");
    WriteFileBytes(work / kArrangementName, "");
    if (GetParam().file)
        WriteFileBytes(holder, old);
    std::string why;
    if (!EnterPrivateMounts(&why) || !BindFile(holder.string(), (work / kArrangementName).string(), &why))
        GTEST_SKIP() << why;
    NoteMount(work / kArrangementName);
    ChildRun run;
    run.input = kWord;
    RunOutcome outcome = Run(run);
    Faults faults{.nameTaken = kArrangementName};
    std::string differences = DifferencesFromModel(work, outcome, ExpectRun(kLetters, faults), EEXIST,
                                                   {kArrangementName});
    EXPECT_TRUE(differences.empty()) << differences;
    if (GetParam().file) {
        EXPECT_EQ(ReadFileBytes(holder), old) << "written through";
    }
}

INSTANTIATE_TEST_SUITE_P(Failure, ArrangementUndeletable,
                         ::testing::Values(MountedHolder{"BoundToAFile", true},
                                           MountedHolder{"BoundToDevNull", false}),
                         RowName<MountedHolder>);

// The same with a read-only file, which Windows does not delete.
TEST_F(LexiloomRun, ReadOnlyArrangementListIsNeitherWrittenNorRead)
{
    const std::string old = "oldone\r\n";
    fs::path arrangement = work / kArrangementName;
    WriteFileBytes(arrangement, old);
    std::string why;
    if (!MakeUndeletable(arrangement.string(), &why))
        GTEST_SKIP() << why;
    ChildRun run;
    run.input = kWord;
    RunOutcome outcome = Run(run);
    MakeDeletable(arrangement.string());
    Faults faults{.nameTaken = kArrangementName};
    std::string differences = DifferencesFromModel(work, outcome, ExpectRun(kLetters, faults),
                                                   EEXIST, {kArrangementName});
    EXPECT_TRUE(differences.empty()) << differences;
    EXPECT_EQ(ReadFileBytes(arrangement), old) << "written through";
}

// A stage file taken away behind the run's back: deleted or replaced the
// moment the run opens the trigger file, which it does when the next stage
// begins, or refused at every read.  The run reads what it wrote through
// the handle it holds, whatever happens to the name: only the final
// cleanup finds the name gone (which matters for the arrangement list
// alone) or deletes what stands there.

using WatchedStageFile = FailureTable;

TEST_P(WatchedStageFile, RunIsAsModelled)
{
    const Faults &faults = GetParam().faults;
    std::string why;
    if (!WatchWorkOnItsOwnDisk(&why))
        GTEST_SKIP() << why;
    ChildRun run = RowRun();
    bool replacing = !GetParam().replacedAtCreateOf.empty();
    run.watch = {.trigger = replacing ? GetParam().replacedAtCreateOf : faults.removedAtCreateOf,
                 .victim = replacing ? GetParam().replaced : faults.removed,
                 .replace = replacing,
                 .unreadable = faults.unreadable};
    ExpectAsModelled(Run(run), faults);
}

INSTANTIATE_TEST_SUITE_P(
    Failure, WatchedStageFile,
    ::testing::Values(
        FailureCase{.name = "ArrangementGoneBeforeTheFirstPass",
                    .faults = {.removed = "2base.txt", .removedAtCreateOf = "redis31.txt"},
                    .failed = "cannot delete 2base.txt", .error = ENOENT},
        FailureCase{.name = "ArrangementGoneAfterTheFirstPass",
                    .faults = {.removed = "2base.txt", .removedAtCreateOf = "redis32.txt"},
                    .failed = "cannot delete 2base.txt", .error = ENOENT},
        // Replaced by a file of the same size: none of its bytes reach the
        // result, and the final cleanup deletes it.
        FailureCase{.name = "ArrangementReplacedAfterTheFirstPass", .replaced = "2base.txt",
                    .replacedAtCreateOf = "redis32.txt"},
        FailureCase{.name = "LastWindowListReplacedBeforeTheMerge", .replaced = "redis61.txt",
                    .replacedAtCreateOf = "complete.new"},
        FailureCase{.name = "WindowListGoneBeforeTheMerge",
                    .faults = {.removed = "redis41.txt", .removedAtCreateOf = "complete.new"}},
        // The run fails, and no result takes the place of the one before.
        FailureCase{.name = "ArrangementUnreadable", .faults = {.unreadable = "2base.txt"},
                    .failed = "cannot read 2base.txt", .error = ErrorReadingRefused()},
        FailureCase{.name = "WindowListUnreadable", .faults = {.unreadable = "redis41.txt"},
                    .failed = "cannot read redis41.txt", .error = ErrorReadingRefused()}),
    RowName<FailureCase>);

// A FUSE file system over the folder, whose kernel cache answers for names
// and attributes a while: the last window list is looked at through it,
// then replaced beneath it, as the merge begins.  The run reads what it
// wrote through the handle it holds, and no foreign byte reaches the
// result.
TEST_F(LexiloomRun, WindowListReplacedBeneathAFuseMountIsNeverRead)
{
    std::string why;
    fs::path under = outside / "under";
    fs::create_directory(under);
    if (!EnterPrivateMounts(&why) || !MountFuseView(under.string(), work.string(), &why))
        GTEST_SKIP() << why;
    NoteMount(work);
    if (!CanWatchFileAccess(work.string(), &why))
        GTEST_SKIP() << why;
    ChildRun run;
    run.input = kWord;
    run.watch = {.trigger = kDraftName, .victim = "redis61.txt", .replace = true, .beneath = under.string()};
    ExpectSucceeded(Run(run));
    ExpectComplete(work, ExpectedCompleteFor(kLetters));
    EXPECT_FALSE(fs::exists(under / "redis61.txt.foreign")) << "the replacement was never made";
}

// Standard input that cannot be read at all: the run goes on with six zero
// letters, as at the end of the input, so every window line is cut at its
// first byte and the result is empty; then it fails.

using UnreadableStandardInput = FailureTable;

TEST_P(UnreadableStandardInput, RunIsAsModelled)
{
    std::string why;
    if (!CanGiveOddInput(&why))
        GTEST_SKIP() << why;
    ChildRun run = RowRun();
    run.inputClosed = GetParam().inputClosed;
    if (GetParam().inputFolder)
        run.inputPath = outside.string();
    ExpectAsModelled(Run(run), GetParam().faults);
}

INSTANTIATE_TEST_SUITE_P(
    Failure, UnreadableStandardInput,
    ::testing::Values(FailureCase{.name = "Closed", .faults = InputReadFails(),
                                  .failed = "cannot read standard input", .error = EBADF, .input = "",
                                  .letters = kZeros, .inputClosed = true},
                      FailureCase{.name = "AFolder", .faults = InputReadFails(),
                                  .failed = "cannot read standard input", .error = EISDIR, .input = "",
                                  .letters = kZeros, .inputFolder = true}),
    RowName<FailureCase>);

// Runs in-process through the fault layer, which logs every system call:
// the log shows that every handle the run got was let go of exactly once,
// and that the run let go of none it did not get (its standard handles are
// its caller's), each close succeeding; where handle 0 went; and that
// every stage file got all its bytes.

void ExpectEveryHandleClosed(const std::vector<LoggedCall> &calls, const FailureCase &row)
{
    ASSERT_FALSE(calls.empty()) << "no call log";
    EXPECT_EQ(FaultLayerHandleProblems(), std::vector<std::string>{});
    std::map<std::string, long long> written;
    std::string firstOnZero;
    for (const LoggedCall &call : calls) {
        if (call.kind == CallKind::Open && call.result == 0 && firstOnZero.empty())
            firstOnZero = call.file;
        if (call.action == FileAction::Close) {
            EXPECT_EQ(call.result, 0) << CallName(call.kind) << " " << call.number << " of " << call.file;
        }
        if (call.action == FileAction::Write && call.result > 0)
            written[call.file] += call.result;
    }
    EXPECT_EQ(firstOnZero, row.firstOnZero);
    std::string arrangement = ExpectedArrangementList(row.letters);
    EXPECT_EQ(written[kArrangementName], static_cast<long long>(arrangement.size()));
    for (const WindowSpec &window : WindowsInPassOrder())
        EXPECT_EQ(written[window.name],
                  static_cast<long long>(ExpectedWindowList(arrangement, window.first, window.end).size()))
            << window.name;
}

using LoggedRun = FailureTable;

TEST_P(LoggedRun, RunIsAsModelledAndClosesEveryHandle)
{
    const FailureCase &row = GetParam();
#ifdef _WIN32
    if (row.inputClosed)
        GTEST_SKIP() << "the folder's lock takes no handle of the C runtime's here";
#endif
    FaultSetting fault;
    if (row.injected.kind) {
        RunInProcess(work, InProcessRun{.input = row.input, .inputClosed = row.inputClosed});
        fault = {row.injected.kind, CallNumberFor(FaultLayerCalls(), *row.injected.kind, *row.injected.step),
                 row.injected.way};
        ASSERT_NE(fault.number, 0) << "a clean run makes no such call";
        fs::remove_all(work);
        fs::create_directory(work);
    }
    RunOutcome outcome =
        RunInProcess(work, InProcessRun{.input = row.input, .inputClosed = row.inputClosed, .fault = fault});
    ExpectAsModelled(outcome, row.faults);
    ExpectEveryHandleClosed(FaultLayerCalls(), row);
}

// The steps the rows fail: reading standard input after its first three
// bytes, and the first call of the folder's lock.
const CallFault kReadAfterThreeBytes = {FileAction::Read, kStandardInputName, 0, 3};
const CallFault kLocksCall{};

// With standard input closed, the first handle the run opens is 0, and that
// is no failure: the folder's lock takes it, or, where the folder cannot be
// locked (its open, a call of the lock's, fails), the arrangement list
// (POSIX).
INSTANTIATE_TEST_SUITE_P(
    Failure, LoggedRun,
    ::testing::Values(
        FailureCase{.name = "CleanRun"},
        // The run goes on with the letters read before the failure.
        FailureCase{.name = "IoErrorAfterPartOfTheWord", .faults = InputReadFails(3),
                    .failed = "cannot read standard input", .error = EIO, .input = "abc",
                    .letters = "abc\0\0\0"s,
                    .injected = {CallKind::Read, &kReadAfterThreeBytes, {FaultMode::Error, EIO, EIO}}},
        FailureCase{.name = "LockOnHandleZero", .faults = InputReadFails(),
                    .failed = "cannot read standard input", .error = EBADF, .input = "", .letters = kZeros,
                    .inputClosed = true, .firstOnZero = "."},
        FailureCase{.name = "FilesOnHandleZero", .faults = InputReadFails(),
                    .failed = "cannot read standard input", .error = EBADF, .input = "", .letters = kZeros,
                    .inputClosed = true, .injected = {CallKind::Open, &kLocksCall, {FaultMode::Error, EACCES, EACCES}},
                    .firstOnZero = kArrangementName}),
    RowName<FailureCase>);

// The fewest handles a run needs: the three standard ones, the folder's
// lock, and the twelve stage files it holds until the final cleanup, the
// merged list's draft among them, which is also what the check of the
// result's name needs for a moment before the draft is made.  With one
// fewer every window pass still reads the arrangement list, but the merge
// cannot check the result's name: not what is left of the word's read of
// standard input either.  A stage that leaves a handle open fails the
// first of these.

using OpenFileLimit = FailureTable;

TEST_P(OpenFileLimit, RunIsAsModelled)
{
    std::string why;
    if (!CanLimitOpenFiles(&why))
        GTEST_SKIP() << why;
    ChildRun run = RowRun();
    run.openFileLimit = GetParam().faults.openFileLimit;
    ExpectAsModelled(Run(run), GetParam().faults);
}

INSTANTIATE_TEST_SUITE_P(
    Failure, OpenFileLimit,
    ::testing::Values(
        FailureCase{.name = "SixteenHandlesAreEnough", .faults = {.openFileLimit = 16}},
        FailureCase{.name = "OneHandleFewerFailsCleanly", .faults = {.openFileLimit = 15},
                    .failed = "cannot create complete.txt", .error = EMFILE,
                    .input = kWord + "the rest of standard input\n"}),
    RowName<FailureCase>);

// A folder that refuses every file a run would make in it: one its user
// may not write in (where the tests run as root, who may write anywhere,
// the run is another user's), or a read-only file system.  The one line
// names the folder, not the arrangement list, the first file the run makes
// and one the user never asked for; an earlier result stays as it was.

using FolderRefusingWrites = FailureTable;

TEST_P(FolderRefusingWrites, LineNamesTheFolder)
{
    const FailureCase &row = GetParam();
    ChildRun run = RowRun();
    std::string why;
    bool readOnlyDisk = row.error == EROFS;
    if (readOnlyDisk && !MountSmallDiskOverWork(1 << 20, &why))
        GTEST_SKIP() << why;
    WriteFileBytes(work / kCompleteName, *row.faults.earlier);
    bool refused = readOnlyDisk ? MakeMountReadOnly(work.string(), &why) : DenyWritesIn(work.string(), &run, &why);
    if (!refused)
        GTEST_SKIP() << why;
    RunOutcome outcome = Run(run);
    AllowWritesIn(work.string());
    EXPECT_EQ(outcome.err, "lexiloom: cannot write in the current folder: " + ReasonText(row.error) + "\n");
    ExpectAsModelled(outcome, row.faults);
    EXPECT_EQ(ReadFileBytes(work / kCompleteName), *row.faults.earlier);
}

const Faults kArrangementRefused = {.earlier = "an earlier run's result\r\n",
                                    .call = {.action = FileAction::Create, .name = kArrangementName}};

INSTANTIATE_TEST_SUITE_P(
    Failure, FolderRefusingWrites,
    ::testing::Values(FailureCase{.name = "NoWritePermission", .faults = kArrangementRefused,
                                  .failed = "cannot create 2base.txt", .error = EACCES, .completeIsPrefix = false},
                      FailureCase{.name = "ReadOnlyDisk", .faults = kArrangementRefused,
                                  .failed = "cannot create 2base.txt", .error = EROFS, .completeIsPrefix = false}),
    RowName<FailureCase>);

// Which failed creates the line puts on the folder, in-process, each call
// failed with the errno the system gives: every refusal of the first file
// the run makes, and nothing else.

struct CreateRefusal {
    const char *name;
    std::string file;
    int error;
    std::string line;
};

class RefusedCreate : public LexiloomRun, public ::testing::WithParamInterface<CreateRefusal> {};

TEST_P(RefusedCreate, NamesTheFolderOnlyForTheFirstFile)
{
    const CreateRefusal &c = GetParam();
    RunInProcess(work, kWord);
    FaultSetting refusal = {CallKind::Open,
                            CallNumberFor(FaultLayerCalls(), CallKind::Open, {FileAction::Create, c.file, 0, 0}),
                            {FaultMode::Error, c.error, c.error}};
    ASSERT_NE(refusal.number, 0) << "a clean run does not create " << c.file;
    fs::remove(work / kCompleteName);
    RunOutcome outcome = RunInProcess(work, kWord, refusal);
    EXPECT_EQ(outcome.exitStatus, 255);
    EXPECT_EQ(outcome.err, "lexiloom: " + c.line + ": " + ReasonText(c.error) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Failure, RefusedCreate,
    ::testing::Values(CreateRefusal{"ArrangementNoPermission", kArrangementName, EACCES, "cannot write in the current folder"},
                      CreateRefusal{"ArrangementReadOnlyDisk", kArrangementName, EROFS, "cannot write in the current folder"},
                      CreateRefusal{"ArrangementNotPermitted", kArrangementName, EPERM, "cannot write in the current folder"},
                      CreateRefusal{"ArrangementNoRoom", kArrangementName, ENOSPC, "cannot create 2base.txt"},
                      CreateRefusal{"WindowListNoPermission", "redis31.txt", EACCES, "cannot create redis31.txt"}),
    RowName<CreateRefusal>);

} // namespace
