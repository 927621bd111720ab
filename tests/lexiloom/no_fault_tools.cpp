// The fault tools of fault_tools.h where the system has neither mount
// namespaces, fanotify nor the GNU C library's LD_PRELOAD (everything but
// Linux): each says why, and the tests that need it skip.
#include "fault_tools.h"

#include <cerrno>

bool EnterPrivateMounts(std::string *why)
{
    *why = "mount namespaces are Linux only";
    return false;
}

bool MountSmallDisk(const std::string &, long long, std::string *why)
{
    *why = "mount namespaces are Linux only";
    return false;
}

long long SmallDiskBlockSize()
{
    return 4096;
}

bool BindFile(const std::string &, const std::string &, std::string *why)
{
    *why = "mount namespaces are Linux only";
    return false;
}

void Unmount(const std::string &)
{
}

bool CanWatchFileAccess(const std::string &, std::string *why)
{
    *why = "holding up another process's opens and reads is Linux only (fanotify)";
    return false;
}

int ErrorReadingRefused()
{
    return EPERM;
}

bool CanInjectFaults(std::string *why)
{
    *why = "the fault injector needs LD_PRELOAD and the GNU C library: Linux only";
    return false;
}

// Nothing to preload: a test that asks has skipped.
void LogCalls(ChildRun &, const std::string &)
{
}

void InjectFault(ChildRun &, const InjectedFault &)
{
}

std::vector<LoggedCall> ReadCallLog(const std::string &)
{
    return {};
}

bool StartFileWatch(const std::string &, const ChildRun &run, FileWatch *)
{
    return run.openTrigger.empty() && run.unreadable.empty();
}

void AnswerFileWatch(FileWatch *)
{
}

void StopFileWatch(FileWatch *)
{
}

long long CountWriteCalls(int)
{
    return -1;
}
