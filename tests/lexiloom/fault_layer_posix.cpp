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
const char *TransferAction(int handle, const char *action)
{
    return FileOf(handle) == "." ? "" : action;
}

int OpenStandIn(const char *name, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    mode_t mode = (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(rest, int)) : 0;
    va_end(rest);
    bool folder = (flags & O_DIRECTORY) != 0;
    std::string action = folder ? "" : (flags & O_CREAT) != 0 ? "create" : "open";
    long number;
    FaultWay way;
    bool strikes = Strikes("open", &number, &way);
    if (strikes && IsReplacement(way)) {
        SubstituteFile(name, way);
        strikes = false;
    }
    int handle = strikes ? FailWith(way) : kRealPosixCalls.open(name, flags, mode);
    if (handle >= 0)
        NoteHandleGiven(handle, name, action);
    LogCall("open", number, name, (flags & O_CREAT) != 0 ? "create" : "read", handle, action);
    return handle;
}

ssize_t ReadStandIn(int handle, void *buffer, size_t count)
{
    return StandInTransfer("read", FileOf(handle), count, TransferAction(handle, "read"),
                           [&](std::size_t bytes) { return kRealPosixCalls.read(handle, buffer, bytes); });
}

ssize_t WriteStandIn(int handle, const void *buffer, size_t count)
{
    return StandInTransfer("write", FileOf(handle), count, TransferAction(handle, "write"),
                           [&](std::size_t bytes) { return kRealPosixCalls.write(handle, buffer, bytes); });
}

int CloseStandIn(int handle)
{
    std::string file = FileOf(handle);
    return StandInClose("close", handle, file, file == "." ? "" : "close",
                        [&] { return kRealPosixCalls.close(handle); });
}

int UnlinkStandIn(const char *name)
{
    return StandInCall("unlink", name, "delete", [&] { return kRealPosixCalls.unlink(name); });
}

// A type check can be told the handle is a folder, a FIFO or a device, and
// an identity check that it is the file the first check of the run saw, or
// a file that no one made.
int FstatStandIn(int handle, struct stat *status)
{
    static struct stat first;
    long number;
    FaultWay way;
    bool fails = Strikes("fstat", &number, &way);
    int result = fails && way.mode == "error" ? FailWith(way) : kRealPosixCalls.fstat(handle, status);
    if (number == 1)
        first = *status;
    if (fails && result == 0) {
        status->st_mode &= ~S_IFMT;
        status->st_mode |= way.mode == "folder" ? S_IFDIR : way.mode == "fifo" ? S_IFIFO
                         : way.mode == "device" ? S_IFCHR : S_IFREG;
        if (way.mode == "stage") {
            status->st_dev = first.st_dev;
            status->st_ino = first.st_ino;
        }
        if (way.mode == "foreign")
            status->st_ino = ~status->st_ino;
    }
    LogCall("fstat", number, FileOf(handle), "-", result, ActionOfHandle(handle));
    return result;
}

int FlockStandIn(int handle, int operation)
{
    return StandInCall("flock", FileOf(handle), "", [&] { return kRealPosixCalls.flock(handle, operation); });
}

} // namespace

void Hang()
{
    for (;;)
        pause();
}

void InstallStandIns()
{
    posixCalls = {OpenStandIn, ReadStandIn, WriteStandIn, CloseStandIn, UnlinkStandIn, FstatStandIn, FlockStandIn};
}

void RestoreRealCalls()
{
    posixCalls = kRealPosixCalls;
}

std::string ReadOpenKind()
{
    return "open";
}

std::vector<std::string> FaultKinds()
{
    return {"open", "read", "write", "close", "unlink", "fstat", "flock"};
}

// An error of the kind each call meets most; a zero return is a write's
// alone (a read returning zero is the end of the input).  A close or a
// delete is not interrupted: after EINTR a close has still let the handle
// go, and neither is ever restarted.
std::vector<FaultWay> FaultWaysOf(const std::string &kind)
{
    if (kind == "open")
        return {{"error", EACCES, EACCES}, {"eintr", 0, 0}};
    if (kind == "read")
        return {{"error", EIO, EIO}, {"short", 0, 0}, {"eintr", 0, 0}};
    if (kind == "write")
        return {{"error", ENOSPC, ENOSPC}, {"zero", 0, ENOSPC}, {"short", 0, 0}, {"eintr", 0, 0}};
    if (kind == "close")
        return {{"error", EIO, EIO}};
    if (kind == "fstat")
        return {{"error", EIO, EIO}, {"folder", 0, EISDIR}, {"fifo", 0, EINVAL}, {"device", 0, EINVAL},
                {"stage", 0, EEXIST}, {"foreign", 0, 0}};
    if (kind == "flock")
        return {{"error", ENOLCK, 0}, {"eintr", 0, 0}, {"busy", 0, 0}};
    return {{"error", EACCES, EACCES}};
}
