/* A host built from outside the project against an installed dicecup: the
   package it was built with gave the header's folder and DICECUP_PLUGIN_PATH,
   the installed plugin's full path.  Prints the path, the keyword and three
   draws from 1 to 100 after seed 0. */
#include <dicecup.h>

#include <dlfcn.h>
#include <stdio.h>

int main(void)
{
    const char *path = DICECUP_PLUGIN_PATH;
    void *lib = dlopen(path, RTLD_NOW);
    if (lib == NULL) {
        fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
        return 1;
    }
    DicecupInitFn init = (DicecupInitFn)dlsym(lib, "Init");
    DicecupCommandProcFn command = (DicecupCommandProcFn)dlsym(lib, "CommandProc");
    DicecupFuncProcFn func = (DicecupFuncProcFn)dlsym(lib, "FuncProc");
    if (init == NULL || command == NULL || func == NULL) {
        fprintf(stderr, "%s lacks an export\n", path);
        return 1;
    }

    int32_t cell4, cell5;
    printf("plugin %s\nkeyword %s\n", path, init(0, 0, 0, &cell4, &cell5));
    if (command("0\0") != DICECUP_STATUS_OK)
        return 1;
    printf("draws:");
    for (int i = 0; i < 3; i++)
        printf(" %s", func("1\0" "101\0"));
    printf("\n");
    dlclose(lib);
    return 0;
}
