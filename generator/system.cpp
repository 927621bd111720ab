// The platform layer under the text-mode files: the only place that knows
// whether it runs on POSIX or on Windows.  Both sides hand out raw binary
// handles, so no C runtime adds a line-end translation of its own.
#include "system.h"

#include <cerrno>
#include <fcntl.h>

#ifdef _WIN32

#include <io.h>
#include <sys/stat.h>

int SystemCreate(const char *name)
{
    return _open(name, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                 _S_IREAD | _S_IWRITE);
}

int SystemOpen(const char *name)
{
    return _open(name, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int SystemStandardInput()
{
    _setmode(0, _O_BINARY);
    return 0;
}

long SystemRead(int handle, void *buffer, std::size_t count)
{
    return _read(handle, buffer, static_cast<unsigned>(count));
}

long SystemWrite(int handle, const void *buffer, std::size_t count)
{
    return _write(handle, buffer, static_cast<unsigned>(count));
}

int SystemClose(int handle)
{
    return _close(handle);
}

int SystemRemove(const char *name)
{
    return _unlink(name);
}

#else

#include <unistd.h>

int SystemCreate(const char *name)
{
    // 0666: the file-creation mask takes off what the user wants off.
    int handle;
    do {
        handle = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (handle < 0 && errno == EINTR);
    return handle;
}

int SystemOpen(const char *name)
{
    int handle;
    do {
        handle = open(name, O_RDONLY | O_CLOEXEC);
    } while (handle < 0 && errno == EINTR);
    return handle;
}

int SystemStandardInput()
{
    return 0;
}

long SystemRead(int handle, void *buffer, std::size_t count)
{
    long got;
    do {
        got = read(handle, buffer, count);
    } while (got < 0 && errno == EINTR);
    return got;
}

long SystemWrite(int handle, const void *buffer, std::size_t count)
{
    long put;
    do {
        put = write(handle, buffer, count);
    } while (put < 0 && errno == EINTR);
    return put;
}

int SystemClose(int handle)
{
    return close(handle);
}

int SystemRemove(const char *name)
{
    return unlink(name);
}

#endif
