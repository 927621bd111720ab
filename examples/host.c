/* host.c: a small host for the dicecup plugin, for Linux and other POSIX
   systems (dlopen) and for Windows (LoadLibrary).

   usage: host [PLUGIN] [--seed N] [A B]

   Loads the plugin from the path PLUGIN, or else from DICECUP_PLUGIN_PATH,
   compiled in: by default the installed /usr/lib/dicecup/dicecup.so, and on
   Windows dicecup.dll, which Windows looks for in its DLL search order (the
   folder of the host's .exe first).
   Calls Init, seeds the generator with N (42 unless given) through
   CommandProc, draws three numbers from A to B-1 (1 to 6, a die, unless
   given) with FuncProc and asks StatProc for the status code, printing
   what each call returns. */
#include "dicecup.h"

#include <stdio.h>
#include <string.h>

/* Loading the plugin and finding its functions, the one part that differs
   between the systems. */
#ifdef _WIN32
#include <windows.h>

#ifndef DICECUP_PLUGIN_PATH
#define DICECUP_PLUGIN_PATH "dicecup.dll"
#endif

typedef HMODULE Plugin;
typedef FARPROC Address;

static Plugin LoadPlugin(const char *path)
{
    return LoadLibraryA(path);
}

static Address FindAddress(Plugin plugin, const char *name)
{
    return GetProcAddress(plugin, name);
}

static void UnloadPlugin(Plugin plugin)
{
    FreeLibrary(plugin);
}

/* Says which file could not be loaded and why, in the system's words. */
static void ReportLoadFailure(const char *path)
{
    DWORD code = GetLastError();
    char reason[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, code, 0,
                   reason, sizeof reason, NULL);
    reason[strcspn(reason, "\r\n")] = '\0';
    fprintf(stderr, "host: cannot load %s: error %lu: %s\n", path, (unsigned long)code, reason);
}
#else
#include <dlfcn.h>

#ifndef DICECUP_PLUGIN_PATH
#define DICECUP_PLUGIN_PATH "/usr/lib/dicecup/dicecup.so"
#endif

typedef void *Plugin;
typedef void *Address;

static Plugin LoadPlugin(const char *path)
{
    return dlopen(path, RTLD_NOW);
}

static Address FindAddress(Plugin plugin, const char *name)
{
    return dlsym(plugin, name);
}

static void UnloadPlugin(Plugin plugin)
{
    dlclose(plugin);
}

static void ReportLoadFailure(const char *path)
{
    fprintf(stderr, "host: cannot load %s: %s\n", path, dlerror());
}
#endif

/* The address comes as a data pointer (dlsym) or as the generic FARPROC
   (GetProcAddress); memcpy moves it into the function pointer at FUNCTION,
   of the function's real type, without a cast that ISO C objects to. */
static int FindFunction(Plugin plugin, const char *name, void *function)
{
    Address address = FindAddress(plugin, name);
    memcpy(function, &address, sizeof address);
    return address != NULL;
}

static int Usage(void)
{
    fputs("usage: host [PLUGIN] [--seed N] [A B]\n", stderr);
    return 2;
}

int main(int argc, char **argv)
{
    const char *path = DICECUP_PLUGIN_PATH;
    const char *seed = "42";
    const char *low = "1";
    const char *high = "7";

    /* Everything after PLUGIN comes in pairs, so an odd count of arguments
       means that the first one is PLUGIN. */
    int next = 1;
    if ((argc - next) % 2 == 1) {
        path = argv[next++];
        if (path[0] == '-')
            return Usage();
    }
    if (argc - next >= 2 && strcmp(argv[next], "--seed") == 0) {
        seed = argv[next + 1];
        next += 2;
    }
    if (argc - next == 2) {
        low = argv[next];
        high = argv[next + 1];
    } else if (argc - next != 0) {
        return Usage();
    }

    /* A block holds the arguments as consecutive NUL-terminated strings:
       FuncProc reads A and B from this one.  CommandProc reads one string,
       so the seed's own text is a block. */
    char block[64];
    int size = snprintf(block, sizeof block, "%s%c%s%c", low, '\0', high, '\0');
    if (size < 0 || (size_t)size >= sizeof block)
        return Usage();

    Plugin plugin = LoadPlugin(path);
    if (plugin == NULL) {
        ReportLoadFailure(path);
        return 1;
    }
    DicecupInitFn init;
    DicecupCommandProcFn commandProc;
    DicecupFuncProcFn funcProc;
    DicecupStatProcFn statProc;
    if (!FindFunction(plugin, "Init", &init) || !FindFunction(plugin, "CommandProc", &commandProc) ||
        !FindFunction(plugin, "FuncProc", &funcProc) || !FindFunction(plugin, "StatProc", &statProc)) {
        fprintf(stderr, "host: %s lacks one of Init, CommandProc, FuncProc, StatProc\n", path);
        return 1;
    }

    int32_t cell4, cell5;
    const char *keyword = init(0, 0, 0, &cell4, &cell5);
    printf("Init: keyword %s, cells %d and %d\n", keyword, (int)cell4, (int)cell5);
    printf("CommandProc %s: status %d\n", seed, (int)commandProc(seed));
    printf("FuncProc %s %s:", low, high);
    for (int i = 0; i < 3; i++)
        printf(" %s", funcProc(block)); /* the text lasts until the next FuncProc call */
    printf("\nStatProc: %d\n", (int)statProc());
    UnloadPlugin(plugin);
    return 0;
}
