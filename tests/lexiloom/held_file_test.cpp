// On Windows a run meets other programs that have its files open: another
// process (lexiloom_file_holder) holds complete.txt, or a leftover
// complete.new or 2base.txt, with each way of sharing it, for a moment,
// which the run waits out, or for good, which fails the run with one line
// saying so, the earlier result kept, within the run's wait.  A replaced
// complete.txt keeps its hidden, system and archive attributes; a
// read-only one is refused before the merge.  A reparse point at
// complete.txt, which wine does not show for a symbolic link, is told to
// the run's check by the fault layer: its file is written in place, emptied
// first, while another program writes into it too.
#include "expected_run.h"
#include "fault_layer.h"
#include "in_process.h"
#include "process_start_windows.h"
#include "run_fixture.h"
#include "scratch_folder.h"
#include "system.h"
#include "table_rows.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

namespace {

const std::string kEarlier = "an earlier run's result\r\n";

// lexiloom_file_holder, holding a file until LetGo.
struct Holder {
    HANDLE process = nullptr;
    HANDLE letGo = nullptr;
};

// Starts the holder on file and waits until it holds it; false, with why,
// when it does not.
bool StartHolder(const fs::path &file, const std::string &access, const std::string &sharing, Holder *holder,
                 std::string *why)
{
    static int started = 0;
    std::string events = "Local\\lexiloom-holder-" + std::to_string(GetCurrentProcessId()) + "-"
                         + std::to_string(started++);
    HANDLE held = CreateEventA(nullptr, TRUE, FALSE, (events + "-held").c_str());
    holder->letGo = CreateEventA(nullptr, TRUE, FALSE, (events + "-let-go").c_str());
    std::string commandLine = "\"" LEXILOOM_FILE_HOLDER_PATH "\" \"" + file.string() + "\" " + access + " "
                              + (sharing.empty() ? "-" : sharing) + " " + events;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!StartProcess(LEXILOOM_FILE_HOLDER_PATH, commandLine, false, nullptr, &startup, &process)) {
        *why = "cannot start the holder: error " + std::to_string(GetLastError());
        CloseHandle(held);
        return false;
    }
    CloseHandle(process.hThread);
    holder->process = process.hProcess;
    HANDLE either[] = {held, process.hProcess};
    DWORD first = WaitForMultipleObjects(2, either, FALSE, 30 * 1000);
    CloseHandle(held);
    if (first != WAIT_OBJECT_0)
        *why = "the holder never held " + file.string();
    return first == WAIT_OBJECT_0;
}

void LetGo(Holder &holder)
{
    if (holder.process == nullptr)
        return;
    SetEvent(holder.letGo);
    WaitForSingleObject(holder.process, 30 * 1000);
    CloseHandle(holder.process);
    CloseHandle(holder.letGo);
    holder = {};
}

// The lock a run takes on its folder, taken with lexiloom's own code.
bool HoldFolderLock(const fs::path &folder)
{
    EnteredFolder entered(folder);
    return SystemLockFolder(0);
}

struct HeldCase {
    std::string name;
    std::string file;           // held; a leftover of an earlier run but
                                // for complete.txt
    std::string sharing;        // letters of "rwd"
    bool lasting;               // held for good, else for a moment
    std::string failure;        // the failure line, "" for none
    // Once this name stands in the folder the run is about to reach the
    // file; "": at once when the lock is let go.
    std::string reachedAfter;
};

const std::string kHeldLine = ": another program has it open\n";

class HeldByAnotherProgram : public LexiloomRun, public ::testing::WithParamInterface<HeldCase> {};

// For a moment: the test holds the folder's lock while the run starts and
// reaches it, lets it go, and the holder lets go of the file 300 ms after
// the run has reached it.
TEST_P(HeldByAnotherProgram, IsWaitedOutForAMomentAndReportedForGood)
{
    const HeldCase &c = GetParam();
    WriteFileBytes(work / kCompleteName, kEarlier);
    if (c.file != kCompleteName)
        WriteFileBytes(work / c.file, "a leftover\r\n");
    std::string why;
    Holder holder;
    bool held = StartHolder(work / c.file, "read", c.sharing, &holder, &why);
    ASSERT_TRUE(held) << why;
    ChildRun run;
    run.input = kWord;
    run.timeoutMilliseconds = 30 * 1000;
    RunOutcome outcome;
    steady_clock::time_point from = steady_clock::now();
    steady_clock::time_point ended;
    if (c.lasting) {
        outcome = Run(run);
        ended = steady_clock::now();
    } else {
        ASSERT_TRUE(HoldFolderLock(work));
        std::thread running([&] {
            outcome = Run(run);
            ended = steady_clock::now();
        });
        std::this_thread::sleep_for(kChildStartTime);
        SystemUnlockFolder();
        while (!c.reachedAfter.empty() && !fs::exists(work / c.reachedAfter)
               && WaitForSingleObject(holder.process, 0) == WAIT_TIMEOUT)
            std::this_thread::sleep_for(milliseconds(1));
        from = steady_clock::now();
        std::this_thread::sleep_for(milliseconds(300));
        LetGo(holder);
        running.join();
    }
    LetGo(holder);
    steady_clock::duration took = ended - from;
    ExpectFinished(outcome);
    std::printf("%s: the run ended %lld ms after %s\n", c.name.c_str(),
                static_cast<long long>(std::chrono::duration_cast<milliseconds>(took).count()),
                c.lasting ? "it started" : "it reached the file");
    std::string failure = c.lasting ? c.failure : "";
    EXPECT_EQ(outcome.err, failure);
    EXPECT_EQ(outcome.exitStatus, failure.empty() ? 0 : 255);
    std::set<std::string> left = {kCompleteName};
    if (!failure.empty())
        left.insert(c.file);
    EXPECT_EQ(NamesIn(work), left);
    std::string expected = failure.empty() ? ExpectedCompleteFor(kLetters) : kEarlier;
    ExpectComplete(work, expected);
    EXPECT_LT(took, std::chrono::seconds(10)) << "waited too long";
}

// The check of complete.txt opens it for writing; the replacement takes
// its name away, which a holder that shares no deleting refuses.  A
// leftover's deletion is refused the same way: its name is then still
// taken when the run makes its file.
std::vector<HeldCase> HeldCases()
{
    const std::string cannotCreate = "lexiloom: cannot create complete.txt" + kHeldLine;
    const std::string cannotReplace = "lexiloom: cannot replace complete.txt" + kHeldLine;
    struct Sharing {
        std::string file;
        std::string sharing;
        std::string failure;
    };
    const Sharing sharings[] = {
        {kCompleteName, "", cannotCreate},
        {kCompleteName, "r", cannotCreate},
        {kCompleteName, "rd", cannotCreate},
        {kCompleteName, "rw", cannotReplace},
        {kCompleteName, "rwd", ""},
        {kDraftName, "", "lexiloom: cannot create complete.new" + kHeldLine},
        {kDraftName, "rw", "lexiloom: cannot create complete.new" + kHeldLine},
        {kArrangementName, "r", "lexiloom: cannot create 2base.txt" + kHeldLine},
    };
    std::vector<HeldCase> cases;
    for (bool lasting : {false, true})
        for (const Sharing &s : sharings) {
            std::string name = (s.file == kCompleteName ? "Result" : s.file == kDraftName ? "Draft" : "Arrangement")
                               + std::string(s.sharing.empty() ? "SharingNothing" : "Sharing_" + s.sharing)
                               + (lasting ? "ForGood" : "ForAMoment");
            cases.push_back({name, s.file, s.sharing, lasting, s.failure,
                             s.file == kCompleteName ? "redis61.txt" : ""});
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Holders, HeldByAnotherProgram, ::testing::ValuesIn(HeldCases()), RowName<HeldCase>);

struct AttributeCase {
    const char *name;
    DWORD attributes;
};

class EarlierAttributes : public LexiloomRun, public ::testing::WithParamInterface<AttributeCase> {};

constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

TEST_P(EarlierAttributes, SurviveTheRun)
{
    const AttributeCase &c = GetParam();
    fs::path result = work / kCompleteName;
    WriteFileBytes(result, kEarlier);
    ASSERT_TRUE(SetFileAttributesA(result.string().c_str(), c.attributes));
    // What the file system keeps of them (wine keeps the archive
    // attribute on every file).
    DWORD before = GetFileAttributesA(result.string().c_str());
    ChildRun run;
    run.input = kWord;
    ExpectSucceeded(Run(run));
    ExpectComplete(work, ExpectedCompleteFor(kLetters));
    DWORD after = GetFileAttributesA(result.string().c_str());
    EXPECT_EQ(after & kKeptAttributes, before & kKeptAttributes) << std::hex << after;
    EXPECT_EQ(before & c.attributes & ~FILE_ATTRIBUTE_NORMAL, c.attributes & ~FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(NamesIn(work), std::set<std::string>{kCompleteName});
}

INSTANTIATE_TEST_SUITE_P(
    Kept, EarlierAttributes,
    ::testing::Values(AttributeCase{"Hidden", FILE_ATTRIBUTE_HIDDEN},
                      AttributeCase{"HiddenSystemArchive",
                                    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE},
                      AttributeCase{"SystemArchive", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE},
                      AttributeCase{"None", FILE_ATTRIBUTE_NORMAL}),
    RowName<AttributeCase>);

// Refused at the check, as a shell redirection would refuse it, before
// anything is merged.
TEST_F(LexiloomRun, ReadOnlyResultIsRefusedBeforeTheMerge)
{
    fs::path result = work / kCompleteName;
    WriteFileBytes(result, kEarlier);
    ASSERT_TRUE(SetFileAttributesA(result.string().c_str(), FILE_ATTRIBUTE_READONLY));
    ChildRun run;
    run.input = kWord;
    RunOutcome outcome = Run(run);
    SetFileAttributesA(result.string().c_str(), FILE_ATTRIBUTE_NORMAL);
    Faults faults{.nameTaken = kCompleteName};
    EXPECT_EQ(DifferencesFromModel(work, outcome, ExpectRun(kLetters, faults), EACCES, {kCompleteName}), "");
    EXPECT_EQ(ReadFileBytes(result), kEarlier);
}

// Which file stands at a name: its volume and index.
std::string IdentityOf(const fs::path &file)
{
    HANDLE opened = CreateFileA(file.string().c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION information{};
    bool got = opened != INVALID_HANDLE_VALUE && GetFileInformationByHandle(opened, &information);
    if (opened != INVALID_HANDLE_VALUE)
        CloseHandle(opened);
    if (!got)
        return "none";
    return std::to_string(information.dwVolumeSerialNumber) + ":" + std::to_string(information.nFileIndexHigh) + ":"
           + std::to_string(information.nFileIndexLow);
}

struct ReparseCase {
    const char *name;
    FaultWay check;             // how the check's attributes are told
    bool writer;                // another program writes into the file too
    bool inPlace;               // the result is written into the same file
};

class ReparsePointAtTheResult : public LexiloomRun, public ::testing::WithParamInterface<ReparseCase> {};

// The earlier result is longer than the new one, so that a file not
// emptied first would keep its tail.  A failed look at the attributes
// shows no reparse point: the result is then replaced in one step.
TEST_P(ReparsePointAtTheResult, FileIsWrittenInPlaceOnlyThroughOne)
{
    const ReparseCase &c = GetParam();
    fs::path result = work / kCompleteName;
    WriteFileBytes(result, std::string(50000, 'e'));
    std::string before = IdentityOf(result);
    HANDLE writer = INVALID_HANDLE_VALUE;
    if (c.writer) {
        writer = CreateFileA(result.string().c_str(), GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                             nullptr);
        ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    }
    RunOutcome outcome = RunInProcess(work, kWord, {CallKind::GetFileAttributesA, 1, c.check});
    if (writer != INVALID_HANDLE_VALUE)
        CloseHandle(writer);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exitStatus, 0);
    ExpectComplete(work, ExpectedCompleteFor(kLetters));
    EXPECT_EQ(IdentityOf(result) == before, c.inPlace) << "written in place, or replaced by the draft";
    EXPECT_EQ(NamesIn(work), std::set<std::string>{kCompleteName});
}

INSTANTIATE_TEST_SUITE_P(
    Checks, ReparsePointAtTheResult,
    ::testing::Values(ReparseCase{"ReparsePoint", {FaultMode::Link}, false, true},
                      ReparseCase{"ReparsePointWhileAnotherProgramWritesIt", {FaultMode::Link}, true, true},
                      ReparseCase{"AttributesUnreadable", {FaultMode::Error, ERROR_ACCESS_DENIED, 0}, false, false}),
    RowName<ReparseCase>);

} // namespace
