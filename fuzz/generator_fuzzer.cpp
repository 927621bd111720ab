// A whole generator run on arbitrary standard input, in a folder of its
// own, held against the tests' model of a run (tests/lexiloom/harness/expected_run.h):
// the letter set must be the first six bytes of the word the model reads,
// and the run must end as the model's clean run ends, leaving only the
// merged list with the model's bytes and every handle it got let go of.
// The run is the tests' run in-process (tests/lexiloom/harness/in_process.h),
// through the test build of the stages with no fault armed.
#include "expected_run.h"
#include "in_process.h"
#include "scratch_folder.h"
#include "stages.h"

#include "reference.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

fs::path workFolder;   // holds the run folder and the files the run's
fs::path runFolder;    // standard input and error stand in for

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    workFolder = MakeScratchFolder();
    runFolder = workFolder / "run";
    fs::create_directory(runFolder);
    std::atexit([] { RemoveScratchFolder(workFolder); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string input(reinterpret_cast<const char *>(data), size);
    fs::remove(runFolder / kCompleteName);
    RunOutcome outcome = RunInProcess(runFolder, InProcessRun{.input = input, .lockWaitMilliseconds = 0});

    std::string letters = ExpectedLetters(input);
    ExpectedRun expected = ExpectRun(letters, Faults{});
    Require(outcome.exitStatus == (expected.failedAction.empty() ? 0 : 255), "the run ends with the model's status");
    Require(std::memcmp(wordBuffer, letters.data(), kLetterCount) == 0,
            "the letter set is the first six bytes of the word");
    Require(NamesIn(runFolder) == std::set<std::string>{kCompleteName}, "only the merged list is left");
    Require(ReadFileBytes(runFolder / kCompleteName) == expected.complete,
            "the merged list is the model's for these letters");
    Require(FaultLayerHandleProblems().empty(), "every handle the run got is let go of once");
    return 0;
}
