// The few operating-system calls the generator makes, on binary handles.
// Each returns what its POSIX namesake returns and leaves the reason for a
// failure in errno.
#pragma once

#include <cstddef>

int SystemCreate(const char *name);     // write only, created or emptied
int SystemCreateNew(const char *name);  // write only, a name that is free;
                                        // never through a link
int SystemOpen(const char *name);       // read only, a regular file only;
                                        // never through a link
int SystemStandardInput();              // standard input, switched to binary
long SystemRead(int handle, void *buffer, std::size_t count);
long SystemWrite(int handle, const void *buffer, std::size_t count);
int SystemClose(int handle);
int SystemRemove(const char *name);     // files only, never a directory

// An exclusive lock tied to the current folder, so that runs in one folder
// take turns.  SystemLockFolder waits for it; where the folder cannot be
// locked it returns without it, and the run goes on unlocked.  The lock
// leaves nothing in the folder, and a process that ends holding it, killed
// or not, lets it go.
void SystemLockFolder();
void SystemUnlockFolder();
