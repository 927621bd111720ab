// The platform layer on POSIX systems.  Handles are plain file descriptors,
// so no line-end translation happens below the text-mode files.
#include "system.h"

#include "system_calls_posix.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {
constexpr PosixCalls kSystemCalls = {
    .open = open,
    .read = read,
    .write = write,
    .close = close,
    .unlink = unlink,
    .fstat = fstat,
    .flock = flock,
    .lseek = lseek,
    .fchmod = fchmod,
    .rename = rename,
    .readlink = readlink,
    .statx = statx,
    .fchown = fchown,
    .flistxattr = flistxattr,
    .fgetxattr = fgetxattr,
    .fsetxattr = fsetxattr,
    .fsync = fsync,
    .fallocate = fallocate,
    .ftruncate = ftruncate,
};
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

// What the check of the result found, for its replacement: the file, the
// mount it is on, and the folder its name is in.
struct Examined {
    struct stat file;
    struct statx fileMount;
    struct statx folder;
} examined;

// Links followed to the end of their chain, at most as many as open(2)
// follows.
constexpr int kMostLinks = 40;
// The most an extended attribute's value, and the list of a file's
// attributes' names, can take on Linux.
constexpr std::size_t kAttributeSize = 65536;

bool CopyPath(char (&path)[kSystemPathSize], const char *name)
{
    std::size_t length = std::strlen(name);
    if (length >= sizeof path) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(path, name, length + 1);
    return true;
}

// The folder a path's last name is in.
void FolderOf(const char *path, char (&folder)[kSystemPathSize])
{
    const char *slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        std::memcpy(folder, ".", 2);
        return;
    }
    std::size_t length = slash == path ? 1 : static_cast<std::size_t>(slash - path);
    std::memcpy(folder, path, length);
    folder[length] = '\0';
}

// Replaces path, a link's name, by the name at the end of the link's
// chain, as open(2) follows it: relative to the folder of the link that
// holds it, or absolute.  A name that is no link, or names nothing yet,
// ends the chain.
int FollowLinks(char (&path)[kSystemPathSize])
{
    for (int hops = 0; hops < kMostLinks; hops++) {
        char link[kSystemPathSize];
        ssize_t length = posixCalls.readlink(path, link, sizeof link);
        if (length < 0)
            return errno == EINVAL || errno == ENOENT ? 0 : -1;
        const char *slash = std::strrchr(path, '/');
        std::size_t kept = link[0] == '/' || slash == nullptr ? 0 : static_cast<std::size_t>(slash - path) + 1;
        if (kept + static_cast<std::size_t>(length) >= sizeof path) {
            errno = ENAMETOOLONG;
            return -1;
        }
        std::memcpy(path + kept, link, static_cast<std::size_t>(length));
        path[kept + static_cast<std::size_t>(length)] = '\0';
    }
    errno = ELOOP;
    return -1;
}

int StatPath(const char *path, struct statx *status)
{
    return posixCalls.statx(AT_FDCWD, path, 0, STATX_BASIC_STATS | STATX_MNT_ID, status);
}

// The result's folder, and for a link whether it leads back into the
// current folder.
int ExamineFolder(const SystemTarget &target, bool *inCurrentFolder)
{
    char folder[kSystemPathSize];
    FolderOf(target.path, folder);
    if (StatPath(folder, &examined.folder) != 0)
        return -1;
    if (!target.isLink)
        return 0;
    struct statx current;
    if (StatPath(".", &current) != 0)
        return -1;
    *inCurrentFolder = current.stx_dev_major == examined.folder.stx_dev_major
                       && current.stx_dev_minor == examined.folder.stx_dev_minor
                       && current.stx_ino == examined.folder.stx_ino;
    return 0;
}

// Keeps handle when it is a regular file, noting what the replacement
// needs of it; closes it otherwise.
int ExamineFile(int handle)
{
    if (KeepRegularFile(handle, &examined.file) < 0)
        return -1;
    if (posixCalls.statx(handle, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_MNT_ID, &examined.fileMount) != 0) {
        int error = errno;
        posixCalls.close(handle);
        errno = error;
        return -1;
    }
    return handle;
}

// rename(2) refuses a name that a mount stands at (EBUSY).  Without mount
// identities, a mount of another file system still shows in the device.
// (A sticky folder refuses another user's file too, but a run that may not
// give the draft that user's ownership and bits, as rename would then
// need, writes in place already.)
bool CanRenameOver()
{
    const struct statx &folder = examined.folder;
    bool knowMounts = (folder.stx_mask & examined.fileMount.stx_mask & STATX_MNT_ID) != 0;
    bool mounted = knowMounts ? folder.stx_mnt_id != examined.fileMount.stx_mnt_id
                              : makedev(folder.stx_dev_major, folder.stx_dev_minor) != examined.file.st_dev;
    return !mounted;
}

// 1 where the system will not let the draft be made the same as the
// earlier file (the run may not give it that owner or that attribute, or
// the draft's file system holds no such thing), so that the earlier file
// is written in place instead; 0 or -1 as the call gave them otherwise.
int Declined(int result)
{
    if (result == 0)
        return 0;
    return errno == EPERM || errno == EACCES || errno == EOPNOTSUPP || errno == EINVAL || errno == E2BIG
                   || errno == ERANGE
               ? 1
               : -1;
}

// Every extended attribute of from that to lacks, or holds with another
// value (a label the system gives every new file there is often the
// same).  A file system without them has none to copy.
int CopyAttributes(int from, int to)
{
    static char names[kAttributeSize];
    static char value[kAttributeSize];
    static char held[kAttributeSize];
    ssize_t length = posixCalls.flistxattr(from, names, sizeof names);
    if (length < 0)
        return errno == EOPNOTSUPP ? 0 : Declined(-1);
    for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        const char *name = names + at;
        ssize_t size = posixCalls.fgetxattr(from, name, value, sizeof value);
        if (size < 0 && errno == ENODATA)
            continue;
        if (size < 0)
            return Declined(-1);
        ssize_t has = posixCalls.fgetxattr(to, name, held, sizeof held);
        if (has < 0 && errno != ENODATA)
            return Declined(-1);
        if (has == size && std::memcmp(held, value, static_cast<std::size_t>(size)) == 0)
            continue;
        int set = Declined(posixCalls.fsetxattr(to, name, value, static_cast<std::size_t>(size), 0));
        if (set != 0)
            return set;
    }
    return 0;
}

// umask can only be read by setting it; a run has a single thread.
int TakeNewFileMode(int handle)
{
    mode_t mask = umask(0);
    umask(mask);
    return posixCalls.fchmod(handle, 0666 & ~mask);
}

} // namespace

// 0600 whatever the mask: between two stages no other user may write into
// a stage file.
int SystemCreateExclusive(const char *name, SystemFileId *id)
{
    return KeepRegularFile(OpenRetried(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600), id);
}

// The name is opened for writing, as the result will be, but neither made
// nor emptied; a link shows itself by refusing O_NOFOLLOW.  Through a link,
// the file opened is the one at the end of its chain, by the name
// FollowLinks found, and never through a link again: what the check holds
// is what the name led to.
int SystemExamineTarget(const char *name, SystemTarget *target)
{
    *target = {};
    target->handle = -1;
    target->inCurrentFolder = true;
    if (!CopyPath(target->path, name))
        return -1;
    int handle = OpenRetried(name, kWriteExisting | O_NOFOLLOW);
    if (handle < 0 && errno == ELOOP) {
        target->isLink = true;
        if (FollowLinks(target->path) != 0)
            return -1;
        handle = OpenRetried(target->path, kWriteExisting | O_NOFOLLOW);
    }
    if (handle < 0 && errno != ENOENT)
        return -1;
    if (handle >= 0 && ExamineFile(handle) < 0)
        return -1;
    target->exists = handle >= 0;
    target->handle = handle;
    if (target->exists)
        target->id = IdOf(examined.file);
    if (ExamineFolder(*target, &target->inCurrentFolder) != 0) {
        int error = errno;
        SystemForgetTarget(target);
        errno = error;
        return -1;
    }
    return 0;
}

void SystemForgetTarget(SystemTarget *target)
{
    if (target->handle >= 0)
        posixCalls.close(target->handle);
    target->handle = -1;
}

// Owner first, as giving a file away clears its set-ID bits; the bits
// last, as setting an access list sets them too.
int SystemDressDraft(int handle, const SystemTarget &target)
{
    if (!target.exists)
        return TakeNewFileMode(handle);
    const struct stat &status = examined.file;
    if (status.st_nlink > 1 || !CanRenameOver())
        return 1;
    int dressed = Declined(posixCalls.fchown(handle, status.st_uid, status.st_gid));
    if (dressed == 0)
        dressed = CopyAttributes(target.handle, handle);
    if (dressed == 0)
        dressed = Declined(posixCalls.fchmod(handle, status.st_mode & 07777));
    return dressed;
}

int SystemReplace(const char *from, const SystemTarget &target)
{
    return posixCalls.rename(from, target.path);
}

// A file system that cannot flush a folder (EINVAL) keeps nothing to
// flush in it.
int SystemFlushFolder(const SystemTarget &target)
{
    char folder[kSystemPathSize];
    FolderOf(target.path, folder);
    int handle = OpenRetried(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return -1;
    int flushed = posixCalls.fsync(handle) == 0 || errno == EINVAL ? 0 : -1;
    int error = errno;
    posixCalls.close(handle);
    errno = error;
    return flushed;
}

int SystemOpenInPlace(SystemTarget *target, SystemFileId *id)
{
    int handle = target->handle;
    target->handle = -1;
    *id = target->id;
    if (handle < 0)
        errno = ENOENT;
    return handle;
}

int SystemFlush(int handle)
{
    return posixCalls.fsync(handle);
}

// A file system that cannot set room aside leaves the writes to find it.
int SystemReserve(int handle, long long size)
{
    if (size <= 0 || posixCalls.fallocate(handle, FALLOC_FL_KEEP_SIZE, 0, size) == 0)
        return 0;
    return errno == EOPNOTSUPP || errno == ENOSYS ? 0 : -1;
}

int SystemCut(int handle, long long size)
{
    return posixCalls.ftruncate(handle, size);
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
