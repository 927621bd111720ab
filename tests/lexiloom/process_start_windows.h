// Starting a child process on Windows, for the runner and the tests that
// start helpers of their own.
#pragma once

#include <windows.h>

#include <string>

// CreateProcessA with no security attributes, flags or environment of its
// own.  Under wine a start now and then fails because the new wine process
// exits before it runs anything, as cmake/wine-run.sh.in tells; it is made
// again, at most three times in all.
inline bool StartProcess(const char *program, std::string &commandLine, bool inheritHandles,
                         const char *folder, STARTUPINFOA *startup, PROCESS_INFORMATION *process)
{
    for (int start = 0; start < 3; start++)
        if (CreateProcessA(program, commandLine.data(), nullptr, nullptr, inheritHandles ? TRUE : FALSE, 0,
                           nullptr, folder, startup, process))
            return true;
    return false;
}
