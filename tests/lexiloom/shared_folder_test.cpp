// Runs of lexiloom that share a folder take turns: each holds the folder's
// lock from the moment its word is in to its end, and none waits for ever
// on a lock that another process keeps.  Whatever stands at a stage file's
// name when the run creates that file is left alone and never read, and
// the result goes nowhere but into a regular file of its own.
#include "expected_run.h"
#include "fault_layer.h"
#include "fault_tools.h"
#include "in_process.h"
#include "run_fixture.h"
#include "scratch_folder.h"
#include "system.h"
#include "table_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

namespace {

const milliseconds kShortLockWait{LEXILOOM_SHORT_LOCK_WAIT_MILLISECONDS};
const std::string kLockHeldLine = "lexiloom: cannot lock the current folder: held by another process\n";

// A long queue of runs started together in one folder never comes near
// the wait for the lock: 64 natively, 8 under wine, where a run takes about
// a second to start (as the waits that let a run reach its lock,
// kChildStartTime).
#ifdef _WIN32
constexpr int kRunsTogether = 8;
constexpr int kRounds = 2;
#else
constexpr int kRunsTogether = 64;
constexpr int kRounds = 3;
#endif

const std::vector<std::string> kWords = {"abcdef", "ghijkl", "mnopqr", "stuvwx",
                                         "yzABCD", "EFGHIJ", "KLMNOP", "QRSTUV"};

// The lock a run takes on its folder, taken by this process with
// lexiloom's own code, as another run would take it.
bool HoldFolderLock(const fs::path &folder)
{
    EnteredFolder entered(folder);
    return SystemLockFolder(0);
}

ChildRun RunOf(const std::string &word)
{
    ChildRun run;
    run.input = word + "\n";
    return run;
}

// What a round did that it should not, "" when all is well.
std::string RoundProblems(const fs::path &work, const std::vector<RunOutcome> &outcomes,
                          const std::vector<std::string> &results)
{
    std::string problems;
    for (std::size_t i = 0; i < outcomes.size(); i++)
        if (outcomes[i].timedOut || outcomes[i].exitStatus != 0 || !outcomes[i].err.empty())
            problems += "run " + std::to_string(i) + " exit " + std::to_string(outcomes[i].exitStatus) + " \""
                        + outcomes[i].err + "\"; ";
    std::set<std::string> names = NamesIn(work);
    if (names != std::set<std::string>{kCompleteName})
        problems += std::to_string(names.size()) + " names left; ";
    else if (std::find(results.begin(), results.end(), ReadFileBytes(work / kCompleteName)) == results.end())
        problems += "complete.txt is no word's result; ";
    return problems;
}

TEST_F(LexiloomRun, RunsStartedTogetherInOneFolderTakeTurns)
{
    std::vector<std::string> results;
    for (const std::string &word : kWords)
        results.push_back(ExpectedCompleteFor(word));
    int clean = 0;
    for (int round = 0; round < kRounds; round++) {
        std::vector<RunOutcome> outcomes(kRunsTogether);
        std::vector<std::thread> runs;
        for (int i = 0; i < kRunsTogether; i++)
            runs.emplace_back([&, i] {
                outcomes[static_cast<std::size_t>(i)] =
                    RunChild(LEXILOOM_PATH, work.string(), RunOf(kWords[static_cast<std::size_t>(i) % kWords.size()]));
            });
        for (std::thread &run : runs)
            run.join();
        std::string problems = RoundProblems(work, outcomes, results);
        if (problems.empty())
            clean++;
        else
            ADD_FAILURE() << "round " << round << ": " << problems;
    }
    std::printf("%d runs at once: %d of %d rounds clean\n", kRunsTogether, clean, kRounds);
}

// The test holds the folder's lock itself: a run waits, having made
// nothing, and completes once it is let go.
TEST_F(LexiloomRun, RunWaitsForTheFolderLock)
{
    ASSERT_TRUE(HoldFolderLock(work));
    RunOutcome outcome;
    std::thread run([&] { outcome = RunChild(LEXILOOM_PATH, work.string(), RunOf("planet")); });
    std::this_thread::sleep_for(kChildStartTime);
    std::set<std::string> whileHeld = NamesIn(work);
    SystemUnlockFolder();
    run.join();
    EXPECT_EQ(whileHeld, std::set<std::string>{}) << "the run did not wait for the lock";
    ExpectSucceeded(outcome);
    EXPECT_EQ(NamesIn(work), std::set<std::string>{kCompleteName});
    ExpectComplete(work, ExpectedCompleteFor("planet"));
}

// What a folder holds: every name with its bytes ("" for what is no file).
std::map<std::string, std::string> FolderContents(const fs::path &folder)
{
    std::map<std::string, std::string> contents;
    for (const std::string &name : NamesIn(folder))
        contents[name] = fs::is_regular_file(folder / name) ? ReadFileBytes(folder / name) : "";
    return contents;
}

// The test holds the folder's lock past the run's wait, as another
// process would: the run gives up with one line, having touched nothing.
TEST_F(LexiloomRun, RunGivesUpOnALockHeldPastItsWait)
{
    WriteFileBytes(work / kCompleteName, "earlier result\r\n");
    WriteFileBytes(work / kArrangementName, "earlier stage file\r\n");
    std::map<std::string, std::string> before = FolderContents(work);
    ASSERT_TRUE(HoldFolderLock(work));
    steady_clock::time_point start = steady_clock::now();
    RunOutcome outcome = RunChild(LEXILOOM_SHORT_LOCK_WAIT_PATH, work.string(), RunOf("planet"));
    steady_clock::duration took = steady_clock::now() - start;
    SystemUnlockFolder();
    ExpectFinished(outcome);
    EXPECT_EQ(outcome.exitStatus, 255);
    EXPECT_EQ(outcome.err, kLockHeldLine);
    EXPECT_GE(took, kShortLockWait) << "gave up before its wait was over";
    EXPECT_EQ(FolderContents(work), before);
}

// The same in-process, where a handle the run left open would outlive it:
// the run that gives up lets go of the folder's handle it opened for the
// lock.  The test holds the lock through a handle of the folder of its
// own, as another process would.  On Windows the sweep's wait that runs
// out shows the same of the mutex's handle.
TEST_F(LexiloomRun, RunGivingUpOnTheLockLetsGoOfItsHandle)
{
#ifdef _WIN32
    GTEST_SKIP() << "a Windows run waits on a mutex, which another thread of this process would hold";
#else
    int holder = open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    RunOutcome outcome = RunInProcess(work, InProcessRun{.input = "planet\n", .lockWaitMilliseconds = 50});
    std::vector<std::string> handles = FaultLayerHandleProblems();
    close(holder);
    EXPECT_EQ(outcome.exitStatus, 255);
    EXPECT_EQ(outcome.err, kLockHeldLine);
    EXPECT_EQ(handles, std::vector<std::string>{});
    EXPECT_EQ(NamesIn(work), std::set<std::string>{});
#endif
}

// flock(1) on the run's own folder holds the lock the run waits for, with
// or without -o: the run gives up after its wait instead of waiting for
// the command, which is itself, to end.
TEST_F(LexiloomRun, RunUnderFlockOfItsFolderEnds)
{
#ifdef _WIN32
    GTEST_SKIP() << "flock(1) is a POSIX command";
#endif
    const std::string flock = "/usr/bin/flock";
    if (!fs::exists(flock))
        GTEST_SKIP() << "no " << flock;
    for (std::vector<std::string> options : {std::vector<std::string>{}, std::vector<std::string>{"-o"}}) {
        ChildRun run = RunOf("planet");
        run.arguments = options;
        run.arguments.insert(run.arguments.end(), {".", LEXILOOM_SHORT_LOCK_WAIT_PATH});
        run.timeoutMilliseconds = 20 * 1000;
        RunOutcome outcome = RunChild(flock, work.string(), run);
        ExpectFinished(outcome);
        EXPECT_EQ(outcome.exitStatus, 255) << options.size();
        EXPECT_EQ(outcome.err, kLockHeldLine);
        EXPECT_EQ(NamesIn(work), std::set<std::string>{});
    }
}

// A run still waiting for its word holds nothing: another run in the same
// folder completes in the meantime.
TEST_F(LexiloomRun, RunWaitingForItsWordHoldsNothing)
{
    ChildRun waiting;
    waiting.inputLeftOpen = true;
    waiting.timeoutMilliseconds = static_cast<int>(4 * kChildStartTime.count());
    RunOutcome waited;
    std::thread first([&] { waited = RunChild(LEXILOOM_PATH, work.string(), waiting); });
    std::this_thread::sleep_for(kChildStartTime);
    RunOutcome second = RunChild(LEXILOOM_PATH, work.string(), RunOf("planet"));
    std::string result = ReadFileBytes(work / kCompleteName);
    first.join();
    ExpectSucceeded(second);
    EXPECT_EQ(result, ExpectedCompleteFor("planet"));
    EXPECT_TRUE(waited.timedOut) << "the waiting run ended by itself";
}

// A run killed while it holds the lock lets it go: the next run in the
// folder completes.  The run is held up where it creates the first window
// list, its arrangement list written, by a watch that never lets that open
// go ahead; it is killed there.
TEST_F(LexiloomRun, KilledRunLetsTheLockGo)
{
    std::string why;
    if (!WatchWorkOnItsOwnDisk(&why))
        GTEST_SKIP() << why;
    ChildRun hanging = RunOf("abcdef");
    hanging.watch.held = "redis31.txt";
    RunOutcome killed = Run(hanging);
    ASSERT_TRUE(killed.timedOut);
    ASSERT_EQ(killed.heldAt, "redis31.txt") << "killed before it got there";
    ASSERT_EQ(ReadFileBytes(work / kArrangementName), ExpectedArrangementList("abcdef"))
        << "killed before its stages";

    ExpectSucceeded(Run(RunOf("planet")));
    EXPECT_EQ(NamesIn(work), std::set<std::string>{kCompleteName});
    ExpectComplete(work, ExpectedCompleteFor("planet"));
}

// A run killed before its result is whole leaves the earlier one as it
// was, byte for byte: at complete.txt itself, or behind a link there.  The
// run is held up where the watch never lets an open or a read go ahead:
// the check of complete.txt before the merge, the merge's read of a window
// list in its middle, or of the last one, just before the new result takes
// the earlier one's place; it is killed there.  The next run replaces the
// earlier result, through the link where there is one.

struct KilledCase {
    const char *name;
    std::string heldAt;
    bool throughLink;
};

class KilledRun : public LexiloomRun, public ::testing::WithParamInterface<KilledCase> {};

TEST_P(KilledRun, LeavesTheEarlierResultAsItWas)
{
    const KilledCase &c = GetParam();
    std::string why;
    if (!WatchWorkOnItsOwnDisk(&why))
        GTEST_SKIP() << why;
    const std::string earlier = ExpectedCompleteFor("planet");
    fs::path result = c.throughLink ? outside / "result.txt" : work / kCompleteName;
    WriteFileBytes(result, earlier);
    if (c.throughLink && !MakeSymbolicLink(result.string(), (work / kCompleteName).string(), &why))
        GTEST_SKIP() << why;
    fs::file_type kind = c.throughLink ? fs::file_type::symlink : fs::file_type::regular;

    ChildRun hanging = RunOf("abcdef");
    hanging.watch.held = c.heldAt;
    RunOutcome killed = Run(hanging);
    ASSERT_TRUE(killed.timedOut) << "never held up at " << c.heldAt;
    ASSERT_EQ(killed.heldAt, c.heldAt) << "killed before it got there";
    std::string left = ReadFileBytes(result);
    EXPECT_TRUE(left == earlier) << DescribeDifference(left, earlier);
    EXPECT_EQ(fs::symlink_status(work / kCompleteName).type(), kind);

    ExpectSucceeded(Run(RunOf("abcdef")));
    EXPECT_EQ(NamesIn(work), std::set<std::string>{kCompleteName});
    ExpectComplete(work, ExpectedCompleteFor("abcdef"));
    EXPECT_EQ(fs::symlink_status(work / kCompleteName).type(), kind);
}

INSTANTIATE_TEST_SUITE_P(
    Held, KilledRun,
    ::testing::Values(KilledCase{"BeforeTheMerge", kCompleteName, false},
                      KilledCase{"InTheMerge", "redis43.txt", false},
                      KilledCase{"BeforeTheReplacement", "redis61.txt", false},
                      KilledCase{"InTheMergeThroughALink", "redis43.txt", true},
                      KilledCase{"BeforeTheResultIsWrittenThroughALink", "redis61.txt", true}),
    RowName<KilledCase>);

// A run that ends holding the lock, killed or crashed, leaves the folder's
// mutex abandoned on Windows, for as long as another handle keeps it in
// being: the next run takes it as its own and lets it go at its end, as
// any run does, so a run after it in another process completes too.  A
// thread of the test takes the lock with lexiloom's own code and ends
// holding it; the handle it leaves open keeps the mutex in being.  On
// POSIX the lock goes with its holder's handle (KilledRunLetsTheLockGo).
TEST_F(LexiloomRun, RunTakesALockItsHolderDiedWithAndLetsItGo)
{
#ifndef _WIN32
    GTEST_SKIP() << "a POSIX lock is no more once its holder's handle is closed";
#else
    bool held = false;
    std::thread holder([&] { held = HoldFolderLock(work); });
    holder.join();
    ASSERT_TRUE(held);
    RunOutcome taken = RunInProcess(work, "planet\n");
    EXPECT_EQ(taken.exitStatus, 0);
    EXPECT_EQ(taken.err, "");
    RunOutcome next = RunChild(LEXILOOM_SHORT_LOCK_WAIT_PATH, work.string(), RunOf("abcdef"));
    ExpectSucceeded(next);
    ExpectComplete(work, ExpectedCompleteFor("abcdef"));
#endif
}

// A stage file's name that the cleanup pass could not clear (its deletion
// is made to fail, in a run in-process) and that now holds a link to a
// file outside, or a FIFO: the run neither writes through it nor waits on
// it, the final cleanup takes the name away, and the failed run leaves no
// result.

struct TakenCase {
    const char *name;
    std::string file;
    bool fifo;                  // a FIFO, else a link
};

// The first deletion of file in a clean run, failed as the system refuses
// it.
FaultSetting FirstDeletionFails(const fs::path &folder, const std::string &file)
{
    fs::create_directory(folder);
    RunInProcess(folder, "abcdef\n");
    return {CallKind::Unlink, CallNumberFor(FaultLayerCalls(), CallKind::Unlink, {FileAction::Delete, file, 0, 0}),
            {FaultMode::Error, EACCES, EACCES}};
}

class TakenStageName : public LexiloomRun, public ::testing::WithParamInterface<TakenCase> {};

TEST_P(TakenStageName, IsNeitherWrittenNorRead)
{
    const TakenCase &c = GetParam();
    std::string why;
    const std::string secret = "secret\r\nbytes\r\n";
    WriteFileBytes(outside / "target", secret);
    bool made = c.fifo ? MakeFifo((work / c.file).string(), &why)
                       : MakeSymbolicLink((outside / "target").string(), (work / c.file).string(), &why);
    if (!made)
        GTEST_SKIP() << why;
    FaultSetting deletionFails = FirstDeletionFails(outside / "clean", c.file);
    ASSERT_NE(deletionFails.number, 0) << "a clean run does not delete " << c.file;
    RunOutcome outcome = RunInProcess(work, "abcdef\n", deletionFails);
    EXPECT_EQ(outcome.exitStatus, 255);
    EXPECT_EQ(outcome.err, FailureLine("cannot create", c.file, EEXIST));
    EXPECT_EQ(ReadFileBytes(outside / "target"), secret);
    EXPECT_EQ(NamesIn(work), std::set<std::string>{}) << "a failed run left a result";
}

INSTANTIATE_TEST_SUITE_P(
    Holders, TakenStageName,
    ::testing::Values(TakenCase{"LinkAtAWindowList", "redis31.txt", false},
                      TakenCase{"FifoAtAWindowList", "redis31.txt", true},
                      TakenCase{"LinkAtTheArrangementList", "2base.txt", false},
                      TakenCase{"FifoAtTheArrangementList", "2base.txt", true}),
    RowName<TakenCase>);

// A symbolic link at complete.txt stays a link, and the file it points to
// gets the whole result: an earlier one is emptied and written anew, a
// missing one made.  Were the link turned towards one of the run's own
// stage files by the time the result is written through it, the final
// cleanup would delete the result: the write's own type check refuses it
// (here the check is told so, in a run in-process).

struct LinkedCase {
    const char *name;
    bool targetThere;           // the file the link points to exists
    bool turnedToAStageFile;
};

class LinkedResult : public LexiloomRun, public ::testing::WithParamInterface<LinkedCase> {};

// The type check of the open that writes the result through the link.
#ifdef _WIN32
constexpr CallKind kTypeCheck = CallKind::GetFileInformationByHandle;
#else
constexpr CallKind kTypeCheck = CallKind::Fstat;
#endif


TEST_P(LinkedResult, LinkStaysAndItsFileGetsTheResult)
{
    const LinkedCase &c = GetParam();
    std::string why;
    fs::path target = outside / "result.txt";
    if (c.targetThere)
        WriteFileBytes(target, "an earlier result\r\n");
    if (!MakeSymbolicLink(target.string(), (work / kCompleteName).string(), &why))
        GTEST_SKIP() << why;
    FaultSetting fault;
    if (c.turnedToAStageFile) {
        RunInProcess(work, kWord);
        fault = {kTypeCheck, CallNumberFor(FaultLayerCalls(), kTypeCheck, {FileAction::Create, kCompleteName, 0, 0}),
                 {FaultMode::Stage, 0, EEXIST}};
        ASSERT_NE(fault.number, 0) << "no write through the link";
    }
    RunOutcome outcome = RunInProcess(work, kWord, fault);
    EXPECT_EQ(outcome.err, c.turnedToAStageFile ? FailureLine("cannot create", kCompleteName, EEXIST) : "");
    EXPECT_EQ(NamesIn(work), std::set<std::string>{kCompleteName});
    EXPECT_EQ(fs::symlink_status(work / kCompleteName).type(), fs::file_type::symlink);
    if (!c.turnedToAStageFile)
        ExpectComplete(work, ExpectedCompleteFor(kLetters));
}

// On POSIX the link is followed once, at the check, and what it led to
// then is what the result replaces: there is no later write through it to
// turn.
std::vector<LinkedCase> LinkedCases()
{
    std::vector<LinkedCase> cases = {{"ToAnEarlierResult", true, false}, {"ToNothingYet", false, false}};
#ifdef _WIN32
    cases.push_back({"TurnedToAStageFileBeforeTheWrite", true, true});
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Links, LinkedResult, ::testing::ValuesIn(LinkedCases()), RowName<LinkedCase>);

// Something planted at complete.txt that is no regular file, or a link
// to one of the run's own stage files, whose deletion would take the merge
// with it: the run refuses it as a name it cannot create, at once, and
// leaves it as it was.

struct PlantedCase {
    const char *name;
    bool fifo;                  // a FIFO at target (outside), else none
    std::string target;         // what complete.txt is a link to; "": the
                                // FIFO itself stands at complete.txt
    int error;
};

class PlantedResult : public LexiloomRun, public ::testing::WithParamInterface<PlantedCase> {};

TEST_P(PlantedResult, IsRefusedWithoutWaiting)
{
    const PlantedCase &c = GetParam();
    std::string why;
    fs::path fifo = c.target.empty() ? work / kCompleteName : outside / c.target;
    if (c.fifo && !MakeFifo(fifo.string(), &why))
        GTEST_SKIP() << why;
    if (!c.target.empty()
        && !MakeSymbolicLink(c.fifo ? fifo.string() : c.target, (work / kCompleteName).string(), &why))
        GTEST_SKIP() << why;
    ChildRun run = RunOf("abcdef");
    run.timeoutMilliseconds = 10 * 1000;
    RunOutcome outcome = Run(run);
    Faults faults;
    faults.nameTaken = kCompleteName;
    std::string differences =
        DifferencesFromModel(work, outcome, ExpectRun("abcdef", faults), c.error, {kCompleteName});
    EXPECT_TRUE(differences.empty()) << differences;
    fs::file_status planted = fs::symlink_status(work / kCompleteName);
    EXPECT_EQ(planted.type(), c.target.empty() ? fs::file_type::fifo : fs::file_type::symlink);
}

std::vector<PlantedCase> PlantedCases()
{
    std::vector<PlantedCase> cases = {{"Fifo", true, "", ENXIO},
                                      {"LinkToAFifo", true, "fifo", ENXIO},
                                      {"LinkToTheArrangementList", false, "2base.txt", EEXIST},
                                      {"LinkToTheLastWindowList", false, "redis61.txt", EEXIST}};
#ifndef _WIN32
    cases.push_back({"LinkToADevice", false, "/dev/null", EINVAL});
    // Names the run has not made yet at the check, or made and another
    // process may put a file of its own at: a link into the run's folder
    // at a stage name is refused by its name, however it spells the way.
    cases.push_back({"LinkToTheDraftNotMadeYet", false, "complete.new", EEXIST});
    cases.push_back({"LinkByAnotherWayToAStageName", false, "../work/redis31.txt", EEXIST});
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Planted, PlantedResult, ::testing::ValuesIn(PlantedCases()),
                         RowName<PlantedCase>);

} // namespace
