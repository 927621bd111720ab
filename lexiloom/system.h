// The few operating-system calls the generator makes, on binary handles.
// Each returns what its POSIX namesake returns and leaves the reason for a
// failure in errno.
#pragma once

#include <cstddef>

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
// Write only, created or emptied, through a link as a shell redirection
// goes.  Only a regular file is taken, and nothing at the name can make the
// call wait (a FIFO without a reader is refused at once).
int SystemCreateOrTruncate(const char *name, SystemFileId *id);

// What stands at a name the run is to replace.
struct SystemTarget {
    bool exists;            // a file is there, through a link if one is
    bool isLink;            // the name itself is a link (a reparse point)
    unsigned mode;          // the file's permission bits
    SystemFileId id;
};
// Looks at name as SystemCreateOrTruncate would open it, changing nothing:
// 0 when nothing is there or a regular file the user may write to is;
// otherwise -1, with the errno SystemCreateOrTruncate would give.
int SystemExamineTarget(const char *name, SystemTarget *target);
// Gives the file behind handle the permission bits target had, or those of
// a new file (0666 less the file-creation mask) when nothing was there.
int SystemTakeMode(int handle, const SystemTarget &target);
// Puts the file at from in the place of to in one step: at every instant
// to is either the file it was or the file from was.
int SystemReplace(const char *from, const char *to);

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
