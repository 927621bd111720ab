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

// Write only, a name that is free; never through a link.  No one but the
// run's user may write to the file (POSIX: mode 0600), and where the
// system can refuse it (Windows), no other process may write to it, rename
// it or delete it while the handle is open.
int SystemCreateExclusive(const char *name, SystemFileId *id);
// Write only, created or emptied, through a link as a shell redirection
// goes.  Only a regular file is taken, and nothing at the name can make the
// call wait (a FIFO without a reader is refused at once).
int SystemCreateOrTruncate(const char *name, SystemFileId *id);
// Read only, a regular file only; never through a link.
int SystemOpenRegularFile(const char *name, SystemFileId *id);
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
