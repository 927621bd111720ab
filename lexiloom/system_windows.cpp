// The platform layer on Windows.  Both ways of opening a file end in a C
// runtime handle in binary mode, so no line-end translation happens below
// the text-mode files.
#include "system.h"

#include "system_calls_windows.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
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
    .replaceFileA =
        [](const char *replaced, const char *replacement, DWORD flags) {
            return ReplaceFileA(replaced, replacement, nullptr, flags, nullptr, nullptr);
        },
    .getFullPathNameA =
        [](const char *name, DWORD size, char *path) { return GetFullPathNameA(name, size, path, nullptr); },
    .setFileInformationByHandle =
        [](HANDLE file, FILE_BASIC_INFO *information) {
            return SetFileInformationByHandle(file, FileBasicInfo, information, sizeof *information);
        },
    .sleep = [](DWORD milliseconds) { Sleep(milliseconds); },
    .createFileA =
        [](const char *name, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
            return CreateFileA(name, access, share, nullptr, disposition, flags, nullptr);
        },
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

// What the check found at the result's name: whether it was a reparse
// point (its file is then written in place), and of the file there its
// attributes and how many names it has.
bool examinedReparsePoint;
DWORD examinedAttributes;
DWORD examinedNames;

// The attributes a file that replaces complete.txt takes over from it.  A
// read-only complete.txt never gets that far: the check refuses it.
constexpr DWORD kCarriedAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// How long a run waits in all, over every call, for other programs to let
// go of its files.  Scanners, indexers and sync clients open new and
// changed files for a moment; a call that meets such a handle is tried
// again after a short pause, until the wait is spent.
constexpr DWORD kHolderWaitMilliseconds = 2000;
constexpr DWORD kHolderPauseMilliseconds = 20;
DWORD holderWaitLeft = kHolderWaitMilliseconds;

// The stage names whose deletion a holder outlasted in this run: a name
// among them that a create then finds taken is still that holder's doing.
constexpr int kHeldNameCount = 16;
constexpr std::size_t kHeldNameSize = 64;
char heldNames[kHeldNameCount][kHeldNameSize];
int heldNameCount;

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

// Whether a failure with this Win32 error on name is another program's
// handle on it: a sharing violation, a replaced file that ReplaceFile could
// not take away, or the access denied of a name that stays pending deletion
// until the last handle on it is closed.  Such a name's attributes cannot
// be read either, which tells it from a read-only file or a folder.
bool IsHeldByAnother(DWORD error, const char *name)
{
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_UNABLE_TO_REMOVE_REPLACED)
        return true;
    return error == ERROR_ACCESS_DENIED && windowsCalls.getFileAttributesA(name) == INVALID_FILE_ATTRIBUTES
           && GetLastError() == ERROR_ACCESS_DENIED;
}

// One try of a call that another program's handle on a file can refuse:
// what the call returns, and the Win32 error behind a failure.
struct Try {
    int result;
    DWORD error;
};

// Makes call() until it goes through or fails for another reason than a
// holder of name, pausing between tries while the run's wait lasts.  A
// failure keeps the errno the call left, but one that a holder outlasted
// has kSystemErrorHeldOpen.
template <typename Call>
int WaitOutHolders(const char *name, Call call)
{
    for (;;) {
        Try attempt = call();
        if (attempt.result >= 0)
            return attempt.result;
        int error = errno;
        if (!IsHeldByAnother(attempt.error, name)) {
            errno = error;
            return -1;
        }
        if (holderWaitLeft == 0) {
            errno = kSystemErrorHeldOpen;
            return -1;
        }
        DWORD pause = std::min(kHolderPauseMilliseconds, holderWaitLeft);
        windowsCalls.sleep(pause);
        holderWaitLeft -= pause;
    }
}

// _sopen, waiting out holders; the C runtime leaves the Win32 error in
// _doserrno.
int OpenWaiting(const char *name, int flags, int share, int mode)
{
    return WaitOutHolders(name, [&] {
        int handle = windowsCalls.open(name, flags, share, mode);
        return Try{handle, handle < 0 ? static_cast<DWORD>(_doserrno) : 0};
    });
}

bool WasHeld(const char *name)
{
    for (int i = 0; i < heldNameCount; i++)
        if (std::strcmp(heldNames[i], name) == 0)
            return true;
    return false;
}

void NoteHeld(const char *name)
{
    if (heldNameCount < kHeldNameCount && std::strlen(name) < kHeldNameSize && !WasHeld(name))
        std::snprintf(heldNames[heldNameCount++], kHeldNameSize, "%s", name);
}

// ERROR_SHARING_VIOLATION while another program's handle on name keeps
// its name from being taken away, else ERROR_SUCCESS: a look at it with
// the access a rename needs, sharing everything.  ReplaceFile under wine
// leaves a temporary file beside a replaced file it fails on that way, so
// the replacement looks first.
DWORD HolderOfName(const char *name)
{
    HANDLE file = windowsCalls.createFileA(name, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           OPEN_EXISTING, 0);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION ? ERROR_SHARING_VIOLATION : ERROR_SUCCESS;
    windowsCalls.closeHandle(file);
    return ERROR_SUCCESS;
}

// name's full path, which ReplaceFile needs; false, with errno set, when
// it cannot be had or does not fit.
bool FullPathOf(const char *name, char (&path)[kSystemPathSize])
{
    DWORD length = windowsCalls.getFullPathNameA(name, kSystemPathSize, path);
    if (length == 0)
        errno = ErrorNumberOf(GetLastError());
    else if (length >= static_cast<DWORD>(kSystemPathSize))
        errno = ENAMETOOLONG;
    return length != 0 && length < static_cast<DWORD>(kSystemPathSize);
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

// 0 when file is a plain disk file, filling in what it is; otherwise the
// errno that refuses it: "Is a directory" for a folder, "Invalid argument"
// for anything else (a pipe, a device, a reparse point).
int DiskFileError(HANDLE file, BY_HANDLE_FILE_INFORMATION *information)
{
    if (windowsCalls.getFileType(file) != FILE_TYPE_DISK)
        return EINVAL;
    if (!windowsCalls.getFileInformationByHandle(file, information))
        return ErrorNumberOf(GetLastError());
    if ((information->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return EISDIR;
    if ((information->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return EINVAL;
    return 0;
}

// Keeps a C runtime handle that is a plain disk file, filling id (and
// information, if asked); closes it otherwise.
int KeepDiskFile(int handle, SystemFileId *id, BY_HANDLE_FILE_INFORMATION *kept = nullptr)
{
    if (handle < 0)
        return -1;
    BY_HANDLE_FILE_INFORMATION information{};
    int error = DiskFileError(reinterpret_cast<HANDLE>(windowsCalls.getOsHandle(handle)), &information);
    *id = {information.dwVolumeSerialNumber,
           (static_cast<unsigned long long>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
    if (kept != nullptr)
        *kept = information;
    if (error != 0) {
        windowsCalls.close(handle);
        errno = error;
        return -1;
    }
    return handle;
}

} // namespace

// Shared for reading only: while the run holds a stage file, no other
// process can write into it, nor rename or delete it.  A name that another
// program's handle keeps pending deletion is waited for; one whose
// deletion a holder outlasted is still taken.
int SystemCreateExclusive(const char *name, SystemFileId *id)
{
    int handle = OpenWaiting(name, _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _SH_DENYWR,
                             _S_IREAD | _S_IWRITE);
    if (handle < 0 && errno == EEXIST && WasHeld(name))
        errno = kSystemErrorHeldOpen;
    return KeepDiskFile(handle, id);
}

// A read-only file fails the open for writing, as it would fail the
// result's own; a reparse point at the name shows in its attributes.  A
// holder that shares no writing is waited out, from the attributes on.
int SystemExamineTarget(const char *name, SystemTarget *target)
{
    *target = {};
    target->handle = -1;
    target->inCurrentFolder = true;
    std::snprintf(target->path, sizeof target->path, "%s", name);
    int handle = WaitOutHolders(name, [&] {
        DWORD attributes = windowsCalls.getFileAttributesA(name);
        examinedReparsePoint = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        int opened = windowsCalls.open(name, _O_WRONLY | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, 0);
        return Try{opened, opened < 0 ? static_cast<DWORD>(_doserrno) : 0};
    });
    if (handle < 0)
        return errno == ENOENT ? 0 : -1;
    SystemFileId id{};
    BY_HANDLE_FILE_INFORMATION information;
    if (KeepDiskFile(handle, &id, &information) < 0)
        return -1;
    windowsCalls.close(handle);
    // Where the run's user may write to any file (wine run as root), the
    // open does not refuse a read-only one: its attribute does.
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        errno = EACCES;
        return -1;
    }
    examinedAttributes = information.dwFileAttributes;
    examinedNames = information.nNumberOfLinks;
    target->exists = true;
    target->id = id;
    return 0;
}

// The check holds nothing.
void SystemForgetTarget(SystemTarget *)
{
}

// The draft takes the earlier file's hidden, system and archive
// attributes, all at once through its handle (zero times leave each time
// as it is); a file with other names is written in place, as on POSIX.
int SystemDressDraft(int handle, const SystemTarget &target)
{
    if (examinedReparsePoint)
        return 1;
    if (!target.exists)
        return 0;
    if (examinedNames > 1)
        return 1;
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = examinedAttributes & kCarriedAttributes;
    if (basic.FileAttributes == 0)
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    HANDLE file = reinterpret_cast<HANDLE>(windowsCalls.getOsHandle(handle));
    if (windowsCalls.setFileInformationByHandle(file, &basic))
        return 0;
    errno = ErrorNumberOf(GetLastError());
    return -1;
}

// ReplaceFile keeps what Windows keeps of a replaced file (its security
// descriptor, creation time and named streams; what of them the run may
// not set is left out rather than failing the replacement); MoveFileEx
// renames the draft in where complete.txt is gone, or was never there.
// Both are waited on while another program holds either file.
int SystemReplace(const char *from, const SystemTarget &target)
{
    static char replaced[kSystemPathSize];
    static char replacement[kSystemPathSize];
    if (!FullPathOf(target.path, replaced) || !FullPathOf(from, replacement))
        return -1;
    bool gone = !target.exists;
    return WaitOutHolders(target.path, [&] {
        DWORD error = gone ? ERROR_SUCCESS : HolderOfName(replaced);
        if (!gone && error == ERROR_SUCCESS
            && !windowsCalls.replaceFileA(replaced, replacement, REPLACEFILE_IGNORE_MERGE_ERRORS)) {
            error = GetLastError();
            gone = error == ERROR_FILE_NOT_FOUND || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT;
        }
        if (gone && !windowsCalls.moveFileExA(from, target.path, MOVEFILE_REPLACE_EXISTING))
            error = GetLastError();
        else if (gone)
            error = ERROR_SUCCESS;
        errno = ErrorNumberOf(error);
        return Try{error == ERROR_SUCCESS ? 0 : -1, error};
    });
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
    return KeepDiskFile(OpenWaiting(target->path, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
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

// A name whose holder outlasts the wait is noted, for its create.
int SystemRemove(const char *name)
{
    int removed = WaitOutHolders(name, [&] {
        int result = windowsCalls.unlink(name);
        return Try{result, result < 0 ? static_cast<DWORD>(_doserrno) : 0};
    });
    if (removed != 0 && errno == kSystemErrorHeldOpen)
        NoteHeld(name);
    return removed;
}

// A named mutex of this logon session, waited for at most waitMilliseconds.
// A run that ends without releasing it leaves it abandoned, which the next
// waiter takes as its own.
// Every run takes the lock before it touches a file, so its wait for other
// programs' handles starts afresh here.
bool SystemLockFolder(int waitMilliseconds)
{
    holderWaitLeft = kHolderWaitMilliseconds;
    heldNameCount = 0;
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
