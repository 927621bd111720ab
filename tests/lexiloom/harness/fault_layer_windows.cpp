// The fault layer's stand-ins for the Windows table.  Each makes the real
// call unless it is the one to fail; a failed close still closes, as the
// handle is gone whatever the call reports.
#include "fault_layer.h"

#include "system_calls_windows.h"

#include <cerrno>
#include <map>
#include <fcntl.h>

namespace {

// Win32 handles and C runtime handles share the log's handle numbers.
constexpr long long kWin32 = 1LL << 40;

long long KeyOf(HANDLE handle)
{
    return kWin32 + static_cast<long long>(reinterpret_cast<std::intptr_t>(handle));
}

// The Win32 handles under C runtime handles, as _get_osfhandle gave them.
std::map<long long, int> underlying;

std::string FileOf(long long key)
{
    auto below = underlying.find(key);
    if (below != underlying.end())
        key = below->second;
    std::string file = FileOfHandle(key);
    return file == "(?)" && key == 0 ? "(stdin)" : file;
}

FileAction ActionOf(long long key)
{
    auto below = underlying.find(key);
    return ActionOfHandle(below != underlying.end() ? below->second : key);
}

BOOL FailWin32(const FaultWay &way)
{
    SetLastError(static_cast<DWORD>(way.error));
    return FALSE;
}

int OpenStandIn(const char *name, int flags, int share, int mode)
{
    long number;
    FaultWay way;
    bool creates = (flags & _O_CREAT) != 0;
    FileAction action = creates ? FileAction::Create : FileAction::Open;
    int handle = Strikes("open", &number, &way) ? FailWith(way) : kRealWindowsCalls.open(name, flags, share, mode);
    if (handle >= 0)
        NoteHandleGiven(handle, name, action);
    LogCall("open", number, name, creates ? "create" : "open", handle, action);
    return handle;
}

int ReadStandIn(int handle, void *buffer, unsigned count)
{
    return static_cast<int>(StandInTransfer("read", FileOf(handle), count, FileAction::Read, [&](std::size_t bytes) {
        return kRealWindowsCalls.read(handle, buffer, static_cast<unsigned>(bytes));
    }));
}

int WriteStandIn(int handle, const void *buffer, unsigned count)
{
    return static_cast<int>(StandInTransfer("write", FileOf(handle), count, FileAction::Write, [&](std::size_t bytes) {
        return kRealWindowsCalls.write(handle, buffer, static_cast<unsigned>(bytes));
    }));
}

int CloseStandIn(int handle)
{
    return StandInClose("close", handle, FileOf(handle), FileAction::Close, [&] { return kRealWindowsCalls.close(handle); });
}

int UnlinkStandIn(const char *name)
{
    return StandInCall("unlink", name, FileAction::Delete, [&] { return kRealWindowsCalls.unlink(name); });
}

std::intptr_t GetOsHandleStandIn(int handle)
{
    long number;
    FaultWay way;
    std::intptr_t file = Strikes("getOsHandle", &number, &way) ? FailWith(way) : kRealWindowsCalls.getOsHandle(handle);
    if (file != -1)
        underlying[KeyOf(reinterpret_cast<HANDLE>(file))] = handle;
    LogCall("getOsHandle", number, FileOf(handle), "-", file == -1 ? -1 : 0, ActionOf(handle));
    return file;
}

// A rewind starts a reading of a stage file, which another process may
// have tried to replace at its name just before.
long LseekStandIn(int handle, long offset, int origin)
{
    std::string file = FileOf(handle);
    long number;
    FaultWay way;
    bool strikes = Strikes("lseek", &number, &way);
    if (strikes && IsReplacement(way)) {
        SubstituteFile(file, way);
        strikes = false;
    }
    long result = strikes ? FailWith(way) : kRealWindowsCalls.lseek(handle, offset, origin);
    LogCall("lseek", number, file, "open", result, FileAction::Open);
    return result;
}

DWORD GetFileAttributesStandIn(const char *name)
{
    long number;
    FaultWay way;
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    if (Strikes("getFileAttributesA", &number, &way))
        FailWin32(way);
    else
        attributes = kRealWindowsCalls.getFileAttributesA(name);
    LogCall("getFileAttributesA", number, name, "-", attributes == INVALID_FILE_ATTRIBUTES ? -1 : 0, FileAction::None);
    return attributes;
}

BOOL MoveFileStandIn(const char *from, const char *to, DWORD flags)
{
    long number;
    FaultWay way;
    BOOL moved = Strikes("moveFileExA", &number, &way) ? FailWin32(way) : kRealWindowsCalls.moveFileExA(from, to, flags);
    LogCall("moveFileExA", number, to, "-", moved ? 0 : -1, FileAction::Replace);
    return moved;
}

// CreateFileW opens the folder, for its lock.
HANDLE CreateFileStandIn(const wchar_t *name, DWORD access, DWORD share, DWORD disposition, DWORD flags)
{
    long number;
    FaultWay way;
    HANDLE opened = INVALID_HANDLE_VALUE;
    if (Strikes("createFileW", &number, &way))
        FailWin32(way);
    else
        opened = kRealWindowsCalls.createFileW(name, access, share, disposition, flags);
    if (opened != INVALID_HANDLE_VALUE)
        NoteHandleGiven(KeyOf(opened), ".", FileAction::None);
    LogCall("createFileW", number, ".", "-", opened == INVALID_HANDLE_VALUE ? -1 : 0, FileAction::None);
    return opened;
}

DWORD GetFileTypeStandIn(HANDLE file)
{
    long number;
    FaultWay way;
    DWORD type = kRealWindowsCalls.getFileType(file);
    if (Strikes("getFileType", &number, &way))
        type = way.mode == FaultMode::Fifo ? FILE_TYPE_PIPE : FILE_TYPE_CHAR;
    LogCall("getFileType", number, FileOf(KeyOf(file)), "-", type, ActionOf(KeyOf(file)));
    return type;
}

// The type check can be told the file is a folder, and the identity check
// that it is the file the first check of the run saw, a file that no one
// made, or one of another volume with the first file's number.
BOOL GetFileInformationStandIn(HANDLE file, BY_HANDLE_FILE_INFORMATION *information)
{
    static BY_HANDLE_FILE_INFORMATION first;
    long number;
    FaultWay way;
    bool fails = Strikes("getFileInformationByHandle", &number, &way);
    bool errs = fails && (way.mode == FaultMode::Error || way.mode == FaultMode::Kill);
    BOOL got = errs ? FailWin32(way)
                                            : kRealWindowsCalls.getFileInformationByHandle(file, information);
    if (number == 1)
        first = *information;
    if (fails && got) {
        if (way.mode == FaultMode::Folder)
            information->dwFileAttributes |= FILE_ATTRIBUTE_DIRECTORY;
        if (way.mode == FaultMode::Link)
            information->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
        if (way.mode == FaultMode::Stage) {
            information->dwVolumeSerialNumber = first.dwVolumeSerialNumber;
            information->nFileIndexHigh = first.nFileIndexHigh;
            information->nFileIndexLow = first.nFileIndexLow;
        }
        if (way.mode == FaultMode::Foreign)
            information->nFileIndexLow = ~information->nFileIndexLow;
        if (way.mode == FaultMode::Twin) {
            information->dwVolumeSerialNumber = ~first.dwVolumeSerialNumber;
            information->nFileIndexHigh = first.nFileIndexHigh;
            information->nFileIndexLow = first.nFileIndexLow;
        }
    }
    LogCall("getFileInformationByHandle", number, FileOf(KeyOf(file)), "-", got ? 0 : -1, ActionOf(KeyOf(file)));
    return got;
}

DWORD GetFinalPathStandIn(HANDLE file, wchar_t *path, DWORD size, DWORD flags)
{
    long number;
    FaultWay way;
    DWORD length = 0;
    if (!Strikes("getFinalPathNameByHandleW", &number, &way))
        length = kRealWindowsCalls.getFinalPathNameByHandleW(file, path, size, flags);
    else if (way.mode == FaultMode::Long)
        length = size;
    else
        FailWin32(way);
    LogCall("getFinalPathNameByHandleW", number, ".", "-", length, FileAction::None);
    return length;
}

HANDLE CreateMutexStandIn(const wchar_t *name)
{
    long number;
    FaultWay way;
    HANDLE mutex = nullptr;
    if (Strikes("createMutexW", &number, &way))
        FailWin32(way);
    else
        mutex = kRealWindowsCalls.createMutexW(name);
    if (mutex != nullptr)
        NoteHandleGiven(KeyOf(mutex), "(mutex)", FileAction::None);
    LogCall("createMutexW", number, "(mutex)", "-", mutex == nullptr ? -1 : 0, FileAction::None);
    return mutex;
}

DWORD WaitStandIn(HANDLE object, DWORD milliseconds)
{
    long number;
    FaultWay way;
    DWORD waited;
    if (!Strikes("waitForSingleObject", &number, &way))
        waited = kRealWindowsCalls.waitForSingleObject(object, milliseconds);
    else if (way.mode == FaultMode::Timeout)
        waited = WAIT_TIMEOUT;
    else if (way.mode == FaultMode::Abandoned)
        waited = WAIT_ABANDONED;
    else {
        FailWin32(way);
        waited = WAIT_FAILED;
    }
    LogCall("waitForSingleObject", number, "(mutex)", "-", waited, FileAction::None);
    return waited;
}

BOOL ReleaseMutexStandIn(HANDLE mutex)
{
    long number;
    FaultWay way;
    BOOL released = Strikes("releaseMutex", &number, &way) ? FailWin32(way) : kRealWindowsCalls.releaseMutex(mutex);
    LogCall("releaseMutex", number, "(mutex)", "-", released ? 0 : -1, FileAction::None);
    return released;
}

BOOL CloseHandleStandIn(HANDLE object)
{
    long number;
    FaultWay way;
    std::string file = FileOf(KeyOf(object));
    bool fails = Strikes("closeHandle", &number, &way);
    BOOL closed = kRealWindowsCalls.closeHandle(object);
    NoteHandleReleased(KeyOf(object));
    if (fails)
        closed = FailWin32(way);
    LogCall("closeHandle", number, file, "-", closed ? 0 : -1, file == "." || file == "(mutex)" ? FileAction::None : FileAction::Close);
    return closed;
}

} // namespace

void InstallStandIns()
{
    underlying.clear();
    windowsCalls = {OpenStandIn,         ReadStandIn,        WriteStandIn,              CloseStandIn,
                    UnlinkStandIn,       LseekStandIn,       GetOsHandleStandIn,        GetFileAttributesStandIn,
                    MoveFileStandIn,     CreateFileStandIn,  GetFileTypeStandIn,        GetFileInformationStandIn,
                    GetFinalPathStandIn, CreateMutexStandIn, WaitStandIn,               ReleaseMutexStandIn,
                    CloseHandleStandIn};
}

void RestoreRealCalls()
{
    windowsCalls = kRealWindowsCalls;
}

std::string ReadOpenKind()
{
    return "lseek";
}

std::vector<std::string> FaultKinds()
{
    return {"open",        "read",        "write",       "close",        "unlink",
            "lseek",       "getOsHandle", "getFileAttributesA",          "moveFileExA",
            "createFileW", "getFileType", "getFileInformationByHandle",  "getFinalPathNameByHandleW",
            "createMutexW",               "waitForSingleObject",         "releaseMutex", "closeHandle"};
}

// Every Win32 error that MoveFileExA's errno mapping tells apart, and one
// it does not; the calls of the folder's lock fail with one error each.
std::vector<FaultWay> FaultWaysOf(const std::string &kind)
{
    if (kind == "open" || kind == "unlink")
        return {{FaultMode::Error, EACCES, EACCES}};
    if (kind == "read")
        return {{FaultMode::Error, EIO, EIO}, {FaultMode::Short, 0, 0}};
    if (kind == "write")
        return {{FaultMode::Error, ENOSPC, ENOSPC}, {FaultMode::Zero, 0, ENOSPC}, {FaultMode::Short, 0, 0}};
    if (kind == "close")
        return {{FaultMode::Error, EBADF, EBADF}};
    if (kind == "getOsHandle")
        return {{FaultMode::Error, EBADF, EINVAL}};
    if (kind == "lseek")
        return {{FaultMode::Error, EBADF, EBADF}};
    if (kind == "getFileAttributesA")
        return {{FaultMode::Error, ERROR_ACCESS_DENIED, 0}};
    if (kind == "moveFileExA")
        return {{FaultMode::Error, ERROR_FILE_NOT_FOUND, ENOENT},     {FaultMode::Error, ERROR_PATH_NOT_FOUND, ENOENT},
                {FaultMode::Error, ERROR_INVALID_NAME, ENOENT},       {FaultMode::Error, ERROR_TOO_MANY_OPEN_FILES, EMFILE},
                {FaultMode::Error, ERROR_ACCESS_DENIED, EACCES},      {FaultMode::Error, ERROR_SHARING_VIOLATION, EACCES},
                {FaultMode::Error, ERROR_LOCK_VIOLATION, EACCES},     {FaultMode::Error, ERROR_GEN_FAILURE, EINVAL}};
    if (kind == "getFileType")
        return {{FaultMode::Fifo, 0, EINVAL}, {FaultMode::Device, 0, EINVAL}};
    if (kind == "getFileInformationByHandle")
        return {{FaultMode::Error, ERROR_ACCESS_DENIED, EACCES}, {FaultMode::Folder, 0, EISDIR}, {FaultMode::Link, 0, EINVAL},
                {FaultMode::Stage, 0, EEXIST}, {FaultMode::Foreign, 0, 0}, {FaultMode::Twin, 0, 0}};
    if (kind == "getFinalPathNameByHandleW")
        return {{FaultMode::Error, ERROR_INVALID_HANDLE, 0}, {FaultMode::Long, 0, 0}};
    if (kind == "waitForSingleObject")
        return {{FaultMode::Error, ERROR_INVALID_HANDLE, 0}, {FaultMode::Timeout, 0, 0}, {FaultMode::Abandoned, 0, 0}};
    return {{FaultMode::Error, ERROR_INVALID_HANDLE, 0}};
}
