// How a run of lexiloom ended, whether it ran as a child process or
// in-process (in_process.h), and what it printed.
#pragma once

#include <string>

struct RunOutcome {
    bool started = false;           // in-process runs always start
    std::string refused;            // what the runner could not give the
                                    // child, which then never started
    std::string startError;         // why the system could not start it
    bool timedOut = false;
    int exitStatus = -1;            // 0 to 255, as a shell sees it
    int signal = 0;                 // the signal that ended it, 0: none
    long long writeCalls = -1;      // write system calls it made, -1: unknown
                                    // (Linux: root only, read from the zombie)
    long long inputOffset = -1;     // with inputPath: where the child's reads
                                    // left the file's offset, which is where
                                    // the next reader of it goes on
    // The file of its folder whose open or read a watch held it up at
    // (ChildRun.heldAt), once it got there; "" while it did not.
    std::string heldAt;
    std::string out;
    std::string err;
};
