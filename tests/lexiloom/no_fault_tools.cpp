// The fault tools of fault_tools.h where the system has neither mount
// namespaces nor fanotify (everything but Linux): each says why, and the
// tests that need it skip.  The fault layer itself runs everywhere,
// in-process.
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

bool MakeMountReadOnly(const std::string &, std::string *why)
{
    *why = "mount namespaces are Linux only";
    return false;
}

bool MountFuseView(const std::string &, const std::string &, std::string *why)
{
    *why = "FUSE file systems are mounted on Linux only here";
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

bool StartFileWatch(const std::string &, const ChildRun &run, FileWatch *)
{
    return !run.watch.Any();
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
