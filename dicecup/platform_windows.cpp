// The plugin's platform layer on Windows.
#include "platform.h"

#include <windows.h>

#include <cstdint>

// The image's TLS directory and slot, which come with the C runtime's
// start-up code and which the loader fills in.
extern "C" const IMAGE_TLS_DIRECTORY _tls_used;
extern "C" ULONG _tls_index;

TimeOfDay ReadUtcTimeOfDay()
{
    SYSTEMTIME now;
    GetSystemTime(&now);
    return {now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

// The compiler's thread_local is emulated here, with a spin lock on every
// access and allocations on a thread's first; the loader's own TLS needs
// neither.  A variable in a .tls$ section is part of the template that the
// loader copies for every thread; this name sorts between the template's
// start in .tls and its end in .tls$ZZZ.
namespace {
[[gnu::section(".tls$DICECUP")]] char resultTemplate[12];
}

// This thread's copy of resultTemplate: the thread's TLS block for this
// image, listed in its TEB's ThreadLocalStoragePointer, at the template's
// own offset.
char (&ThreadResultText())[12]
{
    // Read directly: GCC 12 takes the intrinsics' segment-relative load of a
    // constant address for an access out of bounds.
    const std::uintptr_t *blocks;
#ifdef _WIN64
    asm("movq %%gs:0x58, %0" : "=r"(blocks));
#else
    asm("movl %%fs:0x2c, %0" : "=r"(blocks));
#endif
    std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(resultTemplate) - _tls_used.StartAddressOfRawData;
    return *reinterpret_cast<char (*)[12]>(blocks[_tls_index] + offset);
}
