/* Where the prototypes are declared (the library's own build, or a host
   that defines DICECUP_DECLARE_EXPORTS), each has exactly the type that its
   pointer type points to. */
#include <dicecup.h>

_Static_assert(_Generic(&Init, DicecupInitFn: 1, default: 0), "Init");
_Static_assert(_Generic(&CommandProc, DicecupCommandProcFn: 1, default: 0), "CommandProc");
_Static_assert(_Generic(&FuncProc, DicecupFuncProcFn: 1, default: 0), "FuncProc");
_Static_assert(_Generic(&StatProc, DicecupStatProcFn: 1, default: 0), "StatProc");
