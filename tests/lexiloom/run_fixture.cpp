/*
 * Gives a test its own scratch folders, starts a child process in one of them and judges what came
 * of it. The Expect helpers record gtest failures on the spot, while DifferencesFromModel gathers
 * every mismatch into one text and leaves the reporting to its caller. The list of noted mounts
 * links a test's body with its teardown, which has to undo them before the folders can go.
 */
#include "run_fixture.h"

#include "fault_tools.h"
#include "scratch_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace fs = std::filesystem;

void LexiloomRun::SetUp()
{
    root = MakeScratchFolder();
    work = root / "work";
    outside = root / "outside";
    fs::create_directory(work);
    fs::create_directory(outside);
}

void LexiloomRun::TearDown()
{
    // Last mounted goes first, since a later mount may lie on top of or inside an earlier one. All
    // of this comes before the removal, which would otherwise meet mount points still in use.
    for (auto target = mounts.rbegin(); target != mounts.rend(); ++target)
        Unmount(target->string());
    RemoveScratchFolder(root);
}

RunOutcome LexiloomRun::Run(const ChildRun &run)
{
    return RunChild(run.program.empty() ? LEXILOOM_PATH : run.program, work.string(), run);
}

void LexiloomRun::NoteMount(const fs::path &target)
{
    mounts.push_back(target);
}

// Call this before putting files into work: the new disk hides whatever the folder held. The mount
// is noted only once it has succeeded, so teardown never unmounts one that was not made.
bool LexiloomRun::MountSmallDiskOverWork(long long bytes, std::string *why)
{
    if (!EnterPrivateMounts(why) || !MountSmallDisk(work.string(), bytes, why))
        return false;
    NoteMount(work);
    return true;
}

// When only the watch is refused, this returns false with the disk already mounted and noted, so a
// test that then skips still has it undone.
bool LexiloomRun::WatchWorkOnItsOwnDisk(std::string *why)
{
    return MountSmallDiskOverWork(1 << 20, why) && CanWatchFileAccess(work.string(), why);
}

std::string NotStartedReason(const RunOutcome &outcome)
{
    return "did not start: "
           + (outcome.refused.empty() ? outcome.startError : "the runner cannot give it " + outcome.refused);
}

void ExpectFinished(const RunOutcome &outcome)
{
    EXPECT_TRUE(outcome.started) << NotStartedReason(outcome);
    EXPECT_FALSE(outcome.timedOut);
    EXPECT_EQ(outcome.signal, 0) << "ended by a signal";
}

void ExpectSucceeded(const RunOutcome &outcome)
{
    ExpectFinished(outcome);
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
}

namespace {

// Only line feeds are escaped, which keeps a quoted failure line on one line; other bytes pass
// through as they are.
std::string Quoted(const std::string &text)
{
    std::string quoted = "\"";
    for (char c : text)
        quoted += c == '\n' ? std::string("\\n") : std::string(1, c);
    return quoted + "\"";
}

std::string Listed(const std::set<std::string> &names)
{
    std::string listed;
    for (const std::string &name : names)
        listed += (listed.empty() ? "" : " ") + name;
    return "{" + listed + "}";
}

} // namespace

std::string DifferencesFromModel(const fs::path &folder, const RunOutcome &outcome, const ExpectedRun &expected,
                                 int error, const std::set<std::string> &placed)
{
    if (!outcome.started)
        return NotStartedReason(outcome);
    std::string differences;
    auto add = [&differences](const std::string &difference) {
        differences += (differences.empty() ? "" : "; ") + difference;
    };
    if (outcome.timedOut)
        add("timed out");
    if (outcome.signal != 0)
        add("ended by signal " + std::to_string(outcome.signal));
    // An empty failedAction means the model's run succeeds: no error line and status 0. Otherwise
    // the status must be 255 and standard error exactly this one line.
    std::string line = expected.failedAction.empty() ? ""
                                                     : FailureLine(expected.failedAction, expected.failedName, error);
    int status = line.empty() ? 0 : 255;
    if (outcome.exitStatus != status)
        add("exit status " + std::to_string(outcome.exitStatus) + ", not " + std::to_string(status));
    if (!outcome.out.empty())
        add("wrote " + Quoted(outcome.out) + " to standard output");
    if (outcome.err != line)
        add("standard error " + Quoted(outcome.err) + ", not " + Quoted(line));

    // Being a set, this counts a name once even if the test placed it and the model expects it
    // too.
    std::set<std::string> names = placed;
    names.insert(expected.leftOver.begin(), expected.leftOver.end());
    if (expected.hasComplete)
        names.insert(kCompleteName);
    std::set<std::string> left = NamesIn(folder);
    if (left != names)
        add("left " + Listed(left) + ", not " + Listed(names));
    // A missing complete.txt is already reported by the comparison of names, so its bytes are
    // compared only when it is there.
    if (expected.hasComplete && left.count(kCompleteName) != 0) {
        std::string complete = ReadFileBytes(folder / kCompleteName);
        if (complete != expected.complete)
            add("complete.txt: " + DescribeDifference(complete, expected.complete));
    }
    return differences;
}

// The search stops at the end of the shorter string. For "abc" against "abcd" it gives byte 3,
// showing (end) for the first and 64 for the second.
std::string DescribeDifference(const std::string &actual, const std::string &expected)
{
    auto parted = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    std::size_t at = static_cast<std::size_t>(parted.first - actual.begin());
    auto show = [at](const std::string &text) {
        std::string shown;
        for (std::size_t i = at; i < text.size() && i < at + 16; i++) {
            char hex[8];
            // Without the cast, a byte such as 0x80 would print as ffffff80 where char is signed.
            std::snprintf(hex, sizeof hex, " %02x", static_cast<unsigned char>(text[i]));
            shown += hex;
        }
        return shown.empty() ? std::string(" (end)") : shown;
    };
    return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size())
        + " (actual, expected), first difference at byte " + std::to_string(at)
        + ":\n  actual  " + show(actual) + "\n  expected" + show(expected);
}

std::string ExpectComplete(const fs::path &folder, const std::string &expected)
{
    std::string complete = ReadFileBytes(folder / kCompleteName);
    // Comparing inside EXPECT_TRUE keeps gtest from printing both long strings whole.
    EXPECT_TRUE(complete == expected) << DescribeDifference(complete, expected);
    return complete;
}

std::string FailureLine(const std::string &action, const std::string &name, int error)
{
    // Both the action and the name must match too: EACCES on a window list still names that list,
    // and EEXIST on the arrangement list still names the arrangement list.
    bool folderRefuses = error == EACCES || error == EROFS || error == EPERM;
    if (action == "cannot create" && name == kArrangementName && folderRefuses)
        return "lexiloom: cannot write in the current folder: " + ReasonText(error) + "\n";
    return "lexiloom: " + action + " " + name + ": " + ReasonText(error) + "\n";
}

// An empty prefix matches any text, so table rows that give no head pass.
bool StartsWith(const std::string &text, const std::string &prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}
