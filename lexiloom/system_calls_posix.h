// The system calls under the POSIX platform layer, as one table.  The
// shipped program's table is read-only and holds the real functions, which
// the compiler then calls directly; a test build of the layer
// (LEXILOOM_REPLACEABLE_SYSTEM_CALLS) makes it writable, so that a fault
// layer can put a failing stand-in in place of one entry at a time.
#pragma once

#include <fcntl.h>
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
    ssize_t (*readlink)(const char *name, char *buffer, size_t size);
    int (*statx)(int folder, const char *name, int flags, unsigned mask, struct statx *status);
    int (*fchown)(int handle, uid_t owner, gid_t group);
    ssize_t (*flistxattr)(int handle, char *names, size_t size);
    ssize_t (*fgetxattr)(int handle, const char *name, void *value, size_t size);
    int (*fsetxattr)(int handle, const char *name, const void *value, size_t size, int flags);
    int (*fsync)(int handle);
    int (*fallocate)(int handle, int mode, off_t offset, off_t length);
    int (*ftruncate)(int handle, off_t length);
};

#ifdef LEXILOOM_REPLACEABLE_SYSTEM_CALLS
extern PosixCalls posixCalls;
extern const PosixCalls kRealPosixCalls;
#endif
