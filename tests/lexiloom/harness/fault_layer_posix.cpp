// The fault layer's stand-ins for the POSIX table.  Each makes the real
// call unless it is the one to fail; a failed close still closes, as the
// handle is gone whatever close reports.
#include "fault_layer.h"

#include "system_calls_posix.h"

#include <cerrno>
#include <cstdarg>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

std::string FileOf(int handle)
{
    std::string file = FileOfHandle(handle);
    return file == "(?)" && handle == 0 ? "(stdin)" : file;
}

// The action of a transfer on handle: standard input and the stage files
// are read; only the file being written is written.
FileAction TransferAction(int handle, FileAction action)
{
    return FileOf(handle) == "." ? FileAction::None : action;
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
    int handle = Strikes("open", &number, &way) ? FailWith(way) : kRealPosixCalls.open(name, flags, mode);
    if (handle >= 0)
        NoteHandleGiven(handle, name, action);
    LogCall("open", number, name, (flags & O_CREAT) != 0 ? "create" : "open", handle, action);
    return handle;
}

ssize_t ReadStandIn(int handle, void *buffer, size_t count)
{
    return StandInTransfer("read", FileOf(handle), count, TransferAction(handle, FileAction::Read),
                           [&](std::size_t bytes) { return kRealPosixCalls.read(handle, buffer, bytes); });
}

ssize_t WriteStandIn(int handle, const void *buffer, size_t count)
{
    return StandInTransfer("write", FileOf(handle), count, TransferAction(handle, FileAction::Write),
                           [&](std::size_t bytes) { return kRealPosixCalls.write(handle, buffer, bytes); });
}

int CloseStandIn(int handle)
{
    std::string file = FileOf(handle);
    return StandInClose("close", handle, file, file == "." ? FileAction::None : FileAction::Close,
                        [&] { return kRealPosixCalls.close(handle); });
}

int UnlinkStandIn(const char *name)
{
    return StandInCall("unlink", name, FileAction::Delete, [&] { return kRealPosixCalls.unlink(name); });
}

// A type check can be told the handle is a folder, a FIFO or a device, and
// an identity check that it is the file the first check of the run saw, a
// file that no one made, or one of another device with the first file's
// number.
int FstatStandIn(int handle, struct stat *status)
{
    static struct stat first;
    long number;
    FaultWay way;
    bool fails = Strikes("fstat", &number, &way);
    bool errs = fails && (way.mode == FaultMode::Error || way.mode == FaultMode::Kill);
    int result = errs ? FailWith(way) : kRealPosixCalls.fstat(handle, status);
    if (number == 1)
        first = *status;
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
    LogCall("fstat", number, FileOf(handle), "-", result, ActionOfHandle(handle));
    return result;
}

int FlockStandIn(int handle, int operation)
{
    return StandInCall("flock", FileOf(handle), FileAction::None, [&] { return kRealPosixCalls.flock(handle, operation); });
}

// A rewind starts a reading of a stage file, which another process may
// have replaced at its name just before.
off_t LseekStandIn(int handle, off_t offset, int whence)
{
    std::string file = FileOf(handle);
    long number;
    FaultWay way;
    bool strikes = Strikes("lseek", &number, &way);
    if (strikes && IsReplacement(way)) {
        SubstituteFile(file, way);
        strikes = false;
    }
    off_t result = strikes ? FailWith(way) : kRealPosixCalls.lseek(handle, offset, whence);
    LogCall("lseek", number, file, "open", result, FileAction::Open);
    return result;
}

int FchmodStandIn(int handle, mode_t mode)
{
    return StandInCall("fchmod", kCompleteName, FileAction::Replace, [&] { return kRealPosixCalls.fchmod(handle, mode); });
}

int RenameStandIn(const char *from, const char *to)
{
    return StandInCall("rename", to, FileAction::Replace, [&] { return kRealPosixCalls.rename(from, to); });
}

} // namespace

void InstallStandIns()
{
    posixCalls = {OpenStandIn,  ReadStandIn,  WriteStandIn, CloseStandIn,  UnlinkStandIn,
                  FstatStandIn, FlockStandIn, LseekStandIn, FchmodStandIn, RenameStandIn};
}

void RestoreRealCalls()
{
    posixCalls = kRealPosixCalls;
}

std::string ReadOpenKind()
{
    return "lseek";
}

std::vector<std::string> FaultKinds()
{
    return {"open", "read", "write", "close", "unlink", "fstat", "flock", "lseek", "fchmod", "rename"};
}

// An error of the kind each call meets most; a zero return is a write's
// alone (a read returning zero is the end of the input).  A close or a
// delete is not interrupted: after EINTR a close has still let the handle
// go, and neither is ever restarted.
std::vector<FaultWay> FaultWaysOf(const std::string &kind)
{
    if (kind == "open")
        return {{FaultMode::Error, EACCES, EACCES}, {FaultMode::Eintr, 0, 0}};
    if (kind == "read")
        return {{FaultMode::Error, EIO, EIO}, {FaultMode::Short, 0, 0}, {FaultMode::Eintr, 0, 0}};
    if (kind == "write")
        return {{FaultMode::Error, ENOSPC, ENOSPC}, {FaultMode::Zero, 0, ENOSPC}, {FaultMode::Short, 0, 0}, {FaultMode::Eintr, 0, 0}};
    if (kind == "close")
        return {{FaultMode::Error, EIO, EIO}};
    if (kind == "fstat")
        return {{FaultMode::Error, EIO, EIO}, {FaultMode::Folder, 0, EISDIR}, {FaultMode::Fifo, 0, EINVAL}, {FaultMode::Device, 0, EINVAL},
                {FaultMode::Stage, 0, EEXIST}, {FaultMode::Foreign, 0, 0}, {FaultMode::Twin, 0, 0}};
    if (kind == "lseek")
        return {{FaultMode::Error, EIO, EIO}};
    if (kind == "fchmod")
        return {{FaultMode::Error, EPERM, EPERM}};
    if (kind == "rename")
        return {{FaultMode::Error, EXDEV, EXDEV}, {FaultMode::Error, EACCES, EACCES}};
    if (kind == "flock")
        return {{FaultMode::Error, ENOLCK, 0}, {FaultMode::Eintr, 0, 0}, {FaultMode::Busy, 0, 0}};
    return {{FaultMode::Error, EACCES, EACCES}};
}
