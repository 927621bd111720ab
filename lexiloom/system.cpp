// The platform layer under the text-mode files: the only place that knows
// whether it runs on POSIX or on Windows.  Both sides hand out raw binary
// handles, so no C runtime adds a line-end translation of its own.
#include "system.h"

#include <cerrno>
#include <fcntl.h>

#ifdef _WIN32

#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdint>

namespace {

HANDLE folderMutex;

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
    HANDLE folder = CreateFileW(L".", 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return false;
    DWORD length = GetFinalPathNameByHandleW(folder, path, 32768, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(folder);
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

} // namespace

int SystemCreate(const char *name)
{
    return _open(name, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                 _S_IREAD | _S_IWRITE);
}

int SystemCreateNew(const char *name)
{
    return _open(name, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                 _S_IREAD | _S_IWRITE);
}

// The name itself is opened, not what a reparse point there leads to, and
// only a plain disk file is taken; the sharing is _open's.
int SystemOpen(const char *name)
{
    HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        errno = ErrorNumberOf(GetLastError());
        return -1;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information) ||
        (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        CloseHandle(file);
        errno = EACCES;
        return -1;
    }
    int handle = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (handle < 0)
        CloseHandle(file);
    return handle;
}

int SystemStandardInput()
{
    _setmode(0, _O_BINARY);
    return 0;
}

long SystemRead(int handle, void *buffer, std::size_t count)
{
    return _read(handle, buffer, static_cast<unsigned>(count));
}

long SystemWrite(int handle, const void *buffer, std::size_t count)
{
    return _write(handle, buffer, static_cast<unsigned>(count));
}

int SystemClose(int handle)
{
    return _close(handle);
}

int SystemRemove(const char *name)
{
    return _unlink(name);
}

// A named mutex of this logon session.  A run that ends without releasing
// it leaves it abandoned, which the next waiter takes as its own.
void SystemLockFolder()
{
    wchar_t name[32];
    if (!MakeFolderMutexName(name))
        return;
    folderMutex = CreateMutexW(nullptr, FALSE, name);
    if (folderMutex == nullptr)
        return;
    DWORD waited = WaitForSingleObject(folderMutex, INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(folderMutex);
        folderMutex = nullptr;
    }
}

void SystemUnlockFolder()
{
    if (folderMutex == nullptr)
        return;
    ReleaseMutex(folderMutex);
    CloseHandle(folderMutex);
    folderMutex = nullptr;
}

#else

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int folderLock = -1;

} // namespace

int SystemCreate(const char *name)
{
    // 0666: the file-creation mask takes off what the user wants off.
    int handle;
    do {
        handle = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (handle < 0 && errno == EINTR);
    return handle;
}

int SystemCreateNew(const char *name)
{
    int handle;
    do {
        handle = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (handle < 0 && errno == EINTR);
    return handle;
}

// Without O_NONBLOCK a FIFO at the name would hold the open until someone
// wrote to it; it is refused after the open instead, as is everything else
// that is not a regular file.
int SystemOpen(const char *name)
{
    int handle;
    do {
        handle = open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (handle < 0 && errno == EINTR);
    if (handle < 0)
        return -1;
    // Were fstat to fail, the mode would stay zero: no regular file.
    struct stat status {};
    fstat(handle, &status);
    if (!S_ISREG(status.st_mode)) {
        close(handle);
        errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    return handle;
}

int SystemStandardInput()
{
    return 0;
}

long SystemRead(int handle, void *buffer, std::size_t count)
{
    long got;
    do {
        got = read(handle, buffer, count);
    } while (got < 0 && errno == EINTR);
    return got;
}

long SystemWrite(int handle, const void *buffer, std::size_t count)
{
    long put;
    do {
        put = write(handle, buffer, count);
    } while (put < 0 && errno == EINTR);
    return put;
}

int SystemClose(int handle)
{
    return close(handle);
}

int SystemRemove(const char *name)
{
    return unlink(name);
}

// flock on a handle of the folder itself.  A folder can be opened for
// reading only, and NFS grants an exclusive flock only on a handle open for
// writing: there the lock is refused and the run goes on without it.
void SystemLockFolder()
{
    do {
        folderLock = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (folderLock < 0 && errno == EINTR);
    if (folderLock < 0)
        return;
    int locked;
    do {
        locked = flock(folderLock, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0)
        SystemUnlockFolder();
}

// Closing the handle lets the lock go.  A failed close is not the run's
// failure: the handle is gone either way, and every file is complete.
void SystemUnlockFolder()
{
    if (folderLock >= 0)
        close(folderLock);
    folderLock = -1;
}

#endif
