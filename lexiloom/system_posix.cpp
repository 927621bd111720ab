// The platform layer on POSIX systems.  Handles are plain file descriptors,
// so no line-end translation happens below the text-mode files.
#include "system.h"

#include "system_calls_posix.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr PosixCalls kSystemCalls = {open, read, write, close, unlink, fstat, flock, lseek, fchmod, rename};
}

#ifdef LEXILOOM_REPLACEABLE_SYSTEM_CALLS
const PosixCalls kRealPosixCalls = kSystemCalls;
PosixCalls posixCalls = kSystemCalls;
#else
namespace {
constexpr const PosixCalls &posixCalls = kSystemCalls;
}
#endif

namespace {

int folderLock = -1;

// mode: a new file's permission bits, less the file-creation mask.
int OpenRetried(const char *name, int flags, mode_t mode = 0)
{
    int handle;
    do {
        handle = posixCalls.open(name, flags, mode);
    } while (handle < 0 && errno == EINTR);
    return handle;
}

// Keeps handle when fstat calls it a regular file, filling status; closes
// it otherwise.  A folder is refused as "Is a directory", anything else
// that opens (a FIFO with a peer, a device) as "Invalid argument", and a
// failed fstat with its own reason.
int KeepRegularFile(int handle, struct stat *status)
{
    if (handle < 0)
        return -1;
    int error = 0;
    if (posixCalls.fstat(handle, status) != 0)
        error = errno;
    else if (!S_ISREG(status->st_mode))
        error = S_ISDIR(status->st_mode) ? EISDIR : EINVAL;
    if (error != 0) {
        posixCalls.close(handle);
        errno = error;
        return -1;
    }
    return handle;
}

SystemFileId IdOf(const struct stat &status)
{
    return {static_cast<unsigned long long>(status.st_dev), static_cast<unsigned long long>(status.st_ino)};
}

int KeepRegularFile(int handle, SystemFileId *id)
{
    struct stat status;
    handle = KeepRegularFile(handle, &status);
    if (handle >= 0)
        *id = IdOf(status);
    return handle;
}

// O_NONBLOCK: a FIFO without a reader fails the open at once (ENXIO)
// instead of holding it; with a reader it opens, and the type check refuses
// it.  On a regular file the flag changes nothing.
constexpr int kWriteExisting = O_WRONLY | O_NONBLOCK | O_CLOEXEC;

long MillisecondsSince(const timespec &start)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000L + (now.tv_nsec - start.tv_nsec) / 1000000L;
}

void SleepMilliseconds(long milliseconds)
{
    timespec pause = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

// 1 when the folder's lock is taken, 0 while another process holds it, -1
// when it cannot be had at all.
int TryLockFolder()
{
    if (posixCalls.flock(folderLock, LOCK_EX | LOCK_NB) == 0)
        return 1;
    return errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
}

// Polls with a pause that doubles up to 10 ms: a blocking flock could not
// be bounded without a timer signal armed on every run.
int WaitForFolderLock(int waitMilliseconds)
{
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    long pause = 1;
    int state = 0;
    while (state == 0) {
        long left = waitMilliseconds - MillisecondsSince(start);
        if (left <= 0)
            return 0;
        SleepMilliseconds(pause < left ? pause : left);
        pause = pause * 2 < 10 ? pause * 2 : 10;
        state = TryLockFolder();
    }
    return state;
}

} // namespace

// 0600 whatever the mask: between two stages no other user may write into
// a stage file.
int SystemCreateExclusive(const char *name, SystemFileId *id)
{
    return KeepRegularFile(OpenRetried(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600), id);
}

// 0666: the file-creation mask takes off what the user wants off.
int SystemCreateOrTruncate(const char *name, SystemFileId *id)
{
    return KeepRegularFile(OpenRetried(name, kWriteExisting | O_CREAT | O_TRUNC, 0666), id);
}

// The name is opened for writing, as the result will be, but neither made
// nor emptied; a link shows itself by refusing O_NOFOLLOW.
int SystemExamineTarget(const char *name, SystemTarget *target)
{
    *target = {};
    int handle = OpenRetried(name, kWriteExisting | O_NOFOLLOW);
    if (handle < 0 && errno == ELOOP) {
        target->isLink = true;
        handle = OpenRetried(name, kWriteExisting);
    }
    if (handle < 0)
        return errno == ENOENT ? 0 : -1;
    struct stat status;
    if (KeepRegularFile(handle, &status) < 0)
        return -1;
    posixCalls.close(handle);
    *target = {true, target->isLink, static_cast<unsigned>(status.st_mode & 07777), IdOf(status)};
    return 0;
}

// umask can only be read by setting it; a run has a single thread.
int SystemTakeMode(int handle, const SystemTarget &target)
{
    mode_t mode = target.mode;
    if (!target.exists) {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    return posixCalls.fchmod(handle, mode);
}

int SystemReplace(const char *from, const char *to)
{
    return posixCalls.rename(from, to);
}

int SystemRewind(int handle)
{
    return posixCalls.lseek(handle, 0, SEEK_SET) == 0 ? 0 : -1;
}

int SystemStandardInput()
{
    return 0;
}

long SystemRead(int handle, void *buffer, std::size_t count)
{
    long got;
    do {
        got = posixCalls.read(handle, buffer, count);
    } while (got < 0 && errno == EINTR);
    return got;
}

long SystemWrite(int handle, const void *buffer, std::size_t count)
{
    long put;
    do {
        put = posixCalls.write(handle, buffer, count);
    } while (put < 0 && errno == EINTR);
    return put;
}

int SystemClose(int handle)
{
    return posixCalls.close(handle);
}

int SystemRemove(const char *name)
{
    return posixCalls.unlink(name);
}

// flock on a handle of the folder itself, tried once at once, which is all
// a run alone in its folder does.  A folder can be opened for reading only,
// and NFS grants an exclusive flock only on a handle open for writing:
// there, as where the folder cannot be opened, the lock is not to be had
// and the run goes on without it.
bool SystemLockFolder(int waitMilliseconds)
{
    folderLock = OpenRetried(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderLock < 0)
        return true;
    int state = TryLockFolder();
    if (state == 0)
        state = WaitForFolderLock(waitMilliseconds);
    if (state != 1)
        SystemUnlockFolder();
    return state != 0;
}

// Closing the handle lets the lock go.  A failed close is not the run's
// failure: the handle is gone either way, and every file is complete.
void SystemUnlockFolder()
{
    if (folderLock >= 0)
        posixCalls.close(folderLock);
    folderLock = -1;
}
