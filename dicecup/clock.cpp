/*
 * Reads the system clock as UTC hour, minute, second and millisecond, through whichever of two
 * platform-specific definitions is compiled in.
 */
#include "clock.h"

#ifdef _WIN32

#include <windows.h>

TimeOfDay ReadUtcTimeOfDay()
{
    SYSTEMTIME now;
    GetSystemTime(&now);
    return {now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

#else

#include <time.h>

TimeOfDay ReadUtcTimeOfDay()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // POSIX time has no leap seconds: every day is 86400 seconds long.
    long secondOfDay = static_cast<long>((now.tv_sec % 86400 + 86400) % 86400);
    // Division truncates, so second 3661 gives 1, 1 and 1, and 999999999 nanoseconds give 999,
    // never 1000.
    return {static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
            static_cast<int>(secondOfDay % 60), static_cast<int>(now.tv_nsec / 1000000)};
}

#endif
