// Ways of making a run's files and calls fail that only Linux offers:
// mounts of this test program's own (a small disk, a file bound over a
// name) and a watch that holds up the child's opens and reads.  Beside
// them, the runner's side of the watch and of counting a child's write
// calls.
// fault_tools_linux.cpp has them; no_fault_tools.cpp, elsewhere, says why
// not, and the tests that need them skip.
#pragma once

#include "child_process.h"

#include <string>

// Mounts seen only by this process and its children.  EnterPrivateMounts
// must come first; the others fail with a reason when it could not be done.
bool EnterPrivateMounts(std::string *why);
bool MountSmallDisk(const std::string &folder, long long bytes, std::string *why);
long long SmallDiskBlockSize();
bool BindFile(const std::string &source, const std::string &target, std::string *why);
// The file system mounted at folder (a small disk) made read-only.
bool MakeMountReadOnly(const std::string &folder, std::string *why);
// A FUSE file system (disorderfs) over folder that shows the files of
// under, with the kernel's caching of names and attributes: what is done in
// under is not seen through folder at once.
bool MountFuseView(const std::string &under, const std::string &folder, std::string *why);
void Unmount(const std::string &target);

// Whether opens and reads in folder, a mount point of its own, can be held
// up and answered (ChildRun.watch).
bool CanWatchFileAccess(const std::string &folder, std::string *why);
int ErrorReadingRefused();

// The POSIX runner's side.  The watch a run asks for is started before the
// child, answered whenever its handle is readable and stopped once the
// child has ended; a handle of -1 is no watch.

struct FileWatch {
    int handle = -1;
    std::string folder;
    WatchedFiles files;         // files.beneath is always a folder's path
    std::string heldUp;         // files.held, once the child's open or read came
};

// False when the run asks for a watch that cannot be had.
bool StartFileWatch(const std::string &folder, const ChildRun &run, FileWatch *watch);
void AnswerFileWatch(FileWatch *watch);
void StopFileWatch(FileWatch *watch);
// The write calls an ended child made, -1 when unknown; read before the
// child is reaped.
long long CountWriteCalls(int processId);
