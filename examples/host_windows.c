/* host.c: a small Windows host for dicecup.dll.

   Build it with dicecup.h beside it, with mingw-w64 (gcc host.c -o host.exe)
   or Visual C++ (cl host.c), and run it in a console:

       host.exe                       dicecup.dll from the folder of host.exe
       host.exe C:\games\dicecup.dll  that file

   It loads the library, looks up the four functions by name, sets the seed
   42 and rolls a die five times, then prints the status code. */

#include "dicecup.h"

#include <stdio.h>
#include <string.h>
#include <windows.h>

/* GetProcAddress returns the generic FARPROC; passing it through
   void (*)(void) tells the compiler that the cast to the real type is meant. */
typedef void (*AnyFunction)(void);

static AnyFunction FindFunction(HMODULE lib, const char *name)
{
    return (AnyFunction)GetProcAddress(lib, name);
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

int main(int argc, char **argv)
{
    const char *path = argc > 1 ? argv[1] : "dicecup.dll";
    HMODULE lib = LoadLibraryA(path);
    if (lib == NULL) {
        ReportLoadFailure(path);
        return 1;
    }
    DicecupInitFn init = (DicecupInitFn)FindFunction(lib, "Init");
    DicecupCommandProcFn command = (DicecupCommandProcFn)FindFunction(lib, "CommandProc");
    DicecupFuncProcFn func = (DicecupFuncProcFn)FindFunction(lib, "FuncProc");
    DicecupStatProcFn status = (DicecupStatProcFn)FindFunction(lib, "StatProc");
    if (init == NULL || command == NULL || func == NULL || status == NULL) {
        fprintf(stderr, "host: %s lacks one of Init, CommandProc, FuncProc, StatProc\n", path);
        return 1;
    }

    int32_t cell4, cell5;
    const char *keyword = init(0, 0, 0, &cell4, &cell5);
    printf("keyword %s, cells %d and %d\n", keyword, (int)cell4, (int)cell5);
    printf("seed 42: status %d\n", (int)command("42\0"));  /* a block of one string */
    printf("rolls:");
    for (int i = 0; i < 5; i++)
        printf(" %s", func("1\0" "7\0"));  /* 1 to 6; the text lasts until the next call */
    printf("\nstatus %d\n", (int)status());
    FreeLibrary(lib);
    return 0;
}
