// A fault injector for lexiloom's tests (Linux), loaded into the child with
// LD_PRELOAD.  It stands in front of the C library's file calls, counts
// them by kind from the moment main starts (nothing the loader or the C
// library does before counts), and, as the environment asks, makes one of
// them go wrong:
//
//   FAULT_KIND    open, read, write, close, unlink or flock (open64 and
//                 openat count as open)
//   FAULT_CALL    which call of that kind, from 1
//   FAULT_MODE    error: fail with FAULT_ERROR, the call not made (a close
//                        is made all the same: the descriptor is gone
//                        whatever close reports)
//                 zero:  return 0, nothing transferred (read, write)
//                 short: transfer at most one byte (read, write)
//                 eintr: fail with EINTR, the call not made
//                 hang:  the call not made; the process waits until it
//                        is killed
//   FAULT_ERROR   ENOSPC, EIO, EACCES, EMFILE, EBADF or ENOLCK
//   FAULT_LOG     a file that receives, when main returns, one line per
//                 call: kind, number, file, what was asked, result
//
// In the log, "what was asked" is create or read for an open, the byte
// count for a read or a write, and "-" otherwise; the file of a read, write
// or close is the name its descriptor was opened with, "(stdin)",
// "(stdout)" or "(stderr)" for the inherited ones.  The log is kept in
// memory until main returns, so it takes no descriptor of the run's own.
//
// A setting it does not know ends the process before main with a message
// and status 125, so that a mistyped test fails instead of testing
// something else.
//
// Built without sanitizers: it runs in front of them.
#undef _FORTIFY_SOURCE

#include "fault_errors.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

enum Kind { kOpen, kRead, kWrite, kClose, kUnlink, kFlock, kKindCount };
enum Mode { kError, kZero, kShort, kInterrupt, kHang, kModeCount };

const char *const kKindNames[kKindCount] = {"open", "read", "write", "close", "unlink", "flock"};
const char *const kModeNames[kModeCount] = {"error", "zero", "short", "eintr", "hang"};

constexpr int kMostHandles = 256;
constexpr int kNameSize = 64;
constexpr std::size_t kLogSize = 256 * 1024;

using MainFunction = int (*)(int, char **, char **);
using StartFunction = int (*)(MainFunction, int, char **, void (*)(), void (*)(), void (*)(), void *);
using OpenFunction = int (*)(const char *, int, ...);
using OpenAtFunction = int (*)(int, const char *, int, ...);
using TransferFunction = ssize_t (*)(int, void *, std::size_t);
using WriteFunction = ssize_t (*)(int, const void *, std::size_t);
using CloseFunction = int (*)(int);
using UnlinkFunction = int (*)(const char *);
using FlockFunction = int (*)(int, int);

MainFunction realMain;
bool armed;
long calls[kKindCount];
int faultKind = -1;
long faultCall;
Mode faultMode = kError;
int faultError = EIO;
const char *logPath;

char handleNames[kMostHandles][kNameSize];
char logText[kLogSize];
std::size_t logLength;

StartFunction realStart;
OpenFunction realOpen;
OpenFunction realOpen64;
OpenAtFunction realOpenAt;
TransferFunction realRead;
WriteFunction realWrite;
CloseFunction realClose;
UnlinkFunction realUnlink;
FlockFunction realFlock;

// The C library's own function behind ours, looked up at its first use.
template <typename Function>
Function Real(Function &function, const char *name)
{
    if (function == nullptr)
        function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    return function;
}

// The index of name in names, or -1.
int IndexOf(const char *name, const char *const *names, int count)
{
    for (int i = 0; i < count; i++)
        if (std::strcmp(name, names[i]) == 0)
            return i;
    return -1;
}

[[noreturn]] void RefuseSetting(const char *variable, const char *value)
{
    std::fprintf(stderr, "fault injector: unknown %s \"%s\"\n", variable, value);
    std::_Exit(125);
}

void ReadSettings()
{
    const char *kind = std::getenv("FAULT_KIND");
    if (kind != nullptr && (faultKind = IndexOf(kind, kKindNames, kKindCount)) < 0)
        RefuseSetting("FAULT_KIND", kind);
    const char *call = std::getenv("FAULT_CALL");
    faultCall = call != nullptr ? std::atol(call) : 0;
    const char *mode = std::getenv("FAULT_MODE");
    if (mode != nullptr) {
        int index = IndexOf(mode, kModeNames, kModeCount);
        if (index < 0)
            RefuseSetting("FAULT_MODE", mode);
        faultMode = static_cast<Mode>(index);
    }
    const char *error = std::getenv("FAULT_ERROR");
    if (error != nullptr && (faultError = FaultErrorNamed(error)) == 0)
        RefuseSetting("FAULT_ERROR", error);
    logPath = std::getenv("FAULT_LOG");
}

void NameHandle(int handle, const char *name)
{
    if (handle >= 0 && handle < kMostHandles)
        std::snprintf(handleNames[handle], kNameSize, "%s", name);
}

const char *HandleName(int handle)
{
    if (handle < 0 || handle >= kMostHandles || handleNames[handle][0] == '\0')
        return "?";
    return handleNames[handle];
}

// Counts the call; true when it is the one to go wrong.
bool Strikes(Kind kind)
{
    if (!armed)
        return false;
    return ++calls[kind] == faultCall && kind == faultKind;
}

// Keeps errno as the logged call left it for its caller.
void Log(Kind kind, const char *name, const char *asked, long long result)
{
    if (!armed || logPath == nullptr || logLength >= kLogSize)
        return;
    int saved = errno;
    int length = std::snprintf(logText + logLength, kLogSize - logLength, "%s %ld %s %s %lld\n",
                               kKindNames[kind], calls[kind], name, asked, result);
    if (length > 0)
        logLength += static_cast<std::size_t>(length);
    errno = saved;
}

void LogCount(Kind kind, const char *name, std::size_t count, long long result)
{
    char asked[24];
    std::snprintf(asked, sizeof asked, "%zu", count);
    Log(kind, name, asked, result);
}

// The failure the settings ask for: EINTR or FAULT_ERROR; or no return.
int FailAsAsked()
{
    while (faultMode == kHang)
        pause();
    errno = faultMode == kInterrupt ? EINTR : faultError;
    return -1;
}

void WriteLog()
{
    if (logPath == nullptr)
        return;
    int handle = Real(realOpen, "open")(logPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (handle < 0)
        return;
    for (std::size_t done = 0; done < logLength;) {
        ssize_t put = Real(realWrite, "write")(handle, logText + done, logLength - done);
        if (put <= 0)
            break;
        done += static_cast<std::size_t>(put);
    }
    Real(realClose, "close")(handle);
}

int CountedMain(int argc, char **argv, char **environment)
{
    ReadSettings();
    NameHandle(0, "(stdin)");
    NameHandle(1, "(stdout)");
    NameHandle(2, "(stderr)");
    armed = true;
    int status = realMain(argc, argv, environment);
    armed = false;
    WriteLog();
    return status;
}

template <typename Opener>
int CountedOpen(const char *path, int flags, Opener open)
{
    const char *asked = (flags & O_CREAT) != 0 ? "create" : "read";
    if (Strikes(kOpen)) {
        int handle = FailAsAsked();
        Log(kOpen, path, asked, handle);
        return handle;
    }
    int handle = open();
    NameHandle(handle, path);
    Log(kOpen, path, asked, handle);
    return handle;
}

mode_t ModeArgument(int flags, va_list arguments)
{
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

// What a read or a write makes of its call, by mode.
template <typename Transfer>
ssize_t CountedTransfer(Kind kind, int handle, std::size_t count, Transfer transfer)
{
    ssize_t result;
    if (!Strikes(kind))
        result = transfer(count);
    else if (faultMode == kZero)
        result = 0;
    else if (faultMode == kShort)
        result = transfer(count > 1 ? 1 : count);
    else
        result = FailAsAsked();
    LogCount(kind, HandleName(handle), count, result);
    return result;
}

} // namespace

extern "C" {

int __libc_start_main(MainFunction main, int argc, char **argv, void (*init)(), void (*fini)(),
                      void (*loaderFini)(), void *stackEnd)
{
    realMain = main;
    return Real(realStart, "__libc_start_main")(CountedMain, argc, argv, init, fini, loaderFini, stackEnd);
}

int open(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    return CountedOpen(path, flags, [&] { return Real(realOpen, "open")(path, flags, mode); });
}

int open64(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    return CountedOpen(path, flags, [&] { return Real(realOpen64, "open64")(path, flags, mode); });
}

int openat(int folder, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    return CountedOpen(path, flags, [&] { return Real(realOpenAt, "openat")(folder, path, flags, mode); });
}

ssize_t read(int handle, void *buffer, std::size_t count)
{
    return CountedTransfer(kRead, handle, count,
                           [&](std::size_t n) { return Real(realRead, "read")(handle, buffer, n); });
}

ssize_t write(int handle, const void *buffer, std::size_t count)
{
    return CountedTransfer(kWrite, handle, count,
                           [&](std::size_t n) { return Real(realWrite, "write")(handle, buffer, n); });
}

int close(int handle)
{
    char name[kNameSize];
    std::snprintf(name, sizeof name, "%s", HandleName(handle));
    bool strikes = Strikes(kClose);
    int result = Real(realClose, "close")(handle);
    if (result == 0)
        NameHandle(handle, "");
    if (strikes)
        result = FailAsAsked();
    Log(kClose, name, "-", result);
    return result;
}

int flock(int handle, int operation)
{
    int result = Strikes(kFlock) ? FailAsAsked() : Real(realFlock, "flock")(handle, operation);
    Log(kFlock, HandleName(handle), "-", result);
    return result;
}

int unlink(const char *path)
{
    int result = Strikes(kUnlink) ? FailAsAsked() : Real(realUnlink, "unlink")(path);
    Log(kUnlink, path, "-", result);
    return result;
}

} // extern "C"
