/* dicecup.h -- interface of the dicecup plugin

  A script host loads dicecup by path (dicecup.dll on Windows, dicecup.so
  elsewhere), looks up the four functions below by their plain names, calls
  them through the pointer types declared here and gains one keyword,
  "RANDOM": a command that sets the seed of a 32-bit linear congruential
  generator and a function that draws a random integer and returns it as
  decimal text.  This header states what each function does and what the
  host must guarantee; the manual page dicecup(3) is the reference for the
  rest: the integer syntax, the generator, what calls share between
  threads, and the exports' ordinals on Windows.

  What the host must guarantee, for every call:
  - one call at a time: no call enters the library while another one is
    still running in it, from any thread.  The library takes no lock, so
    calls from different threads are ordered by the host's own
    synchronisation (a mutex, a thread join).  Calls so ordered share one
    seed and one status code, whichever thread makes them.  Calls that
    overlap meet no data race but mix their draws and status codes
    (dicecup(3), THREADS AND MEMORY);
  - the library stays loaded while a call into it is in progress on any
    thread: unloading it then crashes the host;
  - an argument block is a run of consecutive NUL-terminated strings, each
    beginning right behind the NUL of the one before.  The library is told
    neither its length nor its number of strings, so every string a call
    reads must be present; a block that ends with one empty string behind
    its last argument is always enough ("7\0" for the one argument 7).

  Integers cross as 32-bit values and texts as NUL-terminated 8-bit strings.
  A usable argument is an integer text, decimal or "$" and hexadecimal
  (dicecup(3), INTEGER SYNTAX), of value -32766 to 2147483647; any other
  text, and any value of -32767 or less, counts as an argument that was not
  given.
*/

#ifndef DICECUP_H
#define DICECUP_H

#include <stdint.h>

#if defined(_WIN32)
#  define DICECUP_CALL __cdecl
#  define DICECUP_EXPORT /* the module definition file lists the exports */
#else
#  define DICECUP_CALL
#  if defined(DICECUP_BUILDING) && defined(__GNUC__)
#    define DICECUP_EXPORT __attribute__((visibility("default")))
#  else
#    define DICECUP_EXPORT
#  endif
#endif

/* Status codes, as StatProc and CommandProc return them. */
#define DICECUP_STATUS_OK 0              /* no failure since the last CommandProc */
#define DICECUP_STATUS_BAD_FUNC_ARG 11   /* a FuncProc had no usable first argument */
#define DICECUP_STATUS_BAD_COMMAND_ARG 14 /* a CommandProc had no usable argument */

#ifdef __cplusplus
extern "C" {
#endif

/*
  Init stores 3 into *cell4 and 64 into *cell5, seeds the generator from the
  time of day (dicecup(3) tells how) and returns the keyword "RANDOM", a
  static text valid while the library is loaded.  The first three arguments
  are not used.  cell4 and cell5 must address writable 32-bit cells.  Init
  may be called again; each call does all of the above.  It leaves the
  status code alone.  Calling Init first is customary, not required: until
  a seed is set the generator starts from seed 0.
*/
typedef const char *(DICECUP_CALL *DicecupInitFn)(int32_t unused1, int32_t unused2,
                                                  int32_t unused3, int32_t *cell4,
                                                  int32_t *cell5);

/*
  CommandProc sets the status code to DICECUP_STATUS_OK and reads the first
  string of block.  A usable value becomes the seed, kept as its 32-bit
  pattern.  Otherwise the seed is left alone and the status code becomes
  DICECUP_STATUS_BAD_COMMAND_ARG.  Returns the status code.  Further strings
  are not read.  block must hold at least one string.
*/
typedef int32_t (DICECUP_CALL *DicecupCommandProcFn)(const char *block);

/*
  FuncProc draws one random integer and returns it as decimal text.  With a
  usable first argument a and no usable second one it returns draw(a): a
  value in [0, a) when a >= 1, 0 when a == 0, and for a negative a (taken
  as a + 2^32) any 32-bit integer outside [a, -1].  With a usable second
  argument b it returns a + draw(b - a), wrapping in 32 bits: a value in
  [a, b) when b > a, a itself when b == a, any value outside [b, a) when
  b < a.  Each call advances the generator by exactly one step.

  Without a usable first argument nothing is drawn, the second string is
  not read, the status code becomes DICECUP_STATUS_BAD_FUNC_ARG and the
  text "0" is returned.  FuncProc never clears the status code.

  block must hold one string when the first is not usable and two
  otherwise.  The returned text is at most 11 characters and belongs to the
  library, one buffer per thread: read it before the next FuncProc call on
  the same thread, which reuses its storage, and before that thread ends,
  and never free it.  A call on another thread leaves it alone.
*/
typedef const char *(DICECUP_CALL *DicecupFuncProcFn)(const char *block);

/*
  StatProc returns the status code: DICECUP_STATUS_OK at load and after
  each CommandProc with a usable argument, DICECUP_STATUS_BAD_COMMAND_ARG
  after one without, and DICECUP_STATUS_BAD_FUNC_ARG from a failing
  FuncProc until the next CommandProc.
*/
typedef int32_t (DICECUP_CALL *DicecupStatProcFn)(void);

/*
  The functions themselves.  A host loads the library by path and looks the
  four names up, so the types above are all it needs, and the names stay free
  for functions of its own (there is nothing to link them with: the library
  has no import library and no lib prefix).  The prototypes are declared for
  the library's own build, and for a host that defines DICECUP_DECLARE_EXPORTS
  before including this header.
*/
#if defined(DICECUP_BUILDING) || defined(DICECUP_DECLARE_EXPORTS)
DICECUP_EXPORT const char *DICECUP_CALL Init(int32_t unused1, int32_t unused2,
                                             int32_t unused3, int32_t *cell4,
                                             int32_t *cell5);
DICECUP_EXPORT int32_t DICECUP_CALL CommandProc(const char *block);
DICECUP_EXPORT const char *DICECUP_CALL FuncProc(const char *block);
DICECUP_EXPORT int32_t DICECUP_CALL StatProc(void);
#endif

#ifdef __cplusplus
}
#endif

#endif /* DICECUP_H */
