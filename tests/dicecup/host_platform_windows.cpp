#include "host_platform.h"

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

// This program's TLS directory and slot, from the C runtime's start-up code.
extern "C" const IMAGE_TLS_DIRECTORY _tls_used;
extern "C" ULONG _tls_index;

namespace {

// A variable in a .tls$ section is part of the template that the loader
// copies for every thread; this name sorts between the template's start in
// .tls and its end in .tls$ZZZ.  Aligned to a byte, it begins where the
// template does (GCC would put an array of this size on 32 bytes and leave
// the bytes before it to no one), so the program's whole slot is its data.
[[gnu::section(".tls$HOST")]] alignas(1) unsigned char hostThreadTemplate[HostThreadBytesSize];

// Windows loaders want backslashes; the build hands over forward ones.
std::string NativePath(const char *path)
{
    std::string native = path;
    for (char &c : native)
        if (c == '/')
            c = '\\';
    return native;
}

// The allocation count.  There is no process-wide malloc to interpose on
// Windows: each module calls the C runtime through its own import table.
// So the entries of the heap functions are redirected, in this program's
// table at the first use and in the library's table each time it is
// loaded, to counters that hand on to the C runtime.
std::uint64_t allocations = 0;

using MallocFunction = void *(__cdecl *)(std::size_t);
using CallocFunction = void *(__cdecl *)(std::size_t, std::size_t);
using ReallocFunction = void *(__cdecl *)(void *, std::size_t);
using StrdupFunction = char *(__cdecl *)(const char *);

MallocFunction realMalloc;
CallocFunction realCalloc;
ReallocFunction realRealloc;
StrdupFunction realStrdup;

void *__cdecl CountingMalloc(std::size_t size)
{
    ++allocations;
    return realMalloc(size);
}

void *__cdecl CountingCalloc(std::size_t count, std::size_t size)
{
    ++allocations;
    return realCalloc(count, size);
}

void *__cdecl CountingRealloc(void *block, std::size_t size)
{
    ++allocations;
    return realRealloc(block, size);
}

char *__cdecl CountingStrdup(const char *text)
{
    ++allocations;
    return realStrdup(text);
}

// The counter for an imported function of this name, or 0.  The original
// entry is kept the first time it is seen; every module's entry for one
// name points at the same C runtime function.
ULONG_PTR Counter(const char *name, ULONG_PTR original)
{
    auto keep = [original](auto &real) {
        if (real == nullptr)
            real = reinterpret_cast<std::remove_reference_t<decltype(real)>>(original);
    };
    if (std::strcmp(name, "malloc") == 0) {
        keep(realMalloc);
        return reinterpret_cast<ULONG_PTR>(&CountingMalloc);
    }
    if (std::strcmp(name, "calloc") == 0) {
        keep(realCalloc);
        return reinterpret_cast<ULONG_PTR>(&CountingCalloc);
    }
    if (std::strcmp(name, "realloc") == 0) {
        keep(realRealloc);
        return reinterpret_cast<ULONG_PTR>(&CountingRealloc);
    }
    if (std::strcmp(name, "_strdup") == 0 || std::strcmp(name, "strdup") == 0) {
        keep(realStrdup);
        return reinterpret_cast<ULONG_PTR>(&CountingStrdup);
    }
    return 0;
}

// Walks the module's import descriptors and redirects every heap function
// it imports by name.  Returns how many entries it redirected.
int CountAllocationsOf(HMODULE module)
{
    auto *base = reinterpret_cast<unsigned char *>(module);
    auto *dos = reinterpret_cast<IMAGE_DOS_HEADER *>(base);
    auto *headers = reinterpret_cast<IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.Size == 0)
        return 0;
    int redirected = 0;
    auto *descriptor = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress);
    for (; descriptor->Name != 0; ++descriptor) {
        if (descriptor->OriginalFirstThunk == 0)
            continue;
        auto *names = reinterpret_cast<IMAGE_THUNK_DATA *>(base + descriptor->OriginalFirstThunk);
        auto *entries = reinterpret_cast<IMAGE_THUNK_DATA *>(base + descriptor->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++entries) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            auto *byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            ULONG_PTR counter = Counter(reinterpret_cast<const char *>(byName->Name), entries->u1.Function);
            if (counter == 0 || entries->u1.Function == counter)
                continue;
            DWORD protection = 0;
            if (!VirtualProtect(&entries->u1.Function, sizeof entries->u1.Function, PAGE_READWRITE, &protection))
                continue;
            entries->u1.Function = counter;
            VirtualProtect(&entries->u1.Function, sizeof entries->u1.Function, protection, &protection);
            ++redirected;
        }
    }
    return redirected;
}

// A thread's share of RunOnThreads.
struct ThreadStart {
    ThreadWork work;
    void *context;
    int index;
};

DWORD WINAPI RunThread(LPVOID parameter)
{
    const ThreadStart *start = static_cast<const ThreadStart *>(parameter);
    start->work(start->context, start->index);
    return 0;
}

} // namespace

// The thread's TLS blocks are listed in its TEB (ThreadLocalStoragePointer),
// one for each image, this program's in its own slot.
unsigned char (&HostThreadBytes())[HostThreadBytesSize]
{
    std::uintptr_t *blocks;
#ifdef _WIN64
    asm("movq %%gs:0x58, %0" : "=r"(blocks));
#else
    asm("movl %%fs:0x2c, %0" : "=r"(blocks));
#endif
    std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(hostThreadTemplate) - _tls_used.StartAddressOfRawData;
    return *reinterpret_cast<unsigned char (*)[HostThreadBytesSize]>(blocks[_tls_index] + offset);
}

void *LoadLibraryByPath(const char *path)
{
    HMODULE library = LoadLibraryA(NativePath(path).c_str());
    if (library != nullptr)
        CountAllocationsOf(library);
    return library;
}

bool UnloadLibrary(void *library)
{
    return FreeLibrary(static_cast<HMODULE>(library)) != 0;
}

bool IsLibraryLoaded(const char *path)
{
    return GetModuleHandleA(NativePath(path).c_str()) != nullptr;
}

void *FindSymbol(void *library, const char *name)
{
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}

GuardedPage MapGuardedPage()
{
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    std::size_t pageSize = system.dwPageSize;
    void *pages = VirtualAlloc(nullptr, 2 * pageSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (pages == nullptr)
        std::abort();
    char *page = static_cast<char *>(pages);
    DWORD previous = 0;
    if (!VirtualProtect(page + pageSize, pageSize, PAGE_NOACCESS, &previous))
        std::abort();
    return {page, pageSize};
}

void UnmapGuardedPage(GuardedPage guarded)
{
    VirtualFree(guarded.page, 0, MEM_RELEASE);
}

// CreateThread rather than std::thread: mingw-w64's default thread model
// has no std::thread.
bool RunOnThreads(int count, ThreadWork work, void *context)
{
    if (count > MaxHostThreads)
        return false;
    ThreadStart starts[MaxHostThreads];
    HANDLE threads[MaxHostThreads];
    int started = 0;
    for (; started < count; ++started) {
        starts[started] = {work, context, started};
        threads[started] = CreateThread(nullptr, 0, RunThread, &starts[started], 0, nullptr);
        if (threads[started] == nullptr)
            break;
    }
    if (started > 0)
        WaitForMultipleObjects(static_cast<DWORD>(started), threads, TRUE, INFINITE);
    for (int i = 0; i < started; ++i)
        CloseHandle(threads[i]);
    return started == count;
}

bool AllocationCountWorks()
{
    static const bool redirected = CountAllocationsOf(GetModuleHandleA(nullptr)) > 0;
    return redirected && realMalloc != nullptr;
}

std::uint64_t AllocationCount()
{
    return allocations;
}

std::uint32_t ReadUtcMilliseconds()
{
    SYSTEMTIME now;
    GetSystemTime(&now);
    return ((now.wHour * 60u + now.wMinute) * 60u + now.wSecond) * 1000u + now.wMilliseconds;
}
