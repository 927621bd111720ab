// A whole run of lexiloom in this process, through the test build of the
// stages with the fault layer's stand-ins in its table: the sweep, the
// failure tables and the generator fuzzer all run it this way.  Plain C++,
// no GoogleTest.
#pragma once

#include "run_outcome.h"
#include "fault_layer.h"

#include <filesystem>
#include <string>

struct InProcessRun {
    std::string input;          // standard input's bytes
    bool inputClosed = false;   // instead: handle 0 closed for the run
    FaultSetting fault{};       // none unless its kind is given
    int lockWaitMilliseconds = 200;
};

// Runs in folder, whose parent also takes the files that stand in for
// standard input and standard error; gives the status (0 or 255) and what
// went to standard error, CRs dropped.  The fault layer's log of the run
// stays for FaultLayerCalls and FaultLayerHandleProblems.
RunOutcome RunInProcess(const std::filesystem::path &folder, const InProcessRun &run);
RunOutcome RunInProcess(const std::filesystem::path &folder, const std::string &input,
                          const FaultSetting &fault = {});
