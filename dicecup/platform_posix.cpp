// The plugin's platform layer on POSIX systems.
#include "platform.h"

#include <time.h>

TimeOfDay ReadUtcTimeOfDay()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // POSIX time has no leap seconds: every day is 86400 seconds long.
    long secondOfDay = static_cast<long>((now.tv_sec % 86400 + 86400) % 86400);
    return {static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
            static_cast<int>(secondOfDay % 60), static_cast<int>(now.tv_nsec / 1000000)};
}

// With the initial-exec model the buffers lie in the static TLS block that
// the loader fills in for every thread when it loads the plugin: one
// thread-pointer-relative address, never allocated on first use.
namespace {
#ifdef __ELF__
[[gnu::tls_model("initial-exec")]]
#endif
thread_local char resultText[12];
}

char (&ThreadResultText())[12]
{
    return resultText;
}
