// The platform layer on Windows.  Both ways of opening a file end in a C
// runtime handle in binary mode, so no line-end translation happens below
// the text-mode files.
#include "system.h"

#include "system_calls_windows.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

namespace {

constexpr WindowsCalls kSystemCalls = {
    .open = [](const char *name, int flags, int share, int mode) { return _sopen(name, flags, share, mode); },
    .read = [](int handle, void *buffer, unsigned count) { return _read(handle, buffer, count); },
    .write = [](int handle, const void *buffer, unsigned count) { return _write(handle, buffer, count); },
    .close = [](int handle) { return _close(handle); },
    .unlink = [](const char *name) { return _unlink(name); },
    .lseek = [](int handle, long offset, int origin) { return _lseek(handle, offset, origin); },
    .getOsHandle = [](int handle) { return _get_osfhandle(handle); },
    .getFileAttributesA = [](const char *name) { return GetFileAttributesA(name); },
    .moveFileExA = [](const char *from, const char *to, DWORD flags) { return MoveFileExA(from, to, flags); },
    .createFileW =
        [](const wchar_t *name, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
            return CreateFileW(name, access, share, nullptr, disposition, flags, nullptr);
        },
    .getFileType = [](HANDLE file) { return GetFileType(file); },
    .getFileInformationByHandle =
        [](HANDLE file, BY_HANDLE_FILE_INFORMATION *information) {
            return GetFileInformationByHandle(file, information);
        },
    .getFinalPathNameByHandleW =
        [](HANDLE file, wchar_t *path, DWORD size, DWORD flags) {
            return GetFinalPathNameByHandleW(file, path, size, flags);
        },
    .createMutexW = [](const wchar_t *name) { return CreateMutexW(nullptr, FALSE, name); },
    .waitForSingleObject = [](HANDLE object, DWORD milliseconds) { return WaitForSingleObject(object, milliseconds); },
    .releaseMutex = [](HANDLE mutex) { return ReleaseMutex(mutex); },
    .closeHandle = [](HANDLE object) { return CloseHandle(object); },
    // FlushFileBuffers on the file under a C runtime handle.
    .commit = [](int handle) { return _commit(handle); },
};

} // namespace

#ifdef LEXILOOM_REPLACEABLE_SYSTEM_CALLS
const WindowsCalls kRealWindowsCalls = kSystemCalls;
WindowsCalls windowsCalls = kSystemCalls;
#else
namespace {
constexpr const WindowsCalls &windowsCalls = kSystemCalls;
}
#endif

namespace {

HANDLE folderMutex;

// Whether the result's name, when it was checked, was a reparse point: its
// file is then written in place.
bool examinedReparsePoint;

// The errno a failed CreateFile leaves, as the C runtime's _open maps it.
int ErrorNumberOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return ENOENT;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    default:
        return EINVAL;
    }
}

// The mutex name of the current folder: "Local\lexiloom-" and 16 hex
// digits of a 64-bit FNV-1a hash of its final path, upper-cased, so that
// every spelling of one folder (a relative path, a short name, another
// case) gives the same name.  False when the path cannot be had.
bool MakeFolderMutexName(wchar_t (&name)[32])
{
    static wchar_t path[32768];
    HANDLE folder = windowsCalls.createFileW(L".", 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (folder == INVALID_HANDLE_VALUE)
        return false;
    DWORD length = windowsCalls.getFinalPathNameByHandleW(folder, path, 32768,
                                                          FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    windowsCalls.closeHandle(folder);
    if (length == 0 || length >= 32768)
        return false;
    LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, path, static_cast<int>(length), path,
                 static_cast<int>(length));
    std::uint64_t hash = 14695981039346656037u;
    for (DWORD i = 0; i < length; i++) {
        hash ^= path[i];
        hash *= 1099511628211u;
    }
    const wchar_t prefix[] = L"Local\\lexiloom-";
    int at = 0;
    for (const wchar_t *p = prefix; *p != L'\0'; p++)
        name[at++] = *p;
    for (int shift = 60; shift >= 0; shift -= 4)
        name[at++] = L"0123456789abcdef"[(hash >> shift) & 15];
    name[at] = L'\0';
    return true;
}

// 0 when file is a plain disk file, filling id if asked; otherwise the
// errno that refuses it: "Is a directory" for a folder, "Invalid argument"
// for anything else (a pipe, a device, a reparse point).
int DiskFileError(HANDLE file, SystemFileId *id)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (windowsCalls.getFileType(file) != FILE_TYPE_DISK)
        return EINVAL;
    if (!windowsCalls.getFileInformationByHandle(file, &information))
        return ErrorNumberOf(GetLastError());
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return EISDIR;
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return EINVAL;
    if (id != nullptr)
        *id = {information.dwVolumeSerialNumber,
               (static_cast<unsigned long long>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
    return 0;
}

// Keeps a C runtime handle that is a plain disk file; closes it otherwise.
int KeepDiskFile(int handle, SystemFileId *id)
{
    if (handle < 0)
        return -1;
    int error = DiskFileError(reinterpret_cast<HANDLE>(windowsCalls.getOsHandle(handle)), id);
    if (error != 0) {
        windowsCalls.close(handle);
        errno = error;
        return -1;
    }
    return handle;
}

} // namespace

// Shared for reading only: while the run holds a stage file, no other
// process can write into it, nor rename or delete it.
int SystemCreateExclusive(const char *name, SystemFileId *id)
{
    return KeepDiskFile(windowsCalls.open(name, _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                                          _SH_DENYWR, _S_IREAD | _S_IWRITE),
                        id);
}

// A read-only file fails the open for writing, as it would fail the
// result's own; a reparse point at the name shows in its attributes.
int SystemExamineTarget(const char *name, SystemTarget *target)
{
    *target = {};
    target->handle = -1;
    target->inCurrentFolder = true;
    std::snprintf(target->path, sizeof target->path, "%s", name);
    DWORD attributes = windowsCalls.getFileAttributesA(name);
    examinedReparsePoint = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    int handle = windowsCalls.open(name, _O_WRONLY | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, 0);
    if (handle < 0)
        return errno == ENOENT ? 0 : -1;
    SystemFileId id{};
    if (KeepDiskFile(handle, &id) < 0)
        return -1;
    windowsCalls.close(handle);
    target->exists = true;
    target->id = id;
    return 0;
}

// The check holds nothing.
void SystemForgetTarget(SystemTarget *)
{
}

// A stage file is made writable, as a new file is, and a read-only result
// was refused by SystemExamineTarget: there are no bits to carry over.
int SystemDressDraft(int, const SystemTarget &)
{
    return examinedReparsePoint ? 1 : 0;
}

int SystemReplace(const char *from, const SystemTarget &target)
{
    if (windowsCalls.moveFileExA(from, target.path, MOVEFILE_REPLACE_EXISTING))
        return 0;
    errno = ErrorNumberOf(GetLastError());
    return -1;
}

// A rename reaches the disk with the file system's own log.
int SystemFlushFolder(const SystemTarget &)
{
    return 0;
}

// A FIFO (as wine maps one), a console or another device opens at once
// here, and the type check refuses it.
int SystemOpenInPlace(SystemTarget *target, SystemFileId *id)
{
    return KeepDiskFile(windowsCalls.open(target->path, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                                          _SH_DENYNO, _S_IREAD | _S_IWRITE),
                        id);
}

int SystemFlush(int handle)
{
    return windowsCalls.commit(handle);
}

// Windows sets no room aside.
int SystemReserve(int, long long)
{
    return 0;
}

// The file was emptied as it was opened: nothing lies beyond what was
// written.
int SystemCut(int, long long)
{
    return 0;
}

int SystemRewind(int handle)
{
    return windowsCalls.lseek(handle, 0, SEEK_SET) == 0 ? 0 : -1;
}

int SystemStandardInput()
{
    _setmode(0, _O_BINARY);
    return 0;
}

long SystemRead(int handle, void *buffer, std::size_t count)
{
    return windowsCalls.read(handle, buffer, static_cast<unsigned>(count));
}

long SystemWrite(int handle, const void *buffer, std::size_t count)
{
    return windowsCalls.write(handle, buffer, static_cast<unsigned>(count));
}

int SystemClose(int handle)
{
    return windowsCalls.close(handle);
}

int SystemRemove(const char *name)
{
    return windowsCalls.unlink(name);
}

// A named mutex of this logon session, waited for at most waitMilliseconds.
// A run that ends without releasing it leaves it abandoned, which the next
// waiter takes as its own.
bool SystemLockFolder(int waitMilliseconds)
{
    wchar_t name[32];
    if (!MakeFolderMutexName(name))
        return true;
    folderMutex = windowsCalls.createMutexW(name);
    if (folderMutex == nullptr)
        return true;
    DWORD waited = windowsCalls.waitForSingleObject(folderMutex, static_cast<DWORD>(waitMilliseconds));
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED)
        return true;
    windowsCalls.closeHandle(folderMutex);
    folderMutex = nullptr;
    return waited != WAIT_TIMEOUT;
}

void SystemUnlockFolder()
{
    if (folderMutex == nullptr)
        return;
    windowsCalls.releaseMutex(folderMutex);
    windowsCalls.closeHandle(folderMutex);
    folderMutex = nullptr;
}
