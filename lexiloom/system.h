// The few operating-system calls the generator makes, on binary handles.
// Each returns what its POSIX namesake returns and leaves the reason for a
// failure in errno.
#pragma once

#include <cstddef>

// The errno a call leaves when another program has its file open, in a
// way that refuses what the call does, for longer than a run waits for it
// (Windows).  It is no errno of the system's: its reason text is our own.
constexpr int kSystemErrorHeldOpen = 100000;

// Which file an open handle is: two handles with equal identities are one
// file, whatever names led to them.
struct SystemFileId {
    unsigned long long volume;
    unsigned long long index;
};

// Read and write, a name that is free; never through a link.  No one but
// the run's user may write to the file (POSIX: mode 0600), and where the
// system can refuse it (Windows), no other process may write to it, rename
// it or delete it while the handle is open.
int SystemCreateExclusive(const char *name, SystemFileId *id);

constexpr int kSystemPathSize = 4096;

// What stands at a name the run is to replace, as the check found it.
struct SystemTarget {
    bool exists;            // a file is there, through a link if one is
    // The name is a link, followed to its end at path (POSIX; a reparse
    // point on Windows is written in place).
    bool isLink;
    // The file, open for writing, held from the check to the replacement
    // (POSIX), or -1.
    int handle;
    SystemFileId id;
    // Where the result goes: the name itself, or where its links lead,
    // followed to the end (POSIX); and whether that is in the current
    // folder, where a stage file's name is not the result's to take.
    char path[kSystemPathSize];
    bool inCurrentFolder;
};
// Looks at name as a shell redirection would open it for writing,
// through a link, changing nothing: 0 when nothing is there or a regular
// file the user may write to is; otherwise -1, with the errno that open
// gives, or the refusal of what is not a regular file ("Is a directory",
// "Invalid argument").  Nothing at the name can make it wait: a FIFO
// without a reader is refused at once.
int SystemExamineTarget(const char *name, SystemTarget *target);
// Lets go of what SystemExamineTarget holds.
void SystemForgetTarget(SystemTarget *target);

// Gives the draft behind handle everything the target has that a new file
// would not get, so that it can take the target's place: on POSIX its
// owner and group, its extended attributes (its access list among them)
// and then its permission bits (0666 less the file-creation mask where
// nothing was there); on Windows its attributes.  1, with nothing of the
// target changed, when a new file cannot stand for the target (it has
// other names, belongs to someone the run cannot give a file to, carries
// what the run may not set, its name cannot be renamed over, or it is
// behind a reparse point): the result is then written into the target
// itself.  -1 on a failure.
int SystemDressDraft(int handle, const SystemTarget &target);
// Puts the file at from, flushed and closed, in the place of the target in
// one step: at every instant the target's name is either the file it was
// or the file from was.
int SystemReplace(const char *from, const SystemTarget &target);
// Makes the target's folder entry, as SystemReplace left it, durable.
int SystemFlushFolder(const SystemTarget &target);
// Opens the target for writing over it in place, keeping its identity:
// the handle the check holds (POSIX), or the file opened anew, emptied, as
// a shell redirection opens it (Windows).  Ownership of the handle passes
// to the caller.
int SystemOpenInPlace(SystemTarget *target, SystemFileId *id);

// Writes what was written through handle to the disk.
int SystemFlush(int handle);
// Room for size bytes in the file behind handle, its size and bytes left
// as they are, so that writing that much over it cannot run out of space.
// 0 also where the file system cannot set room aside.
int SystemReserve(int handle, long long size);
// Cuts the file behind handle to size bytes.
int SystemCut(int handle, long long size);

// Back to the start of a file, to read it again through the same handle.
int SystemRewind(int handle);
int SystemStandardInput();              // standard input, switched to binary
long SystemRead(int handle, void *buffer, std::size_t count);
long SystemWrite(int handle, const void *buffer, std::size_t count);
int SystemClose(int handle);
int SystemRemove(const char *name);     // files only, never a directory

// An exclusive lock tied to the current folder, so that runs in one folder
// take turns.  SystemLockFolder takes it at once if it is free, and
// otherwise waits at most waitMilliseconds in all, however often another
// process takes and lets go of it meanwhile; false when the wait ran out
// without the lock.  Where the folder cannot be locked at all
// it returns true without the lock, and the run goes on unlocked.  The lock
// leaves nothing in the folder, and a process that ends holding it, killed
// or not, lets it go.
bool SystemLockFolder(int waitMilliseconds);
void SystemUnlockFolder();
