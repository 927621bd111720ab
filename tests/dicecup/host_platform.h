// What the host tests need from the operating system: loading a library by
// path, a page of memory followed by an inaccessible one, threads, data of
// each thread's own, a count of heap allocations, and the clock.
// host_platform_posix.cpp and host_platform_windows.cpp implement it.
#pragma once

#include <cstddef>
#include <cstdint>

void *LoadLibraryByPath(const char *path);
bool UnloadLibrary(void *library);
bool IsLibraryLoaded(const char *path);
void *FindSymbol(void *library, const char *name);

// A readable, writable page directly followed by one that faults on any
// access.  Text placed to end at page + pageSize ends at the boundary.
struct GuardedPage {
    char *page;
    std::size_t pageSize;
};
GuardedPage MapGuardedPage();
void UnmapGuardedPage(GuardedPage guarded);

// Runs work(context, index) for every index from 0 to count - 1 (at most
// MaxHostThreads), each on a thread of its own, and returns when all have
// finished.  False when not every thread could be started.
constexpr int MaxHostThreads = 8;
using ThreadWork = void (*)(void *context, int index);
bool RunOnThreads(int count, ThreadWork work, void *context);

// The calling thread's own copy of some bytes of the host program's, in
// the storage the system's loader sets up for each thread of each image
// that asks for it: on Windows this program's slot of the thread's TLS
// blocks (mingw-w64's thread_local does not use them), elsewhere
// thread_local.  Every thread's copy starts as zero bytes.
constexpr std::size_t HostThreadBytesSize = 256;
unsigned char (&HostThreadBytes())[HostThreadBytesSize];

// Heap allocations made by anyone in the process since it started.
// AllocationCountWorks is false where no hook could be installed.
bool AllocationCountWorks();
std::uint64_t AllocationCount();

// The current UTC time of day, in milliseconds since midnight.
std::uint32_t ReadUtcMilliseconds();
