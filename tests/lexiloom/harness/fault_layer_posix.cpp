// The fault layer's stand-ins for the POSIX table, and its call table.
// Each makes the real call unless it is the one to fail; a failed close
// still closes, as the handle is gone whatever close reports.
#include "fault_layer.h"

#include "system_calls_posix.h"

#include <cerrno>
#include <cstdarg>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// What the layer knows of handle: handle 0, never given out by the layer,
// is standard input.
HeldHandle HandleOfFd(int handle)
{
    HeldHandle known = HandleOf(handle);
    if (known.kind == HandleKind::Unknown && handle == 0)
        known.kind = HandleKind::StandardInput;
    return known;
}

// The action of a transfer: standard input and the stage files are read;
// only the file being written is written.
FileAction TransferAction(const HeldHandle &handle, FileAction action)
{
    return handle.kind == HandleKind::Folder ? FileAction::None : action;
}

int OpenStandIn(const char *name, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    mode_t mode = (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(rest, int)) : 0;
    va_end(rest);
    bool folder = (flags & O_DIRECTORY) != 0;
    FileAction action = folder ? FileAction::None : (flags & O_CREAT) != 0 ? FileAction::Create : FileAction::Open;
    long number;
    FaultWay way;
    int handle = Strikes(CallKind::Open, &number, &way) ? FailWith(way) : kRealPosixCalls.open(name, flags, mode);
    // The run's first open is its folder's, for the lock; a folder opened
    // later is the result's, for its flush.
    std::string file = name;
    if (folder && number > 1) {
        file = kCompleteName;
        action = FileAction::Flush;
    }
    HandleKind kind = folder ? HandleKind::Folder : HandleKind::File;
    if (handle >= 0)
        NoteHandleGiven(handle, file, action, kind);
    LogCall({.kind = CallKind::Open, .number = number, .file = file, .handle = kind, .starts = !folder,
             .givenFor = action, .result = handle, .action = action});
    return handle;
}

ssize_t ReadStandIn(int handle, void *buffer, size_t count)
{
    HeldHandle of = HandleOfFd(handle);
    return StandInTransfer(CallKind::Read, of, count, TransferAction(of, FileAction::Read),
                           [&](std::size_t bytes) { return kRealPosixCalls.read(handle, buffer, bytes); });
}

ssize_t WriteStandIn(int handle, const void *buffer, size_t count)
{
    HeldHandle of = HandleOfFd(handle);
    return StandInTransfer(CallKind::Write, of, count, TransferAction(of, FileAction::Write),
                           [&](std::size_t bytes) { return kRealPosixCalls.write(handle, buffer, bytes); });
}

int CloseStandIn(int handle)
{
    return StandInClose(CallKind::Close, handle, FileAction::Close, [&] { return kRealPosixCalls.close(handle); });
}

int UnlinkStandIn(const char *name)
{
    return StandInCall(CallKind::Unlink, name, FileAction::Delete, [&] { return kRealPosixCalls.unlink(name); });
}

// A type check can be told the handle is a folder, a FIFO or a device, and
// an identity check that it is the file the first check of the run saw, a
// file that no one made, or one of another device with the first file's
// number.
int FstatStandIn(int handle, struct stat *status)
{
    static struct stat first, last;
    long number;
    FaultWay way;
    bool fails = Strikes(CallKind::Fstat, &number, &way);
    bool errs = fails && (way.mode == FaultMode::Error || way.mode == FaultMode::Kill);
    int result = errs ? FailWith(way) : kRealPosixCalls.fstat(handle, status);
    HeldHandle of = HandleOfFd(handle);
    // A run's first check: no stage file of this run has been made yet.
    if (number == 1) {
        first = *status;
        last = {};
    }
    if (way.mode == FaultMode::LastStage && fails && last.st_ino != 0) {
        status->st_dev = last.st_dev;
        status->st_ino = last.st_ino;
    }
    if (result == 0 && of.action == FileAction::Create)
        last = *status;
    if (fails && result == 0) {
        status->st_mode &= ~S_IFMT;
        status->st_mode |= way.mode == FaultMode::Folder ? S_IFDIR : way.mode == FaultMode::Fifo ? S_IFIFO
                         : way.mode == FaultMode::Device ? S_IFCHR : S_IFREG;
        if (way.mode == FaultMode::Stage) {
            status->st_dev = first.st_dev;
            status->st_ino = first.st_ino;
        }
        if (way.mode == FaultMode::Foreign)
            status->st_ino = ~status->st_ino;
        if (way.mode == FaultMode::Twin) {
            status->st_dev = ~first.st_dev;
            status->st_ino = first.st_ino;
        }
    }
    LogCall({.kind = CallKind::Fstat, .number = number, .file = of.file, .handle = of.kind, .result = result,
             .action = of.action});
    return result;
}

int FlockStandIn(int handle, int operation)
{
    long number;
    FaultWay way;
    int result = Strikes(CallKind::Flock, &number, &way) ? FailWith(way) : kRealPosixCalls.flock(handle, operation);
    LogCall({.kind = CallKind::Flock, .number = number, .handle = HandleKind::Folder, .result = result});
    return result;
}

off_t LseekStandIn(int handle, off_t offset, int whence)
{
    return static_cast<off_t>(
        StandInRewind(HandleOfFd(handle), [&] { return kRealPosixCalls.lseek(handle, offset, whence); }));
}

// The calls that make the draft ready to take the result's place, as the
// result's: made by call() or failed.
template <typename Call>
int ReplacingCall(CallKind kind, Call call)
{
    return StandInCall(kind, kCompleteName, FileAction::Replace, [&] { return static_cast<int>(call()); });
}

int FchmodStandIn(int handle, mode_t mode)
{
    return ReplacingCall(CallKind::Fchmod, [&] { return kRealPosixCalls.fchmod(handle, mode); });
}

int FchownStandIn(int handle, uid_t owner, gid_t group)
{
    return ReplacingCall(CallKind::Fchown, [&] { return kRealPosixCalls.fchown(handle, owner, group); });
}

ssize_t FlistxattrStandIn(int handle, char *names, size_t size)
{
    return ReplacingCall(CallKind::Flistxattr, [&] { return kRealPosixCalls.flistxattr(handle, names, size); });
}

ssize_t FgetxattrStandIn(int handle, const char *name, void *value, size_t size)
{
    return ReplacingCall(CallKind::Fgetxattr,
                         [&] { return kRealPosixCalls.fgetxattr(handle, name, value, size); });
}

int FsetxattrStandIn(int handle, const char *name, const void *value, size_t size, int flags)
{
    return ReplacingCall(CallKind::Fsetxattr,
                         [&] { return kRealPosixCalls.fsetxattr(handle, name, value, size, flags); });
}

int FallocateStandIn(int handle, int mode, off_t offset, off_t length)
{
    return ReplacingCall(CallKind::Fallocate,
                         [&] { return kRealPosixCalls.fallocate(handle, mode, offset, length); });
}

// Following a link at the result's name is part of its check.
ssize_t ReadlinkStandIn(const char *name, char *buffer, size_t size)
{
    return StandInCall(CallKind::Readlink, kCompleteName, FileAction::Open,
                       [&] { return static_cast<int>(kRealPosixCalls.readlink(name, buffer, size)); });
}

// So is looking at the result's file and the folder it is in.
int StatxStandIn(int folder, const char *name, int flags, unsigned mask, struct statx *status)
{
    return StandInCall(CallKind::Statx, kCompleteName, FileAction::Open,
                       [&] { return kRealPosixCalls.statx(folder, name, flags, mask, status); });
}

// A flush of a draft readies it to replace the result; a flush of the
// result's folder, or of the result written in place, makes it durable.
int FsyncStandIn(int handle)
{
    HeldHandle of = HandleOfFd(handle);
    FileAction action = of.action == FileAction::Create ? FileAction::Replace : FileAction::Flush;
    return StandInCall(CallKind::Fsync, kCompleteName, action, [&] { return kRealPosixCalls.fsync(handle); });
}

// Cutting the result written in place is the end of its write.
int FtruncateStandIn(int handle, off_t length)
{
    HeldHandle of = HandleOfFd(handle);
    long number;
    FaultWay way;
    int result = Strikes(CallKind::Ftruncate, &number, &way) ? FailWith(way)
                                                             : kRealPosixCalls.ftruncate(handle, length);
    LogCall({.kind = CallKind::Ftruncate, .number = number, .file = of.file, .handle = of.kind, .result = result,
             .action = FileAction::Write});
    return result;
}

int RenameStandIn(const char *from, const char *to)
{
    return StandInCall(CallKind::Rename, to, FileAction::Replace, [&] { return kRealPosixCalls.rename(from, to); });
}

} // namespace

std::string BytesBehind(long long handle)
{
    std::string bytes;
    char buffer[65536];
    ssize_t got;
    while ((got = pread(static_cast<int>(handle), buffer, sizeof buffer, static_cast<off_t>(bytes.size()))) > 0)
        bytes.append(buffer, static_cast<std::size_t>(got));
    return bytes;
}

// One row a call.  Each way is an error of the kind the call meets most; a
// zero return is a write's alone (a read returning zero is the end of the
// input).  A close or a delete is not interrupted: after EINTR a close has
// still let the handle go, and neither is ever restarted.
const std::vector<CallRow> &CallTable()
{
    static const std::vector<CallRow> table = {
        {CallKind::Open, "open", [] { posixCalls.open = OpenStandIn; },
         {{FaultMode::Error, EACCES, EACCES}, {FaultMode::Eintr, 0, 0}}},
        {CallKind::Read, "read", [] { posixCalls.read = ReadStandIn; },
         {{FaultMode::Error, EIO, EIO}, {FaultMode::Short, 0, 0}, {FaultMode::Eintr, 0, 0}}},
        {CallKind::Write, "write", [] { posixCalls.write = WriteStandIn; },
         {{FaultMode::Error, ENOSPC, ENOSPC}, {FaultMode::Zero, 0, ENOSPC}, {FaultMode::Short, 0, 0},
          {FaultMode::Eintr, 0, 0}}},
        {CallKind::Close, "close", [] { posixCalls.close = CloseStandIn; }, {{FaultMode::Error, EIO, EIO}}},
        {CallKind::Unlink, "unlink", [] { posixCalls.unlink = UnlinkStandIn; }, {{FaultMode::Error, EACCES, EACCES}}},
        {CallKind::Fstat, "fstat", [] { posixCalls.fstat = FstatStandIn; },
         {{FaultMode::Error, EIO, EIO}, {FaultMode::Folder, 0, EISDIR}, {FaultMode::Fifo, 0, EINVAL},
          {FaultMode::Device, 0, EINVAL}, {FaultMode::Stage, 0, EEXIST}, {FaultMode::LastStage, 0, EEXIST}, {FaultMode::Foreign, 0, 0},
          {FaultMode::Twin, 0, 0}}},
        {CallKind::Flock, "flock", [] { posixCalls.flock = FlockStandIn; },
         {{FaultMode::Error, ENOLCK, 0}, {FaultMode::Eintr, 0, 0}, {FaultMode::Busy, 0, 0}}},
        {CallKind::Lseek, "lseek", [] { posixCalls.lseek = LseekStandIn; }, {{FaultMode::Error, EIO, EIO}}},
        {CallKind::Fchmod, "fchmod", [] { posixCalls.fchmod = FchmodStandIn; },
         {{FaultMode::Error, EIO, EIO}, {FaultMode::Declined, EPERM, 0}}},
        {CallKind::Rename, "rename", [] { posixCalls.rename = RenameStandIn; },
         {{FaultMode::Error, EXDEV, EXDEV}, {FaultMode::Error, EACCES, EACCES}}},
        {CallKind::Readlink, "readlink", [] { posixCalls.readlink = ReadlinkStandIn; },
         {{FaultMode::Error, EIO, EIO}}},
        {CallKind::Statx, "statx", [] { posixCalls.statx = StatxStandIn; }, {{FaultMode::Error, EIO, EIO}}},
        {CallKind::Fchown, "fchown", [] { posixCalls.fchown = FchownStandIn; },
         {{FaultMode::Error, EIO, EIO}, {FaultMode::Declined, EPERM, 0}}},
        {CallKind::Flistxattr, "flistxattr", [] { posixCalls.flistxattr = FlistxattrStandIn; },
         {{FaultMode::Error, EIO, EIO}, {FaultMode::Declined, EOPNOTSUPP, 0}}},
        {CallKind::Fgetxattr, "fgetxattr", [] { posixCalls.fgetxattr = FgetxattrStandIn; },
         {{FaultMode::Error, EIO, EIO}}},
        {CallKind::Fsetxattr, "fsetxattr", [] { posixCalls.fsetxattr = FsetxattrStandIn; },
         {{FaultMode::Error, ENOSPC, ENOSPC}, {FaultMode::Declined, EPERM, 0}}},
        {CallKind::Fsync, "fsync", [] { posixCalls.fsync = FsyncStandIn; }, {{FaultMode::Error, EIO, EIO}}},
        {CallKind::Fallocate, "fallocate", [] { posixCalls.fallocate = FallocateStandIn; },
         {{FaultMode::Error, ENOSPC, ENOSPC}, {FaultMode::Declined, EOPNOTSUPP, 0}}},
        {CallKind::Ftruncate, "ftruncate", [] { posixCalls.ftruncate = FtruncateStandIn; },
         {{FaultMode::Error, EIO, EIO}}},
    };
    return table;
}

void RestoreRealCalls()
{
    posixCalls = kRealPosixCalls;
}
