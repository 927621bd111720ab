// lexiloom run as a real process in a fresh working folder ("work"), with a
// second folder beside it ("outside") for anything the test needs that must
// not show up among the names the run leaves behind.
#pragma once

#include "child_process.h"
#include "expected_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

// The word most runs are given, and the letters it gives.
inline const std::string kWord = "abcdef\n";
inline const std::string kLetters = "abcdef";

class LexiloomRun : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    RunOutcome Run(const ChildRun &run);
    // Mounted over a path for this test only; undone in TearDown.
    void NoteMount(const std::filesystem::path &target);
    // A disk of that many bytes mounted over work, for this test only.
    bool MountSmallDiskOverWork(long long bytes, std::string *why);
    // The same with 1 MiB, and the child's opens and reads in work watched.
    bool WatchWorkOnItsOwnDisk(std::string *why);

    std::filesystem::path root;
    std::filesystem::path work;
    std::filesystem::path outside;
    std::vector<std::filesystem::path> mounts;
};

// Why a child did not start, for a failure message.
std::string NotStartedReason(const RunOutcome &outcome);
// Ran to its end by itself: not killed, not timed out.
void ExpectFinished(const RunOutcome &outcome);
void ExpectSucceeded(const RunOutcome &outcome);

// What the run did that the model's run does not, "" when nothing: how it
// ended, its output and failure line (error: the reason the line gives,
// unless the model gives one of the run's own), the names left in folder (the model's and placed, those the test put
// there itself) and the bytes of complete.txt.  Plain text, so that
// threads can use it too.
std::string DifferencesFromModel(const std::filesystem::path &folder, const RunOutcome &outcome,
                                 const ExpectedRun &expected, int error,
                                 const std::set<std::string> &placed = {});

// Where two long byte strings part, for a failure message.
std::string DescribeDifference(const std::string &actual, const std::string &expected);
// Reads folder's complete.txt, expects exactly these bytes, and gives what
// it read.
std::string ExpectComplete(const std::filesystem::path &folder, const std::string &expected);
// The one line a failed run prints on standard error for the model's first
// failure.  The create of the arrangement list, the first file a run
// makes, that the folder refuses (EACCES, EROFS, EPERM) names the folder.
std::string FailureLine(const std::string &action, const std::string &name, int error);
bool StartsWith(const std::string &text, const std::string &prefix);
