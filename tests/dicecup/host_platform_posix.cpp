#include "host_platform.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <thread>

// AddressSanitizer and ThreadSanitizer bring allocators of their own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HOST_TEST_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define HOST_TEST_SANITIZER_ALLOCATOR 1
#endif
#endif

unsigned char (&HostThreadBytes())[HostThreadBytesSize]
{
    static thread_local unsigned char bytes[HostThreadBytesSize];
    return bytes;
}

void *LoadLibraryByPath(const char *path)
{
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

bool UnloadLibrary(void *library)
{
    return dlclose(library) == 0;
}

bool IsLibraryLoaded(const char *path)
{
    void *library = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr)
        return false;
    dlclose(library);
    return true;
}

void *FindSymbol(void *library, const char *name)
{
    return dlsym(library, name);
}

GuardedPage MapGuardedPage()
{
    std::size_t pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void *pages = mmap(nullptr, 2 * pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        std::abort();
    char *page = static_cast<char *>(pages);
    if (mprotect(page + pageSize, pageSize, PROT_NONE) != 0)
        std::abort();
    return {page, pageSize};
}

void UnmapGuardedPage(GuardedPage guarded)
{
    munmap(guarded.page, 2 * guarded.pageSize);
}

bool RunOnThreads(int count, ThreadWork work, void *context)
{
    if (count > MaxHostThreads)
        return false;
    std::thread threads[MaxHostThreads];
    int started = 0;
    try {
        for (; started < count; ++started)
            threads[started] = std::thread(work, context, started);
    } catch (const std::system_error &) {
    }
    for (int i = 0; i < started; ++i)
        threads[i].join();
    return started == count;
}

// The allocation count.  In a plain build the executable interposes malloc,
// calloc and realloc for every module of the process, the loaded library and
// the C++ runtime's operator new included, and hands them on to the C
// library.  Under AddressSanitizer or ThreadSanitizer, whose allocator must
// stay in charge, its allocation hook does the counting instead.
namespace {

std::uint64_t allocations = 0;

} // namespace

#ifdef HOST_TEST_SANITIZER_ALLOCATOR

#include <sanitizer/allocator_interface.h>

namespace {

void CountAllocation(const volatile void *, std::size_t)
{
    ++allocations;
}

void IgnoreRelease(const volatile void *) {}

// Both hooks are required, or none is installed.
const bool hookInstalled = __sanitizer_install_malloc_and_free_hooks(CountAllocation, IgnoreRelease) != 0;

} // namespace

bool AllocationCountWorks()
{
    return hookInstalled;
}

#else

extern "C" {

void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *block, std::size_t size);

void *malloc(std::size_t size) noexcept
{
    ++allocations;
    return __libc_malloc(size);
}

void *calloc(std::size_t count, std::size_t size) noexcept
{
    ++allocations;
    return __libc_calloc(count, size);
}

void *realloc(void *block, std::size_t size) noexcept
{
    ++allocations;
    return __libc_realloc(block, size);
}

} // extern "C"

bool AllocationCountWorks()
{
    return true;
}

#endif

std::uint64_t AllocationCount()
{
    return allocations;
}

std::uint32_t ReadUtcMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::uint32_t>((now.tv_sec % 86400 + 86400) % 86400 * 1000 + now.tv_nsec / 1000000);
}
