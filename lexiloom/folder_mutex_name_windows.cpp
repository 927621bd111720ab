// The folder mutex's name, apart from the platform layer so that the tests
// that hold a folder's lock themselves compute it the same way.
#include "system_calls_windows.h"

void MakeFolderMutexName(wchar_t *finalPath, DWORD length, wchar_t (&name)[32])
{
    LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, finalPath, static_cast<int>(length), finalPath,
                 static_cast<int>(length));
    std::uint64_t hash = 14695981039346656037u;
    for (DWORD i = 0; i < length; i++) {
        hash ^= finalPath[i];
        hash *= 1099511628211u;
    }
    const wchar_t prefix[] = L"Local\\lexiloom-";
    int at = 0;
    for (const wchar_t *p = prefix; *p != L'\0'; p++)
        name[at++] = *p;
    for (int shift = 60; shift >= 0; shift -= 4)
        name[at++] = L"0123456789abcdef"[(hash >> shift) & 15];
    name[at] = L'\0';
}
