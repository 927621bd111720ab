/* A host with functions of its own named like the plugin's exports, as a
   script host may well have: dicecup.h must leave those names free.  The
   plugin's functions are held through the header's pointer types. */
#include <dicecup.h>

#include <stddef.h>

static int Init(void)
{
    return 0;
}

static int CommandProc(const char *line)
{
    return line[0] == '\0';
}

static const char *FuncProc(int which)
{
    return which != 0 ? "function" : "";
}

static long StatProc(void)
{
    return DICECUP_STATUS_OK;
}

static DicecupInitFn pluginInit;
static DicecupCommandProcFn pluginCommandProc;
static DicecupFuncProcFn pluginFuncProc;
static DicecupStatProcFn pluginStatProc;

int main(void)
{
    int unset = pluginInit == NULL && pluginCommandProc == NULL && pluginFuncProc == NULL &&
                pluginStatProc == NULL;
    return Init() + CommandProc("") + (FuncProc(1)[0] == 'f') + (int)StatProc() + unset;
}
