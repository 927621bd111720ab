// The fault injector (fault_injector.cpp, preloaded into the child, Linux
// only) as the tests drive it: a run that logs its file calls, or a run in
// which one of them goes wrong.
#pragma once

#include "child_process.h"
#include "fault_errors.h"

#include <string>
#include <vector>

struct LoggedCall {
    std::string kind;           // open, read, write, close or unlink
    long number = 0;            // which call of its kind, from 1
    std::string file;           // "(stdin)" for standard input
    std::string asked;          // open: create or read; read, write: the
                                // byte count; "-" otherwise
    long long result = 0;
};

struct InjectedFault {
    std::string kind;
    long number = 0;
    std::string mode;           // error, zero, short or eintr
    std::string error;          // error: ENOSPC, EIO, EACCES, EMFILE or EBADF
};

// Whether the injector can be preloaded here, and if not why.
bool CanInjectFaults(std::string *why);
void LogCalls(ChildRun &run, const std::string &logPath);
void InjectFault(ChildRun &run, const InjectedFault &fault);
std::vector<LoggedCall> ReadCallLog(const std::string &logPath);
