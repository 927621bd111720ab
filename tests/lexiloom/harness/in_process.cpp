#include "in_process.h"

#include "scratch_folder.h"
#include "stages.h"

#include <cstdio>
#include <fcntl.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Handle target now refers to what file does, or is closed when file is
// -1; the handle it had before is kept to be put back.
int Redirect(int target, int file)
{
    int saved = dup(target);
    if (file >= 0) {
        dup2(file, target);
        close(file);
    } else {
        close(target);
    }
    return saved;
}

void PutBack(int target, int saved)
{
    dup2(saved, target);
    close(saved);
}

} // namespace

RunOutcome RunInProcess(const fs::path &folder, const InProcessRun &run)
{
    fs::path inputFile = folder.parent_path() / "input";
    fs::path errorFile = folder.parent_path() / "error";
    WriteFileBytes(inputFile, run.input);
    WriteFileBytes(errorFile, "");
    int inputHandle = run.inputClosed ? -1 : open(inputFile.string().c_str(), O_RDONLY);
    int errorHandle = open(errorFile.string().c_str(), O_WRONLY);
    // Standard error first: with standard input closed, the copy kept of
    // standard error would take handle 0, which the run is to find free.
    std::fflush(stderr);
    int savedError = Redirect(2, errorHandle);
    int savedInput = Redirect(0, inputHandle);
    int status;
    {
        EnteredFolder entered(folder);
        StartFaultLayer(run.fault);
        status = RunGenerator(run.lockWaitMilliseconds);
        StopFaultLayer();
    }
    std::fflush(stderr);
    PutBack(0, savedInput);
    PutBack(2, savedError);

    RunOutcome outcome;
    outcome.started = true;
    outcome.exitStatus = status & 255;
    for (char c : ReadFileBytes(errorFile))
        if (c != '\r')
            outcome.err += c;
    return outcome;
}

RunOutcome RunInProcess(const fs::path &folder, const std::string &input, const FaultSetting &fault)
{
    return RunInProcess(folder, InProcessRun{.input = input, .fault = fault});
}
