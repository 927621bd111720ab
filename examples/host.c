/* dicecup-host: a minimal script host for the dicecup plugin.

   usage: dicecup-host PLUGIN [--seed N] A [B]

   Loads PLUGIN by path, calls Init and prints the keyword and the two cells
   it fills, sets the seed N with CommandProc when asked, then prints three
   FuncProc draws for the arguments A (and B) and the StatProc status code. */

#include "dicecup.h"

#include <stdio.h>
#include <string.h>

/* Loading a library by path, finding a function in it and saying why a load
   failed: the only part of a host that differs between Windows and POSIX
   systems. */
typedef void (*AnyFunction)(void);

#ifdef _WIN32
#include <windows.h>

static void *OpenPlugin(const char *path)
{
    return (void *)LoadLibraryA(path);
}

static AnyFunction FindFunction(void *plugin, const char *name)
{
    return (AnyFunction)GetProcAddress((HMODULE)plugin, name);
}

/* Why OpenPlugin failed: the system's error code. */
static const char *LoadFailure(void)
{
    static char text[32];
    snprintf(text, sizeof text, "Windows error %lu", (unsigned long)GetLastError());
    return text;
}
#else
#include <dlfcn.h>

static void *OpenPlugin(const char *path)
{
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

static AnyFunction FindFunction(void *plugin, const char *name)
{
    void *address = dlsym(plugin, name);
    AnyFunction function;
    memcpy(&function, &address, sizeof function);
    return function;
}

/* Why OpenPlugin failed, as the dynamic loader tells it. */
static const char *LoadFailure(void)
{
    const char *text = dlerror();
    return text != NULL ? text : "unknown reason";
}
#endif

/* The argument block: the arguments as consecutive NUL-terminated strings,
   then one empty string, so that every argument the library may read is
   present. */
static int BuildBlock(char *block, size_t size, const char *first, const char *second)
{
    size_t firstSize = strlen(first) + 1;
    size_t secondSize = strlen(second) + 1;
    if (firstSize + secondSize + 1 > size)
        return 0;
    memcpy(block, first, firstSize);
    memcpy(block + firstSize, second, secondSize);
    block[firstSize + secondSize] = '\0';
    return 1;
}

static int Usage(void)
{
    fputs("usage: dicecup-host PLUGIN [--seed N] A [B]\n"
          "  loads the dicecup library PLUGIN by path, optionally seeds it with N,\n"
          "  and prints three random integers in [0, A), or in [A, B) when B is given\n",
          stderr);
    return 2;
}

int main(int argc, char **argv)
{
    const char *seed = NULL;
    int next = 2;
    if (argc >= 4 && strcmp(argv[2], "--seed") == 0) {
        seed = argv[3];
        next = 4;
    }
    if (argc - next < 1 || argc - next > 2)
        return Usage();
    const char *low = argv[next];
    const char *high = argc - next == 2 ? argv[next + 1] : "";

    void *plugin = OpenPlugin(argv[1]);
    if (plugin == NULL) {
        fprintf(stderr, "dicecup-host: cannot load %s: %s\n", argv[1], LoadFailure());
        return 1;
    }
    DicecupInitFn init = (DicecupInitFn)FindFunction(plugin, "Init");
    DicecupCommandProcFn commandProc = (DicecupCommandProcFn)FindFunction(plugin, "CommandProc");
    DicecupFuncProcFn funcProc = (DicecupFuncProcFn)FindFunction(plugin, "FuncProc");
    DicecupStatProcFn statProc = (DicecupStatProcFn)FindFunction(plugin, "StatProc");
    if (init == NULL || commandProc == NULL || funcProc == NULL || statProc == NULL) {
        fprintf(stderr, "dicecup-host: %s lacks an entry point\n", argv[1]);
        return 1;
    }

    int32_t cell4 = 0;
    int32_t cell5 = 0;
    const char *keyword = init(0, 0, 0, &cell4, &cell5);
    printf("Init: keyword %s, cells %d and %d\n", keyword, (int)cell4, (int)cell5);

    char block[64];
    if (seed != NULL) {
        if (!BuildBlock(block, sizeof block, seed, ""))
            return Usage();
        printf("CommandProc %s: status %d\n", seed, (int)commandProc(block));
    }

    if (!BuildBlock(block, sizeof block, low, high))
        return Usage();
    printf("FuncProc %s%s%s:", low, *high != '\0' ? " " : "", high);
    for (int i = 0; i < 3; ++i)
        printf(" %s", funcProc(block)); /* valid until the next FuncProc call */
    printf("\nStatProc: %d\n", (int)statProc());
    return 0;
}
