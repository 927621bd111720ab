// The calls under the Windows platform layer, as one table: the C runtime's
// file calls and the Win32 calls beside them.  The shipped program's table
// is read-only; a test build of the layer (LEXILOOM_REPLACEABLE_SYSTEM_CALLS)
// makes it writable, so that a fault layer can put a failing stand-in in
// place of one entry at a time.  The entries keep the C calling convention
// whatever the call's own: each real one is a small forwarder.
#pragma once

#include <windows.h>

#include <cstdint>

struct WindowsCalls {
    int (*open)(const char *name, int flags, int share, int mode);      // _sopen
    int (*read)(int handle, void *buffer, unsigned count);              // _read
    int (*write)(int handle, const void *buffer, unsigned count);       // _write
    int (*close)(int handle);                                           // _close
    int (*unlink)(const char *name);                                    // _unlink
    long (*lseek)(int handle, long offset, int origin);                 // _lseek
    std::intptr_t (*getOsHandle)(int handle);                           // _get_osfhandle
    DWORD (*getFileAttributesA)(const char *name);
    BOOL (*moveFileExA)(const char *from, const char *to, DWORD flags);
    HANDLE (*createFileW)(const wchar_t *name, DWORD access, DWORD share, DWORD disposition, DWORD flags);
    DWORD (*getFileType)(HANDLE file);
    BOOL (*getFileInformationByHandle)(HANDLE file, BY_HANDLE_FILE_INFORMATION *information);
    DWORD (*getFinalPathNameByHandleW)(HANDLE file, wchar_t *path, DWORD size, DWORD flags);
    HANDLE (*createMutexW)(const wchar_t *name);
    DWORD (*waitForSingleObject)(HANDLE object, DWORD milliseconds);
    BOOL (*releaseMutex)(HANDLE mutex);
    BOOL (*closeHandle)(HANDLE object);
    int (*commit)(int handle);                                          // _commit
    BOOL (*replaceFileA)(const char *replaced, const char *replacement, DWORD flags);
    DWORD (*getFullPathNameA)(const char *name, DWORD size, char *path);
    BOOL (*setFileInformationByHandle)(HANDLE file, FILE_BASIC_INFO *information);   // FileBasicInfo
    void (*sleep)(DWORD milliseconds);
    HANDLE (*createFileA)(const char *name, DWORD access, DWORD share, DWORD disposition, DWORD flags);
};

#ifdef LEXILOOM_REPLACEABLE_SYSTEM_CALLS
extern WindowsCalls windowsCalls;
extern const WindowsCalls kRealWindowsCalls;
#endif
