// Every system call of a run, made to go wrong one at a time, on every
// platform.  The run is called in-process, through the test build of the
// stages whose calls the fault layer stands in for: a clean run on abcdef,
// in a folder holding an earlier result, logs its calls; then each call of
// one kind is failed in turn, in every way that applies to it, in a run of
// its own in a fresh such folder, and each run is held against the model of
// the same fault.  The earlier result is a plain file, and on POSIX also a
// file in another folder that complete.txt is a link to, and a file with a
// second name there (written in place); on Windows it is hidden and a
// system file, or there is none:
//
// - an interrupted call (EINTR), a short transfer and a lock that is busy
//   once change nothing, nor does any failure of a call for the folder's
//   lock, after which the run goes on without it, but a wait for the lock
//   that runs out, after which the run gives up having touched nothing;
// - an error, or a write that returns zero, on anything the run reads or
//   writes, a type check that finds no regular file and an identity check
//   that finds one of the run's own stage files where the result should
//   be: status 255, one line naming that call, every later stage run, the
//   earlier result left as it was unless the failure came after the new
//   one took its place;
// - an error of a deletion other than the final one of "2base.txt" is
//   ignored: status 0, a window list the final cleanup could not delete
//   left over;
// - a refusal to give the draft what the earlier file has (an owner, an
//   attribute), or to make a draft beside a link's file, is answered by
//   writing the earlier file in place, to the same result;
// - another program that holds a file and lets go after a few tries is
//   waited out, which changes nothing; one that outlasts the run's wait
//   fails that call, and the line says another program has the file open;
// - in every case each handle the run got is let go of exactly once.
//
// A case that does not hold is reported as one line naming the call.
#include "child_process.h"
#include "expected_run.h"
#include "fault_layer.h"
#include "in_process.h"
#include "run_fixture.h"
#include "scratch_folder.h"
#include "stages.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/xattr.h>
#endif

namespace fs = std::filesystem;

namespace {

// An extended attribute on the earlier result, for the run to carry over;
// false where the file system holds none.  On Windows the hidden and
// system attributes.
bool NoteSomethingAbout(const fs::path &file)
{
#ifdef _WIN32
    return SetFileAttributesA(file.string().c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM) != 0;
#else
    return setxattr(file.string().c_str(), "user.lexiloom-test", "kept", 4, 0) == 0;
#endif
}

// The calls that read or set an attribute the earlier result has.
bool NeedsAttributes(CallKind kind)
{
    return kind == CallKind::Fgetxattr || kind == CallKind::Fsetxattr;
}

const std::string kLockHeldLine = "lexiloom: cannot lock the current folder: held by another process\n";
const std::string kEarlierResult = "an earlier run's result\r\n";

// One call of the clean run, as the model sees it.
struct SweptCall {
    LoggedCall logged;
    CallFault call;             // action None for a call of the folder's lock
    std::string letters;        // the letter set the run has when it fails
};

// The clean run's calls of one kind, each as the model sees it.
std::vector<SweptCall> CallsOfKind(const std::vector<LoggedCall> &calls, CallKind kind)
{
    std::vector<CallFault> steps = StepsOf(calls);
    std::vector<SweptCall> swept;
    for (std::size_t i = 0; i < calls.size(); i++) {
        if (calls[i].kind != kind)
            continue;
        bool input = calls[i].handle == HandleKind::StandardInput;
        std::string letters = input ? ExpectedLetters(kWord.substr(0, static_cast<std::size_t>(steps[i].bytes)))
                                    : kLetters;
        swept.push_back({calls[i], steps[i], letters});
    }
    return swept;
}

// An identity check that says "one of the run's stage files", "a file no
// one made" or "another device's file with a stage file's number" where the
// run checks a stage file it made or the result.
bool IsIdentityWay(const FaultWay &way)
{
    return way.mode == FaultMode::Stage || way.mode == FaultMode::LastStage || way.mode == FaultMode::Foreign
           || way.mode == FaultMode::Twin;
}

// What complete.txt is before a run: a file, a link to a file in the
// folder beside the run's, a file with a second name there, or nothing.
enum class Earlier { File, Link, TwoNames, None };

const char *EarlierName(Earlier earlier)
{
    return earlier == Earlier::File ? "a file" : earlier == Earlier::Link ? "a link"
         : earlier == Earlier::TwoNames ? "a file with two names" : "none";
}

// Where the links and second names of the earlier result are.
const fs::path kElsewhere = "elsewhere";
const std::string kLinkedTo = (".." / kElsewhere / "result.txt").string();

std::vector<Earlier> EarlierShapes()
{
#ifdef _WIN32
    return {Earlier::File, Earlier::None};
#else
    return {Earlier::File, Earlier::Link, Earlier::TwoNames};
#endif
}

// A draft beside a link's file that its folder refuses is written in place.
bool WritesInPlaceInstead(const SweptCall &swept, const FaultWay &way)
{
    return way.mode == FaultMode::Declined
           || (swept.call.action == FileAction::Create && swept.call.name == LinkDraftName(kLinkedTo)
               && way.mode == FaultMode::Error && way.error == EACCES);
}

// Only the result is ever compared with the stage files, and only one of
// them refuses it.
bool ChangesNothing(const SweptCall &swept, const FaultWay &way)
{
    if (way.mode == FaultMode::Short || way.mode == FaultMode::Eintr || way.mode == FaultMode::Busy || way.mode == FaultMode::Abandoned)
        return true;
    // A holder that lets go in time is waited out.
    if (way.mode == FaultMode::Held && way.reported == 0)
        return true;
    if (WritesInPlaceInstead(swept, way))
        return true;
    if (IsIdentityWay(way))
        return (swept.call.name != kCompleteName && swept.call.name != kLinkedTo)
               || (way.mode != FaultMode::Stage && way.mode != FaultMode::LastStage);
    return swept.call.action == FileAction::None && way.mode != FaultMode::Timeout;
}

// The model's faults for a folder that holds an earlier result.
Faults FaultsWith(Earlier earlier)
{
    return {.earlier = earlier == Earlier::None ? std::nullopt : std::optional<std::string>(kEarlierResult),
            .linkedTo = earlier == Earlier::Link ? kLinkedTo : "",
            .otherNames = earlier == Earlier::TwoNames};
}

// The model's faults for a call failed in way, in such a folder.
Faults FaultsOf(const SweptCall &swept, const FaultWay &way, Earlier earlier)
{
    Faults faults = FaultsWith(earlier);
    if (!ChangesNothing(swept, way))
        faults.call = swept.call;
    return faults;
}

std::string Describe(const SweptCall &swept, const FaultWay &way)
{
    return std::string(CallName(swept.logged.kind)) + " " + std::to_string(swept.logged.number) + " ("
           + (swept.call.name.empty() ? "the folder's lock" : swept.call.name) + ", " + ActionName(swept.call.action)
           + " " + std::to_string(swept.call.occurrence) + ") " + ModeName(way.mode) + " "
           + std::to_string(way.error);
}

// What the run did that the model's run does not, "" when nothing.
std::string Differences(const fs::path &folder, const RunOutcome &outcome, const SweptCall &swept,
                        const FaultWay &way, Earlier earlier)
{
    if (way.mode == FaultMode::Timeout) {
        bool untouched = earlier == Earlier::None ? NamesIn(folder).empty()
                                                  : NamesIn(folder) == std::set<std::string>{kCompleteName}
                                                        && ReadFileBytes(folder / kCompleteName) == kEarlierResult;
        if (outcome.exitStatus != 255 || outcome.err != kLockHeldLine || !untouched)
            return "did not give up on the lock: status " + std::to_string(outcome.exitStatus) + ", " + outcome.err;
        return "";
    }
    std::string letters = ChangesNothing(swept, way) ? kLetters : swept.letters;
    ExpectedRun expected = ExpectRun(letters, FaultsOf(swept, way, earlier));
    std::string differences = DifferencesFromModel(folder, outcome, expected, way.reported);
    std::map<std::string, std::string> held = FaultLayerFilesAtClose();
    // A create whose type check fails closes an empty file at once.
    for (const std::string &name : StageFileNames())
        if (held.count(name) != 0 && !held[name].empty() && expected.stageFiles.count(name) == 0)
            differences += (differences.empty() ? "" : "; ") + name + " written, which the model does not make";
    for (const auto &[name, bytes] : expected.stageFiles) {
        auto found = held.find(name);
        std::string difference = found == held.end()       ? name + " never let go of"
                                 : found->second != bytes ? name + " at its close: "
                                                                + DescribeDifference(found->second, bytes)
                                                          : "";
        if (!difference.empty())
            differences += (differences.empty() ? "" : "; ") + difference;
    }
    return differences;
}

class InProcessFolder : public ::testing::Test {
protected:
    void SetUp() override { root = MakeScratchFolder(); }
    void TearDown() override { RemoveScratchFolder(root); }

    // A fresh, empty folder for a run, and an empty one beside it.
    fs::path FreshFolder()
    {
        fs::path folder = root / "work";
        for (const fs::path &path : {folder, root / kElsewhere}) {
            fs::remove_all(path);
            fs::create_directory(path);
        }
        return folder;
    }

    // The same, holding the result of an earlier run, with an extended
    // attribute where the system has them.
    fs::path FolderWithEarlierResult(Earlier earlier = Earlier::File)
    {
        fs::path folder = FreshFolder();
        if (earlier == Earlier::None)
            return folder;
        fs::path file = earlier == Earlier::Link ? folder / kLinkedTo : folder / kCompleteName;
        WriteFileBytes(file, kEarlierResult);
        attributesHeld = NoteSomethingAbout(file);
        if (earlier == Earlier::Link)
            fs::create_symlink(kLinkedTo, folder / kCompleteName);
        if (earlier == Earlier::TwoNames)
            fs::create_hard_link(file, root / kElsewhere / "second-name.txt");
        return folder;
    }

    // The earlier result's bytes, whatever name it has; "" for none.
    std::string EarlierLeft(const fs::path &folder)
    {
        return fs::exists(folder / kCompleteName) ? ReadFileBytes(folder / kCompleteName) : "";
    }

    fs::path root;
    bool attributesHeld = false;
};

// One kind of call, and which of its calls: every kParts-th, from part on,
// so that no test runs long without a word on the screen.
struct SweepPart {
    const CallRow *row;
    std::size_t part;
};

constexpr std::size_t kParts = 4;

std::ostream &operator<<(std::ostream &out, const SweepPart &part)
{
    return out << part.row->name << ", part " << part.part + 1;
}

std::vector<SweepPart> SweepParts()
{
    std::vector<SweepPart> parts;
    for (const CallRow &row : CallTable())
        for (std::size_t part = 0; part < kParts && !row.ways.empty(); part++)
            parts.push_back({&row, part});
    return parts;
}

class FaultSweep : public InProcessFolder, public ::testing::WithParamInterface<SweepPart> {};

TEST_P(FaultSweep, EveryCallFailsInTurn)
{
    const CallRow &row = *GetParam().row;
    auto start = std::chrono::steady_clock::now();
    std::size_t cases = 0, failed = 0, made = 0, calls = 0;
    for (Earlier earlier : EarlierShapes()) {
        fs::path folder = FolderWithEarlierResult(earlier);
        std::string differences = DifferencesFromModel(folder, RunInProcess(folder, kWord, {}),
                                                       ExpectRun(kLetters, FaultsWith(earlier)), 0);
        ASSERT_EQ(differences, "") << "the clean run, the earlier result " << EarlierName(earlier);
        std::vector<LoggedCall> log = FaultLayerCalls();
        ASSERT_EQ(FaultLayerHandleProblems(), std::vector<std::string>{}) << "the clean run";
        std::vector<SweptCall> swept = CallsOfKind(log, row.kind);
        calls += log.size();
        made += swept.size();
        for (std::size_t i = GetParam().part; i < swept.size(); i += kParts)
            for (const FaultWay &way : row.ways) {
                const SweptCall &call = swept[i];
                folder = FolderWithEarlierResult(earlier);
                RunOutcome outcome = RunInProcess(folder, kWord, {row.kind, call.logged.number, way});
                std::string problems = Differences(folder, outcome, call, way, earlier);
                for (const std::string &handle : FaultLayerHandleProblems())
                    problems += (problems.empty() ? "" : "; ") + handle;
                cases++;
                if (!problems.empty()) {
                    ADD_FAILURE() << Describe(call, way) << ", the earlier result " << EarlierName(earlier) << ": "
                                  << problems;
                    failed++;
                }
            }
    }
    if (made == 0 && NeedsAttributes(row.kind) && !attributesHeld)
        GTEST_SKIP() << "the scratch folder's file system holds no extended attributes to carry over";
    ASSERT_NE(made, 0u) << "a clean run makes no " << row.name << " call";
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%s, part %zu of %zu: of the %zu calls of the clean runs %zu of this kind, %zu fault cases, "
                "%zu failed, %.1f s\n", row.name, GetParam().part + 1, kParts, calls, made, cases, failed,
                took.count());
}

INSTANTIATE_TEST_SUITE_P(Calls, FaultSweep, ::testing::ValuesIn(SweepParts()),
                         [](const ::testing::TestParamInfo<SweepPart> &info) {
                             return std::string(info.param.row->name) + "_part" + std::to_string(info.param.part + 1);
                         });

// A stage file replaced between its write and its reading back, as another
// process would: renamed over, or deleted and made anew, with bytes of the
// same size and shape.  Where another process can do that (POSIX), the run
// still reads what it wrote, through the handle it holds, and the final
// cleanup deletes what stands at the name.  On Windows the run holds each
// stage file shared for reading only, so the replacement itself is refused
// and the run is untouched; so is a second writer that would write those
// bytes over the file's own in place.  (On POSIX only the run's user may
// write into a stage file, and nothing keeps that user's own processes out
// of it: there is no such row there.)  Under a file-creation mask of 000
// the run's file is still its user's alone.
#ifdef _WIN32
constexpr bool kHeldStageFilesCanBeReplaced = false;
// Windows keeps a rename in its file system's log: there is no folder to
// flush.
constexpr bool kFoldersAreFlushed = false;
int SetFileMask(int mask)
{
    return _umask(mask);
}
#else
constexpr bool kHeldStageFilesCanBeReplaced = true;
constexpr bool kFoldersAreFlushed = true;
int SetFileMask(int mask)
{
    return static_cast<int>(umask(static_cast<mode_t>(mask)));
}
#endif

struct ReplacementCase {
    std::string name;
    std::string file;
    int opening;                // which reading of the file it meets
    FaultMode way;              // Rename, Recreate or Overwrite
};

std::ostream &operator<<(std::ostream &out, const ReplacementCase &row)
{
    return out << row.name;
}

std::vector<ReplacementCase> ReplacementCases()
{
    std::vector<FaultMode> ways = {FaultMode::Rename, FaultMode::Recreate};
#ifdef _WIN32
    ways.push_back(FaultMode::Overwrite);
#endif
    std::vector<ReplacementCase> rows;
    for (FaultMode way : ways) {
        std::string how = way == FaultMode::Rename     ? "RenamedOver"
                          : way == FaultMode::Recreate ? "DeletedAndMadeAnew"
                                                       : "WrittenOverInPlace";
        rows.push_back({"ArrangementBeforeTheSecondPass" + how, kArrangementName, 1, way});
        rows.push_back({"WindowListInTheMerge" + how, "redis43.txt", 0, way});
        rows.push_back({"LastWindowListInTheMerge" + how, "redis61.txt", 0, way});
    }
    return rows;
}

class ReplacedStageFile : public InProcessFolder, public ::testing::WithParamInterface<ReplacementCase> {};

TEST_P(ReplacedStageFile, IsNeverRead)
{
    const ReplacementCase &row = GetParam();
    fs::path folder = FreshFolder();
    RunInProcess(folder, kWord, {});
    long number = CallNumberFor(FaultLayerCalls(), CallKind::Lseek, {FileAction::Open, row.file, row.opening, 0});
    ASSERT_NE(number, 0) << "a clean run reads " << row.file << " fewer times";

    folder = FreshFolder();
    int mask = SetFileMask(0);
    RunOutcome outcome = RunInProcess(folder, kWord, {CallKind::Lseek, number, {row.way}});
    SetFileMask(mask);
    Replacement replacement = LastReplacement();
    EXPECT_EQ(FaultLayerHandleProblems(), std::vector<std::string>{});
    ASSERT_EQ(replacement.done, kHeldStageFilesCanBeReplaced) << replacement.why;
    if (replacement.done) {
        EXPECT_EQ(replacement.mode, 0600u) << "the run's own file";
    }
    EXPECT_EQ(DifferencesFromModel(folder, outcome, ExpectRun(kLetters, {}), 0), "");
}

INSTANTIATE_TEST_SUITE_P(Stages, ReplacedStageFile, ::testing::ValuesIn(ReplacementCases()),
                         [](const ::testing::TestParamInfo<ReplacementCase> &info) { return info.param.name; });

// The call of a clean run that first changes what complete.txt holds: the
// rename that puts a draft in its place, or the first write into the
// earlier file in place.
std::size_t ChangingCall(const std::vector<LoggedCall> &calls)
{
    for (std::size_t i = 0; i < calls.size(); i++) {
        bool writesResult = calls[i].action == FileAction::Write && calls[i].kind == CallKind::Write
                            && (calls[i].file == kCompleteName || calls[i].file == kLinkedTo);
        bool renames = calls[i].action == FileAction::Replace
                       && (calls[i].kind == CallKind::Rename || calls[i].kind == CallKind::MoveFileExA
                           || calls[i].kind == CallKind::ReplaceFileA);
        if (writesResult || renames)
            return i;
    }
    return calls.size();
}

// A run that dies at any of its calls: from that call on nothing reaches
// the file system.  complete.txt is then the earlier result, byte for byte,
// up to the call that puts the new one in its place, and the new one, whole,
// after it, whether complete.txt is a file, a link or a file with two
// names; and a run after it, in the same folder, is a clean run.
TEST_F(InProcessFolder, KilledAnywhereLeavesTheEarlierResultOrTheNewOneWhole)
{
    std::string fresh = ExpectedCompleteFor(kLetters);
    for (Earlier earlier : EarlierShapes()) {
        fs::path folder = FolderWithEarlierResult(earlier);
        RunInProcess(folder, kWord, {});
        std::vector<LoggedCall> calls = FaultLayerCalls();
        std::size_t changing = ChangingCall(calls);
        ASSERT_LT(changing, calls.size()) << "a clean run never replaces the result " << EarlierName(earlier);
        for (std::size_t killed = 0; killed < calls.size(); killed++) {
            folder = FolderWithEarlierResult(earlier);
            RunInProcess(folder, kWord, {CallKind::Open, static_cast<long>(killed + 1), {FaultMode::Kill}});
            std::string left = EarlierLeft(folder);
            const std::string &expected = killed > changing ? fresh : earlier == Earlier::None ? "" : kEarlierResult;
            if (left != expected)
                ADD_FAILURE() << "killed at call " << killed + 1 << " (" << CallName(calls[killed].kind) << " "
                              << calls[killed].file << "), the earlier result " << EarlierName(earlier)
                              << ": complete.txt " << DescribeDifference(left, expected);
            std::string after =
                DifferencesFromModel(folder, RunInProcess(folder, kWord, {}), ExpectRun(kLetters, {}), 0);
            if (!after.empty())
                ADD_FAILURE() << "the run after a kill at call " << killed + 1 << ", the earlier result "
                              << EarlierName(earlier) << ": " << after;
        }
    }
}

// Where a power loss can strike, the new result is on the disk before it
// takes the earlier one's place, and the folder's entry for it after: the
// draft is flushed before the rename (POSIX) or the move (Windows), and
// then the folder is flushed; a result written in place is flushed after
// its last write, before its handle goes.
TEST_F(InProcessFolder, ResultIsFlushedBeforeItTakesThePlaceAndItsFolderAfter)
{
    auto isFlush = [](const LoggedCall &call) {
        return call.kind == CallKind::Fsync || call.kind == CallKind::Commit;
    };
    for (Earlier earlier : EarlierShapes()) {
        fs::path folder = FolderWithEarlierResult(earlier);
        ASSERT_EQ(RunInProcess(folder, kWord, {}).exitStatus, 0);
        std::vector<LoggedCall> calls = FaultLayerCalls();
        std::size_t changing = ChangingCall(calls);
        ASSERT_LT(changing, calls.size()) << EarlierName(earlier);
        std::vector<std::size_t> draftFlushes, resultFlushes;
        std::size_t lastWrite = 0;
        for (std::size_t i = 0; i < calls.size(); i++) {
            if (isFlush(calls[i]))
                (calls[i].action == FileAction::Replace ? draftFlushes : resultFlushes).push_back(i);
            if (calls[i].kind == CallKind::Write && calls[i].action == FileAction::Write)
                lastWrite = i;
        }
        if (earlier == Earlier::TwoNames) {
            EXPECT_EQ(draftFlushes.size(), 0u) << "written in place, no draft takes its place";
            ASSERT_EQ(resultFlushes.size(), 1u);
            EXPECT_GT(resultFlushes[0], lastWrite) << "flushed before its last write";
            continue;
        }
        ASSERT_EQ(draftFlushes.size(), 1u) << EarlierName(earlier);
        EXPECT_LT(draftFlushes[0], changing) << "the draft flushed after it took the place, " << EarlierName(earlier);
        EXPECT_GT(draftFlushes[0], lastWrite) << "the draft flushed before its last write, " << EarlierName(earlier);
        if (kFoldersAreFlushed) {
            ASSERT_EQ(resultFlushes.size(), 1u) << "the folder is not flushed, " << EarlierName(earlier);
            EXPECT_GT(resultFlushes[0], changing) << "the folder flushed before the rename, " << EarlierName(earlier);
        }
    }
}

// A process may make any number of runs: one that fails leaves nothing for
// the next, and a shorter word leaves none of the longer one's letters.
TEST_F(InProcessFolder, RunsInOneProcessStartAfresh)
{
    fs::path folder = FreshFolder();
    fs::create_directory(folder / kCompleteName);
    RunOutcome failing = RunInProcess(folder, "abcdef\n", {});
    EXPECT_EQ(failing.exitStatus, 255);
    EXPECT_NE(failing.err, "");

    folder = FreshFolder();
    RunOutcome clean = RunInProcess(folder, "ab\n", {});
    EXPECT_EQ(clean.exitStatus, 0);
    EXPECT_EQ(clean.err, "");
    EXPECT_EQ(ReadFileBytes(folder / kCompleteName), ExpectedCompleteFor(std::string("ab\0\0\0\0", 6)));
}

// Each run of a process gives a new result 0666 less the file-creation
// mask, which reading the mask leaves as it was for the next run.
TEST_F(InProcessFolder, EachRunsNewResultTakesTheMask)
{
    std::string why;
    if (!CanSetFileMask(&why))
        GTEST_SKIP() << why;
    int mask = SetFileMask(027);
    std::vector<unsigned> modes;
    for (int run = 0; run < 2; run++) {
        fs::path folder = FreshFolder();
        RunInProcess(folder, kWord, {});
        modes.push_back(FileModeOf((folder / kCompleteName).string()));
    }
    EXPECT_EQ(SetFileMask(mask), 027) << "the mask the runs left";
    EXPECT_EQ(modes, (std::vector<unsigned>{0640, 0640}));
}

// The test build fails as the shipped program does: a directory in the way
// of each file, run in-process, is held to the model that the real-process
// table FailureTable holds lexiloom itself to (its DirectoryInTheWay rows).
TEST_F(InProcessFolder, DirectoryInTheWayFailsAsTheProgramDoes)
{
    std::vector<std::string> names = StageFileNames();
    names.push_back(kCompleteName);
    for (const std::string &name : names) {
        fs::path folder = FreshFolder();
        fs::create_directory(folder / name);
        RunOutcome outcome = RunInProcess(folder, kWord, {});
        Faults faults;
        faults.nameTaken = name;
        int error = name == kCompleteName ? ErrorCreatingOverDirectory() : EEXIST;
        EXPECT_EQ(DifferencesFromModel(folder, outcome, ExpectRun(kLetters, faults), error, {name}), "") << name;
    }
}

} // namespace
