// The system calls under the POSIX platform layer, as one table.  The
// shipped program's table is read-only and holds the real functions, which
// the compiler then calls directly; a test build of the layer
// (LEXILOOM_REPLACEABLE_SYSTEM_CALLS) makes it writable, so that a fault
// layer can put a failing stand-in in place of one entry at a time.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

struct PosixCalls {
    int (*open)(const char *name, int flags, ...);
    ssize_t (*read)(int handle, void *buffer, size_t count);
    ssize_t (*write)(int handle, const void *buffer, size_t count);
    int (*close)(int handle);
    int (*unlink)(const char *name);
    int (*fstat)(int handle, struct stat *status);
    int (*flock)(int handle, int operation);
    off_t (*lseek)(int handle, off_t offset, int whence);
    int (*fchmod)(int handle, mode_t mode);
    int (*rename)(const char *from, const char *to);
};

#ifdef LEXILOOM_REPLACEABLE_SYSTEM_CALLS
extern PosixCalls posixCalls;
extern const PosixCalls kRealPosixCalls;
#endif
