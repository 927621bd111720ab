// dicecup.dll as a Windows host sees it: loaded by path, each entry point
// found by its plain name and by its ordinal, both naming one function,
// and called the cdecl way.
#include "dicecup.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

struct Export {
    const char *name;
    WORD ordinal;
};

constexpr Export kExports[] = {
    {"StatProc", 1}, {"FuncProc", 2}, {"CommandProc", 3}, {"Init", 4}};

// The build hands over forward slashes; the loader wants backslashes.
HMODULE LoadDicecup()
{
    std::string path = DICECUP_PATH;
    std::replace(path.begin(), path.end(), '/', '\\');
    HMODULE library = LoadLibraryA(path.c_str());
    EXPECT_NE(library, nullptr) << path << ": error " << GetLastError();
    return library;
}

// How far a callee moved the stack pointer, called the cdecl way with five
// 32-bit words pushed: 0 for a cdecl function, which leaves its arguments to
// the caller, and the size of its own arguments for a stdcall one, which
// pops them itself.  A cdecl callee ignores the words it does not use.
#if defined(__i386__)
long CalleePop(FARPROC function, const std::uint32_t (&words)[5])
{
    long moved;
    asm volatile(
        "mov %%esp, %%esi\n\t"
        "pushl 16(%2)\n\t"
        "pushl 12(%2)\n\t"
        "pushl 8(%2)\n\t"
        "pushl 4(%2)\n\t"
        "pushl (%2)\n\t"
        "call *%1\n\t"
        "add $20, %%esp\n\t"
        "mov %%esp, %0\n\t"
        "sub %%esi, %0\n\t"
        "mov %%esi, %%esp"
        : "=r"(moved)
        : "r"(function), "r"(words)
        : "esi", "eax", "ecx", "edx", "memory", "cc");
    return moved;
}
#endif

template <typename Function>
Function ByOrdinal(HMODULE library, WORD ordinal)
{
    // Through void (*)(void), the one function pointer type that casts to
    // any other without a warning.
    FARPROC found = GetProcAddress(library, MAKEINTRESOURCEA(ordinal));
    return reinterpret_cast<Function>(reinterpret_cast<void (*)(void)>(found));
}

TEST(DllExports, NameAndOrdinalFindTheSameFunction)
{
    HMODULE library = LoadDicecup();
    ASSERT_NE(library, nullptr);
    for (const Export &entry : kExports) {
        FARPROC byName = GetProcAddress(library, entry.name);
        FARPROC byOrdinal = GetProcAddress(library, MAKEINTRESOURCEA(entry.ordinal));
        EXPECT_NE(byName, nullptr) << entry.name;
        EXPECT_EQ(byName, byOrdinal) << entry.name << " at ordinal " << entry.ordinal;
    }
    FreeLibrary(library);
}

TEST(DllExports, NothingElseIsFound)
{
    HMODULE library = LoadDicecup();
    ASSERT_NE(library, nullptr);
    // Ordinal 5 and the names a stdcall or C++ export would carry.
    EXPECT_EQ(GetProcAddress(library, MAKEINTRESOURCEA(5)), nullptr);
    for (const char *name : {"_Init", "Init@20", "_Init@20", "_StatProc", "FuncProc@4", "init", "NextArg"})
        EXPECT_EQ(GetProcAddress(library, name), nullptr) << name;
    FreeLibrary(library);
}

TEST(DllExports, CallsThroughOrdinalsWork)
{
    HMODULE library = LoadDicecup();
    ASSERT_NE(library, nullptr);
    auto statProc = ByOrdinal<DicecupStatProcFn>(library, 1);
    auto funcProc = ByOrdinal<DicecupFuncProcFn>(library, 2);
    auto commandProc = ByOrdinal<DicecupCommandProcFn>(library, 3);
    auto init = ByOrdinal<DicecupInitFn>(library, 4);
    ASSERT_TRUE(statProc && funcProc && commandProc && init);

    int32_t cell4 = 0;
    int32_t cell5 = 0;
    EXPECT_STREQ(init(0, 0, 0, &cell4, &cell5), "RANDOM");
    EXPECT_EQ(cell4, 3);
    EXPECT_EQ(cell5, 64);

    EXPECT_EQ(commandProc("0\0"), 0);
    for (const char *expected : {"0", "3", "86"})
        EXPECT_STREQ(funcProc("100\0"), expected);
    EXPECT_EQ(commandProc("x\0"), 14);
    EXPECT_EQ(statProc(), 14);
    FreeLibrary(library);
}

TEST(DllExports, EveryExportLeavesItsArgumentsToTheCaller)
{
#if defined(__i386__)
    HMODULE library = LoadDicecup();
    ASSERT_NE(library, nullptr);
    int32_t cell4 = 0;
    int32_t cell5 = 0;
    auto word = [](const void *pointer) {
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
    };
    const std::uint32_t initWords[5] = {0, 0, 0, word(&cell4), word(&cell5)};
    const std::uint32_t blockWords[5] = {word("7\0")};
    for (const Export &entry : kExports) {
        const auto &words = entry.ordinal == 4 ? initWords : blockWords;
        FARPROC byName = GetProcAddress(library, entry.name);
        FARPROC byOrdinal = GetProcAddress(library, MAKEINTRESOURCEA(entry.ordinal));
        ASSERT_TRUE(byName && byOrdinal) << entry.name;
        EXPECT_EQ(CalleePop(byName, words), 0) << entry.name;
        EXPECT_EQ(CalleePop(byOrdinal, words), 0) << "ordinal " << entry.ordinal;
    }
    EXPECT_EQ(cell4, 3);
    EXPECT_EQ(cell5, 64);
    FreeLibrary(library);
#else
    GTEST_SKIP() << "64-bit Windows has one calling convention: there is no stdcall to tell apart";
#endif
}

} // namespace
