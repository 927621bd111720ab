// lexiloom when its files fail, in one table of cases whatever makes them
// fail: a directory in the way, a file size limit, a full disk, a stage
// file deleted, replaced or made unreadable behind the run's back, standard
// input that cannot be read, single calls failed in-process, too few
// handles, a folder that refuses writes.  A row says its fault in the
// model's words, what the model makes of it (the first failure, the files
// written short), and where the faults alone do not say how it is made,
// how; the table's one test makes it, or skips with the reason this system
// cannot, and holds the run against the model by one check: every stage
// still runs, the run ends with status 255 and one line naming the first
// failure (0 and nothing where nothing fails), complete.txt holds what the
// model says, and no stage file that could be deleted is left.  Cases that
// loop over sizes or bind mounts have tables of their own below.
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
    // Made so, where the faults alone do not say how.
    bool inputClosed = false;
    bool inputFolder = false;
    bool inProcess = false;             // a run in this process, through
                                        // the fault layer
    bool folderRefuses = false;         // with error EACCES or EROFS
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

class FailureTable : public LexiloomRun, public ::testing::WithParamInterface<FailureCase> {
protected:
    ChildRun RowRun() const
    {
        ChildRun run;
        run.input = GetParam().input;
        return run;
    }

    // Sets up work and the child's run as the row's faults say: mounts
    // first, then the files.  False, with the reason, where that cannot be
    // had here.  A small disk's blocks are this system's pages.
    bool Arrange(ChildRun *run, Faults *faults, std::set<std::string> *placed, std::string *why)
    {
        const FailureCase &row = GetParam();
        bool watched = !faults->removed.empty() || !faults->unreadable.empty() || !row.replaced.empty();
        bool readOnlyDisk = row.folderRefuses && row.error == EROFS;
        if (faults->diskBlocks >= 0) {
            faults->blockSize = SmallDiskBlockSize();
            if (!MountSmallDiskOverWork(faults->diskBlocks * faults->blockSize, why))
                return false;
        }
        if ((watched && !WatchWorkOnItsOwnDisk(why)) || (readOnlyDisk && !MountSmallDiskOverWork(1 << 20, why))
            || (faults->fileSizeLimit >= 0 && !CanLimitFileSize(why))
            || (faults->openFileLimit >= 0 && !CanLimitOpenFiles(why))
            || ((row.inputClosed || row.inputFolder) && !CanGiveOddInput(why)))
            return false;
        bool replacing = !row.replacedAtCreateOf.empty();
        if (watched)
            run->watch = {.trigger = replacing ? row.replacedAtCreateOf : faults->removedAtCreateOf,
                          .victim = replacing ? row.replaced : faults->removed,
                          .replace = replacing,
                          .unreadable = faults->unreadable};
        run->fileSizeLimit = faults->fileSizeLimit;
        run->openFileLimit = faults->openFileLimit;
        run->inputClosed = row.inputClosed;
        if (row.inputFolder)
            run->inputPath = outside.string();
        if (!faults->nameTaken.empty()) {
            fs::create_directory(work / faults->nameTaken);
            placed->insert(faults->nameTaken);
        }
        if (faults->earlier)
            WriteFileBytes(work / kCompleteName, *faults->earlier);
        if (row.folderRefuses)
            return readOnlyDisk ? MakeMountReadOnly(work.string(), why) : DenyWritesIn(work.string(), run, why);
        return true;
    }

    // In-process, where the log also shows every handle let go of.
    void RunInProcessAsModelled()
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

    // The one check of every row: the model makes of the row what the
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
        cases.push_back({.name = "DirectoryInTheWay_" + CaseName(name),
                         .faults = {.nameTaken = name},
                         .failed = "cannot create " + name,
                         .error = name == kCompleteName ? ErrorCreatingOverDirectory() : EEXIST,
                         .completeIsPrefix = name == "redis61.txt" || name == kArrangementName
                                             || name == kCompleteName});
    return cases;
}


// A file size limit (RLIMIT_FSIZE, SIGXFSZ ignored): every file is cut at
// the same size.  The arrangement list is the largest stage file and the
// first written, so it is always the first to fail when any stage file does.

std::vector<FailureCase> FileSizeLimitCases()
{
    return {
        FailureCase{.name = "FileSizeLimit_NothingFits", .faults = {.fileSizeLimit = 0}, .failed = "cannot write 2base.txt",
                    .error = EFBIG, .cut = {"2base.txt"}},
        // 375 lines and one letter of the next: every window list ends in a
        // short window, and redis61.txt (the arrangement list plus a line
        // end) is cut inside that line.
        FailureCase{.name = "FileSizeLimit_ArrangementCutInsideALine", .faults = {.fileSizeLimit = 3001},
                    .failed = "cannot write 2base.txt", .error = EFBIG,
                    .cut = {"2base.txt", "redis61.txt", "complete.new"}},
        // Only "a" of the last arrangement lost: redis61.txt ends in "fedcb"
        // with no line end, the shorter window lists are whole.
        FailureCase{.name = "FileSizeLimit_ArrangementCutInItsLastLine", .faults = {.fileSizeLimit = 5757},
                    .failed = "cannot write 2base.txt", .error = EFBIG,
                    .cut = {"2base.txt", "redis61.txt", "complete.new"}},
        FailureCase{.name = "FileSizeLimit_StageFilesFitResultCut", .faults = {.fileSizeLimit = 5760},
                    .failed = "cannot write complete.new", .error = EFBIG, .cut = {"complete.new"}},
        FailureCase{.name = "FileSizeLimit_ResultOneByteShort", .faults = {.fileSizeLimit = 43199},
                    .failed = "cannot write complete.new", .error = EFBIG, .cut = {"complete.new"}},
        FailureCase{.name = "FileSizeLimit_EverythingFits", .faults = {.fileSizeLimit = 43200}}};
}

// A full disk: a small tmpfs as the working folder, in a mount namespace of
// this test's own.  All files share the space, so a window list or the
// result can be the first to fail while the files before it are whole.

// Block counts for 4 KiB blocks: the arrangement list takes two, each
// window list of three letters one, every other window list two.
std::vector<FailureCase> FullDiskCases()
{
    return {
        FailureCase{.name = "FullDisk_ArrangementCut", .faults = {.diskBlocks = 1}, .failed = "cannot write 2base.txt",
                    .error = ENOSPC,
                    .cut = {"2base.txt", "redis31.txt", "redis32.txt", "redis33.txt", "redis34.txt", "redis41.txt",
                            "redis42.txt", "redis43.txt", "redis51.txt", "redis52.txt", "redis61.txt"}},
        FailureCase{.name = "FullDisk_WindowListCut", .faults = {.diskBlocks = 7}, .failed = "cannot write redis41.txt",
                    .error = ENOSPC,
                    .cut = {"redis41.txt", "redis42.txt", "redis43.txt", "redis51.txt", "redis52.txt",
                            "redis61.txt", "complete.new"}},
        FailureCase{.name = "FullDisk_ResultCut", .faults = {.diskBlocks = 23}, .failed = "cannot write complete.new",
                    .error = ENOSPC, .cut = {"complete.new"}}};
}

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

std::vector<FailureCase> WatchedStageFileCases()
{
    return {
        FailureCase{.name = "Watched_ArrangementGoneBeforeTheFirstPass",
                    .faults = {.removed = "2base.txt", .removedAtCreateOf = "redis31.txt"},
                    .failed = "cannot delete 2base.txt", .error = ENOENT},
        FailureCase{.name = "Watched_ArrangementGoneAfterTheFirstPass",
                    .faults = {.removed = "2base.txt", .removedAtCreateOf = "redis32.txt"},
                    .failed = "cannot delete 2base.txt", .error = ENOENT},
        // Replaced by a file of the same size: none of its bytes reach the
        // result, and the final cleanup deletes it.
        FailureCase{.name = "Watched_ArrangementReplacedAfterTheFirstPass", .replaced = "2base.txt",
                    .replacedAtCreateOf = "redis32.txt"},
        FailureCase{.name = "Watched_LastWindowListReplacedBeforeTheMerge", .replaced = "redis61.txt",
                    .replacedAtCreateOf = "complete.new"},
        FailureCase{.name = "Watched_WindowListGoneBeforeTheMerge",
                    .faults = {.removed = "redis41.txt", .removedAtCreateOf = "complete.new"}},
        // The run fails, and no result takes the place of the one before.
        FailureCase{.name = "Watched_ArrangementUnreadable", .faults = {.unreadable = "2base.txt"},
                    .failed = "cannot read 2base.txt", .error = ErrorReadingRefused()},
        FailureCase{.name = "Watched_WindowListUnreadable", .faults = {.unreadable = "redis41.txt"},
                    .failed = "cannot read redis41.txt", .error = ErrorReadingRefused()}};
}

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

std::vector<FailureCase> UnreadableStandardInputCases()
{
    return {FailureCase{.name = "StandardInputClosed", .faults = InputReadFails(),
                                  .failed = "cannot read standard input", .error = EBADF, .input = "",
                                  .letters = kZeros, .inputClosed = true},
            FailureCase{.name = "StandardInputAFolder", .faults = InputReadFails(),
                        .failed = "cannot read standard input", .error = EISDIR, .input = "",
                        .letters = kZeros, .inputFolder = true}};
}

// The steps the rows fail: reading standard input after its first three
// bytes, and the first call of the folder's lock.
const CallFault kReadAfterThreeBytes = {FileAction::Read, kStandardInputName, 0, 3};
const CallFault kLocksCall{};

// With standard input closed, the first handle the run opens is 0, and that
// is no failure: the folder's lock takes it, or, where the folder cannot be
// locked (its open, a call of the lock's, fails), the arrangement list
// (POSIX).
std::vector<FailureCase> InProcessCases()
{
    return {
        FailureCase{.name = "InProcess_CleanRun", .inProcess = true},
        // The run goes on with the letters read before the failure.
        FailureCase{.name = "InProcess_IoErrorAfterPartOfTheWord", .faults = InputReadFails(3),
                    .failed = "cannot read standard input", .error = EIO, .input = "abc",
                    .letters = "abc\0\0\0"s,
                    .inProcess = true,
                    .injected = {CallKind::Read, &kReadAfterThreeBytes, {FaultMode::Error, EIO, EIO}}},
        FailureCase{.name = "InProcess_LockOnHandleZero", .faults = InputReadFails(),
                    .failed = "cannot read standard input", .error = EBADF, .input = "", .letters = kZeros,
                    .inputClosed = true, .inProcess = true, .firstOnZero = "."},
        FailureCase{.name = "InProcess_FilesOnHandleZero", .faults = InputReadFails(),
                    .failed = "cannot read standard input", .error = EBADF, .input = "", .letters = kZeros,
                    .inputClosed = true, .inProcess = true,
                    .injected = {CallKind::Open, &kLocksCall, {FaultMode::Error, EACCES, EACCES}},
                    .firstOnZero = kArrangementName}};
}

// The fewest handles a run needs: the three standard ones, the folder's
// lock, and the twelve stage files it holds until the final cleanup, the
// merged list's draft among them, which is also what the check of the
// result's name needs for a moment before the draft is made.  With one
// fewer every window pass still reads the arrangement list, but the merge
// cannot check the result's name: not what is left of the word's read of
// standard input either.  A stage that leaves a handle open fails the
// first of these.

std::vector<FailureCase> OpenFileLimitCases()
{
    return {FailureCase{.name = "OpenFileLimit_SixteenHandlesAreEnough", .faults = {.openFileLimit = 16}},
            FailureCase{.name = "OpenFileLimit_OneHandleFewerFailsCleanly", .faults = {.openFileLimit = 15},
                        .failed = "cannot create complete.txt", .error = EMFILE,
                        .input = kWord + "the rest of standard input\n"}};
}

// A folder that refuses every file a run would make in it: one its user
// may not write in (where the tests run as root, who may write anywhere,
// the run is another user's), or a read-only file system.  The one line
// names the folder, not the arrangement list, the first file the run makes
// and one the user never asked for; an earlier result stays as it was.

const Faults kArrangementRefused = {.earlier = "an earlier run's result\r\n",
                                    .call = {.action = FileAction::Create, .name = kArrangementName}};

std::vector<FailureCase> FolderRefusingWritesCases()
{
    return {FailureCase{.name = "FolderRefusingWrites_NoWritePermission", .faults = kArrangementRefused,
                        .failed = "cannot create 2base.txt", .error = EACCES, .completeIsPrefix = false,
                        .folderRefuses = true},
            FailureCase{.name = "FolderRefusingWrites_ReadOnlyDisk", .faults = kArrangementRefused,
                        .failed = "cannot create 2base.txt", .error = EROFS, .completeIsPrefix = false,
                        .folderRefuses = true}};
}

// The one test of every row: its faults made by the mechanism that can
// make them, the run held to the model.  A run in-process fails the call
// of a clean run that makes the row's step; a real process gets what the
// faults say: a directory at a name, a limit, a small disk, a watch of its
// files, odd standard input, a folder that refuses writes.  What this
// system or user cannot give, the row skips, saying why.
TEST_P(FailureTable, RunIsAsModelled)
{
    const FailureCase &row = GetParam();
    Faults faults = row.faults;
    if (row.inProcess) {
        RunInProcessAsModelled();
        return;
    }
    ChildRun run = RowRun();
    std::set<std::string> placed;
    std::string why;
    if (!Arrange(&run, &faults, &placed, &why))
        GTEST_SKIP() << why;
    RunOutcome outcome = Run(run);
    AllowWritesIn(work.string());
    ExpectAsModelled(outcome, faults, placed);
    if (!faults.nameTaken.empty()) {
        EXPECT_TRUE(fs::is_directory(work / faults.nameTaken));
    }
}

// Every row above, each made by the mechanism its faults call for.
std::vector<FailureCase> FailureCases()
{
    std::vector<FailureCase> all;
    for (const std::vector<FailureCase> &cases :
         {DirectoryCases(), FileSizeLimitCases(), FullDiskCases(), WatchedStageFileCases(),
          UnreadableStandardInputCases(), InProcessCases(), OpenFileLimitCases(), FolderRefusingWritesCases()})
        all.insert(all.end(), cases.begin(), cases.end());
    return all;
}

INSTANTIATE_TEST_SUITE_P(Failure, FailureTable, ::testing::ValuesIn(FailureCases()), RowName<FailureCase>);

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
