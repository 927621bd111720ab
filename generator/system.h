// The few operating-system calls the generator makes, on binary handles.
// Each returns what its POSIX namesake returns and leaves the reason for a
// failure in errno.
#pragma once

#include <cstddef>

int SystemCreate(const char *name);   // write only, created or emptied
int SystemOpen(const char *name);     // read only, never creates
int SystemStandardInput();            // standard input, switched to binary
long SystemRead(int handle, void *buffer, std::size_t count);
long SystemWrite(int handle, const void *buffer, std::size_t count);
int SystemClose(int handle);
int SystemRemove(const char *name);   // files only, never a directory
